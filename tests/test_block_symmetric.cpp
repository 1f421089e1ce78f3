// The symmetric block look-ahead: dsytep with pmax >= 3 and n >= 2.
//
// Every call gets inputs of exactly n elements and a work array of exactly
// lwork - 2 pmax reals, the part the symmetric solver may use, so that under
// AddressSanitizer any access beyond them is caught. Outputs are filled with
// a sentinel to show what stays unwritten.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"

using vt::asum;
using vt::banded;
using vt::kModerate;
using vt::kSentinel;
using vt::order;
using vt::Vec;

namespace {

// 1e-14 relative: the worked examples are exact in floating point except for
// the singular values of 2-by-2 blocks (a plane rotation, a few eps off) and
// the estimates of dgesm, which the expected values take from the same
// kernel on the same dense block.
constexpr double kExampleTol = 1e-14;

// The designed systems below (shifted columns, forced choices, leading
// solutions) are small or, for pmax = 200, diagonally structured, with cond(T)
// and the solver's cond1 below vt::kModerate, so vt::kResidualTol holds. After
// a block step the shifted columns lose digits in proportion to 1/|gy(1)|,
// which the designs keep above 1e-2.
using vt::kResidualTol;

// The random systems reach n = 300 through long stretches of 1-by-1 steps on
// indefinite matrices, where a Levinson recursion is only weakly stable: the
// residual grows with the auxiliary vectors that cond1 reflects. Their
// residual bound is n eps cond1 (observed up to 0.4 n eps cond1), the
// forward error's cond(T) times as much. Sums of n terms formed here in
// another order than the BLAS forms them agree to n eps.
constexpr double kEps = std::numeric_limits<double>::epsilon();

const double S = kSentinel;
const double Inf = INFINITY;

// The part of work that the symmetric solver may use.
Index symmetric_lwork(Index pmax) { return velkard_lwork(pmax) - 2 * pmax; }

using Out = vt::Solved;

// Runs dsytep with work of exactly lwork - 2 pmax reals.
Out run(const Vec& t, const Vec& b, Index pmax, Index job)
{
    return vt::solve_sy(t, b, pmax, job, symmetric_lwork(pmax));
}

// The step sizes, read from sigma: inner positions of a step hold negated
// estimates (sign bit set, -0 included), its last position the estimate.
std::vector<Index> steps(const Vec& sigma)
{
    std::vector<Index> sizes;
    Index size = 0;
    for (double s : sigma) {
        ++size;
        if (!std::signbit(s)) {
            sizes.push_back(size);
            size = 0;
        }
    }
    return sizes;
}

// The indices (0-based) of the steps after the first whose estimate lies
// below a tenth of the reference estimate: these were forced choices, since
// an accepted candidate passes the test. The reference starts as the
// starting block's estimate and drops to each forced estimate. A final
// 1-by-1 step is taken without a test and is not counted.
std::vector<std::size_t> forced_steps(const Vec& sigma)
{
    const std::vector<Index> sizes = steps(sigma);
    std::vector<std::size_t> forced;
    std::size_t end = static_cast<std::size_t>(sizes[0]);
    double sref = sigma[end - 1];
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        end += static_cast<std::size_t>(sizes[i]);
        const double e = sigma[end - 1];
        const bool last_1by1 = end == sigma.size() && sizes[i] == 1;
        if (!last_1by1 && e < 0.1 * sref) {
            forced.push_back(i);
            sref = std::min(sref, e);
        }
    }
    return forced;
}

// cond_1(T) of the symmetric T with first column t.
double dense_cond(const Vec& t) { return vt::dense_cond(t, t); }

// The estimate of dgesm for the dense j-by-j matrix a (column-major).
double dense_estimate(Vec a, Index j)
{
    Vec z(static_cast<std::size_t>(j));
    std::vector<Index> ipvt(static_cast<std::size_t>(j));
    double smin = 0;
    dgesm(a.data(), &j, &j, ipvt.data(), &smin, z.data());
    return smin;
}

// The estimate of dgesm for the dense leading j-by-j block of T.
double leading_estimate(const Vec& t, Index j)
{
    const Vec tj(t.begin(), t.begin() + j);
    return dense_estimate(vt::toeplitz(tj, tj), j);
}

Vec scaled(const Vec& v, double s)
{
    Vec w = v;
    for (double& e : w)
        e *= s;
    return w;
}

// --------------------------------------------------------- worked examples

struct Example {
    std::string name;
    Vec t, b;
    Index pmax;
    Index info, nlook;
    Vec x;         // kSentinel: left untouched
    Vec sigma;     // with job != 0
    double cond1;  // kSentinel: not written
    double cond2;
};

void PrintTo(const Example& c, std::ostream* os) { *os << c.name; }

class BlockExample : public ::testing::TestWithParam<Example> {};

TEST_P(BlockExample, GivesTheWorkedResult)
{
    const Example& e = GetParam();
    for (Index job : {0, 1}) {
        SCOPED_TRACE("job = " + std::to_string(job));
        const Out o = run(e.t, e.b, e.pmax, job);
        EXPECT_EQ(o.info, e.info);
        EXPECT_EQ(o.nlook, e.nlook);
        vt::expect_close(o.x, e.x, kExampleTol, "x");
        vt::expect_close({o.cond1, o.cond2}, {e.cond1, e.cond2}, kExampleTol, "cond");
        if (job == 0)
            EXPECT_TRUE(vt::same_bits(o.sigma, {kSentinel}))
                << "sigma was written";
        else
            vt::expect_close(o.sigma, e.sigma, kExampleTol, "sigma");
    }
}

// (sqrt(5) - 1)/2, the smaller |eigenvalue| of [[0, 1], [1, 1]].
const double kGold = (std::sqrt(5.0) - 1) / 2;

// t = (0, 0, 2, 1): T_1 .. T_3 are singular and T_4 starts.
const Vec kZeroHead = {0, 0, 2, 1};
const double kE4 = leading_estimate(kZeroHead, 4);

// t = (1, 1, -1, -1, -1, 1/2, 1/4): the Schur complement of T_3 in T_7,
// column by column, and its estimate.
const Vec kSchur37 = {0, 0, -0.5, -0.75, 0, 0, 0, -0.5,
                      -0.5, 0, 0, 0.375, -0.75, -0.5, 0.375, 1.125};
const double kE37 = dense_estimate(kSchur37, 4);

// Scale under which a product of two entries underflows to zero.
constexpr double kTiny = 1e-170;

// t = (0, 0, 2, 1, 1/2, 1): t(5) = 1/2 makes the Schur complement of T_4 in
// T_5 zero, delta = 1 - 2 t(5) = 0, so a 2-by-2 block follows the 4-by-4
// start.
const Vec kHeadThenBlock = {0, 0, 2, 1, 0.5, 1};
const Vec kOnes6 = {1, 1, 1, 1, 1, 1};

INSTANTIATE_TEST_SUITE_P(
    Dsytep, BlockExample,
    ::testing::Values(
        // e(1) = 0, e(2) = min(|0 + 1|, |0 - 1|) = 1.
        Example{"zero_diagonal_the_2by2_leading_block_starts", {0, 1}, {1, 2},
                3, 0, 1, {2, 1}, {-0.0, 1}, 1, 1},
        // e(1) = e(2) = 1: the first largest, size 1, starts; then
        // e(1) = |delta| / max(y(1)^2, 1) = 1.
        Example{"equal_leading_estimates_size_1_starts", {1, 0}, {3, 4}, 3, 0,
                0, {3, 4}, {1, 1}, 1, 1},
        Example{"n2_as_the_classical_recursion", {2, 1}, {3, 3}, 3, 0, 0,
                {1, 1}, {2, 1.5}, 2, 2},
        // The estimate of T_3 is at most e(1) = 1, so L = 1. delta = 0 at
        // k = 1; y = (-1), V(., 2) = (0), the candidate is
        // [[0, 1], [1, 1]]: e(2) = kGold >= 0.1. After it delta = +-1 and
        // |y| <= 1, so the last step has e(1) = 1.
        Example{"zero_pivot_at_k1_a_2by2_block_then_a_1by1_step",
                {1, 1, 0, 0}, {3, 6, 9, 7}, 3, 0, 1, {1, 2, 3, 4},
                {1, -0.0, kGold, 1}, 2 / kGold, 2},
        // L = 1 again. At k = 1 the candidate is [[0, 2], [2, 2]]
        // (e(2) = 2 kGold); at
        // k = 3 the Schur complement of T_3 in T_5 is [[0, 5/2], [5/2, 5/2]]
        // with y = (-1/2, -1/2, 1), V(., 2) = (1/2, -1/2, 1/2), so
        // e(2) = 5/2 kGold; both 1-by-1 estimates are 0.
        Example{"two_2by2_blocks_in_a_row", {2, 2, 0, -1, 0},
                {2, 7, 18, 23, 16}, 3, 0, 2, {1, 2, 3, 4, 5},
                {2, -0.0, 2 * kGold, -0.0, 2.5 * kGold}, 5 / (2 * kGold),
                5 / (2.5 * kGold)},
        // T^-1 b with T = [[0, 0, 2, 1], [0, 0, 0, 2], [2, 0, 0, 0],
        // [1, 2, 0, 0]].
        Example{"three_singular_leading_blocks_the_whole_matrix_starts",
                kZeroHead, {1, 1, 1, 1}, 4, 0, 1, {0.5, 0.25, 0.25, 0.5},
                {-0.0, -0.0, -0.0, kE4}, 3 / kE4, 3 / kE4},
        Example{"three_singular_leading_blocks_pmax_10", kZeroHead,
                {1, 1, 1, 1}, 10, 0, 1, {0.5, 0.25, 0.25, 0.5},
                {-0.0, -0.0, -0.0, kE4}, 3 / kE4, 3 / kE4},
        Example{"all_zero_fails_at_the_start", {0, 0, 0}, {1, 1, 1}, 3, 2, 0,
                {S, S, S}, {0, 0, 0}, S, S},
        // L = 1, delta = 1 - 1 = 0, and the last unknown is reached without
        // a test: mu = (2 - 1)/0 = inf, x(1) = inf (-1) + 1.
        Example{"forced_last_step_on_a_zero_pivot_is_not_finite", {1, 1},
                {1, 2}, 3, 0, 0, {-Inf, Inf}, {1, 0}, Inf, Inf},
        // t = (1, 0, 0, 0) repeated: T = [[I, I], [I, I]] has rank 4. 1-by-1
        // steps to k = 4, where delta and every candidate are exactly zero.
        Example{"rank_4_fails_at_k4_keeping_the_leading_solution",
                {1, 0, 0, 0, 1, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}, 5, 2, 0,
                {1, 2, 3, 4, S, S, S, S}, {1, 1, 1, 1, 0, 0, 0, 0}, S, S},
        Example{"rank_4_fails_at_k4_pmax_200", {1, 0, 0, 0, 1, 0, 0, 0},
                {1, 2, 3, 4, 5, 6, 7, 8}, 200, 2, 0, {1, 2, 3, 4, S, S, S, S},
                {1, 1, 1, 1, 0, 0, 0, 0}, S, S},
        // At k = 1 delta = 0 and the candidate is [[0, 2], [2, 0]]: e(2) = 2.
        // At k = 3 the 2-by-2 block step is followed by singular T_4, T_5
        // and T_6 (delta = 0, M(1, 2) = 0, so gy(1) = 0 exactly, and e(3) =
        // 0). u = T_3^-1 e_3 comes from the 2-by-2 block of that step, and
        // the search reaches the 4-by-4 candidate, the Schur complement of
        // T_3 in T_7 (kSchur37), which passes; x = T^-1 b exactly
        // (det T_7 = -1/4).
        Example{"singular_T4_to_T6_right_after_a_block_step",
                {1, 1, -1, -1, -1, 0.5, 0.25}, {1, 2, 3, 4, 5, 6, 7}, 4, 0, 2,
                {-18, 5, 10.5, -28, 5.5, 11, -14},
                {1, -0.0, 2, -0.0, -0.0, -0.0, kE37}, 5.75 / kE37,
                5.75 / kE37},
        // t = (0, 0, 4, 0) repeated: T = [[T_4, T_4], [T_4, T_4]] has rank
        // 4. The 4-by-4 start, then every candidate is exactly zero;
        // x(1..4) = T_4^-1 b(1..4) = (b3, b4, b1, b2)/4.
        Example{"rank_4_fails_after_the_4by4_start_keeping_nlook",
                {0, 0, 4, 0, 0, 0, 4, 0}, {1, 2, 3, 4, 5, 6, 7, 8}, 4, 2, 1,
                {0.75, 1, 0.25, 0.5, S, S, S, S},
                {-0.0, -0.0, -0.0, leading_estimate({0, 0, 4, 0}, 4), 0, 0, 0,
                 0},
                S, S}),
    [](const ::testing::TestParamInfo<Example>& i) { return i.param.name; });

// --------------------------------------- 2-by-2 solves with a zero determinant

// A 2-by-2 solve for x that meets an exactly zero determinant fails with
// info = 2 at that step, although the estimate of the block is positive:
// the determinant underflows while the singular values do not.
INSTANTIATE_TEST_SUITE_P(
    ZeroDeterminant, BlockExample,
    ::testing::Values(
        // e(2) = 1e-200 > 0 = e(1), det T_2 = 0 0 - 1e-400 = -0.
        Example{"starting_2by2_block", {0, 1e-200}, {1, 1}, 3, 2, 0, {S, S},
                {0, 0}, S, S},
        // The 2-by-2 block of the example (1, 1, 0, 0) scaled: the
        // candidate is kTiny [[0, 1], [1, 1]], e(2) = kTiny kGold passes
        // 0.1 kTiny, det = -kTiny^2 underflows.
        Example{"block_step_of_size_2", scaled({1, 1, 0, 0}, kTiny),
                scaled({3, 6, 9, 7}, kTiny), 3, 2, 0, {3, S, S, S},
                {kTiny, 0, 0, 0}, S, S},
        // The 2-by-2 block after the 4-by-4 start, scaled: fails at k = 4
        // with the starting block counted and x(1..4) its solution.
        Example{"block_step_of_size_2_after_a_4by4_start",
                scaled(kHeadThenBlock, kTiny), scaled(kOnes6, kTiny), 4, 2, 1,
                {0.5, 0.25, 0.25, 0.5, S, S},
                {-0.0, -0.0, -0.0, kTiny * kE4, 0, 0}, S, S}),
    [](const ::testing::TestParamInfo<Example>& i) { return i.param.name; });

// The unscaled twin of the last case takes both steps and solves.
TEST(ZeroDeterminant, UnscaledTwinSolves)
{
    const Vec x = {1, 2, 3, 4, 5, 6};
    const Vec b = vt::toeplitz_times(kHeadThenBlock, kHeadThenBlock, x);
    const Out o = run(kHeadThenBlock, b, 4, 1);
    ASSERT_EQ(o.info, 0);
    EXPECT_EQ(o.nlook, 2);
    EXPECT_EQ(steps(o.sigma), (std::vector<Index>{4, 2}));
    EXPECT_LT(vt::relative_error(o.x, x), kResidualTol);
    // The 2-by-2 block passed the test: it was not a forced choice.
    EXPECT_TRUE(forced_steps(o.sigma).empty());
}

// ----------------------------------------------------------- forced choice

struct Forced {
    std::string name;
    Vec t;
    Index pmax;
    std::vector<Index> steps;
    std::vector<std::size_t> forced;  // indices of the forced steps
};

void PrintTo(const Forced& c, std::ostream* os) { *os << c.name; }

class ForcedChoice : public ::testing::TestWithParam<Forced> {};

TEST_P(ForcedChoice, IsReachedAndSolves)
{
    const Forced& f = GetParam();
    std::mt19937_64 rng(7);
    const Vec b = vt::uniform(f.t.size(), -1.0, 1.0, rng);
    const Out o = run(f.t, b, f.pmax, 1);
    ASSERT_EQ(o.info, 0);
    EXPECT_EQ(steps(o.sigma), f.steps);
    EXPECT_EQ(forced_steps(o.sigma), f.forced);
    const double condT = dense_cond(f.t);
    ASSERT_LT(condT, kModerate);
    ASSERT_LT(o.cond1, kModerate);
    EXPECT_LT(vt::residual(f.t, f.t, o.x, b), kResidualTol);
    EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(f.t, f.t), b)),
              condT * kResidualTol);
}

// Kac-Murdock-Szego: t(i) = 0.99^(i-1). Every 1-by-1 estimate is
// 1 - 0.99^2 = 0.0199 < 0.1, and no candidate does better.
const Vec kKms3 = {1, 0.99, 0.9801};
const Vec kKms4 = {1, 0.99, 0.9801, 0.970299};

INSTANTIATE_TEST_SUITE_P(
    Dsytep, ForcedChoice,
    ::testing::Values(
        // At k = 1 the search is cut by k + l = n at l = 2; the first
        // largest of e(1), e(2) is e(1). The last step needs no test.
        Forced{"kms_1by1_chosen_search_cut_by_n", kKms3, 5, {1, 1, 1}, {1}},
        // Searched up to l = 3 = n - k; then sref = 0.0199 and the 1-by-1
        // step at k = 2 passes.
        Forced{"kms_1by1_chosen_then_sref_lowered", kKms4, 5, {1, 1, 1, 1},
               {1}},
        // delta = 0 at k = 1, V(., 2) = (-3), the candidate is
        // [[0, -2], [-2, -8]]: e(2) = (2 sqrt(5) - 4)/9 < 0.1, cut by n.
        Forced{"block_2_chosen_search_cut_by_n", {1, 1, 3}, 3, {1, 2}, {1}},
        // The same start, the search runs to l = pmax = 3 and e(3) is the
        // largest.
        Forced{"block_3_chosen_at_l_pmax", {1, 1, 3, 4, 0.3, 0.1}, 3,
               {1, 3, 1, 1}, {1}},
        // Here e(2) is the largest of the search to l = 3.
        Forced{"block_2_chosen_at_l_pmax", {1, 1, 3, 5, 0.3, 0.1}, 3,
               {1, 2, 1, 1, 1}, {1}}),
    [](const ::testing::TestParamInfo<Forced>& i) { return i.param.name; });

TEST(ForcedChoice, WorkedEstimates)
{
    // The first forced cases by hand: the search at k = 1 and its choice.
    const Out kms = run(kKms3, {1, 1, 1}, 5, 1);
    EXPECT_TRUE(vt::close(kms.sigma[1], 1 - 0.99 * 0.99, kExampleTol));
    const Out b2 = run({1, 1, 3}, {1, 1, 1}, 3, 1);
    const double e2 = (2 * std::sqrt(5.0) - 4) / 9;
    vt::expect_close(b2.sigma, {1, -0.0, e2}, kExampleTol, "sigma");
    vt::expect_close(b2.x, {0, 1, -0.0}, kExampleTol, "x");
    vt::expect_close({b2.cond1, b2.cond2}, {5 / e2, 5 / e2}, kExampleTol, "cond");
    EXPECT_EQ(b2.nlook, 1);
}

// ----------------------------------------------- systems with singular runs

// Uniform in [-1, 1) from the top 53 bits, the same on every platform.
double uniform_pm1(std::mt19937_64& rng)
{
    return static_cast<double>(rng() >> 11) * 0x1p-52 - 1.0;
}

// A run of singular leading blocks after k unknowns: the Schur complement M
// of T_k in T_{k+q} gets M(1, 1) = 0 and M(1, j) = eps, j = 2 .. q. For
// eps = 0 this makes T_{k+1} .. T_{k+2q-1} singular (M(i, j) = 0 follows for
// i + j <= q + 1) and T_{k+2q} nonsingular, so a block of size 2q passes
// over them; rounding leaves them nearly singular. eps != 0 makes T_{k+2} ..
// nearly singular instead.
struct SingularRun {
    Index k, q;
    double eps;
};

// Solves T_k z = w densely.
Vec solve_leading(const Vec& t, Index k, const Vec& w)
{
    const Vec tk(t.begin(), t.begin() + k);
    return vt::lu_solve(vt::toeplitz(tk, tk), w);
}

double dot(const Vec& u, const Vec& v)
{
    double s = 0;
    for (std::size_t i = 0; i < u.size(); ++i)
        s += u[i] * v[i];
    return s;
}

// t(1) = 1 and t(i) uniform in (-1, 1) 2^-(i-1), then the runs in order of
// k: t(k+1) solves the quadratic M(1, 1) = delta = 0, and t(k+j) the linear
// equation M(1, j) = eps. Returns false when a run has no real solution or
// an entry exceeds 4 in magnitude.
bool with_runs(std::size_t n, const std::vector<SingularRun>& runs,
               std::mt19937_64& rng, Vec& t)
{
    t.assign(n, 0.0);
    t[0] = 1;
    double scale = 1;
    for (std::size_t i = 1; i < n; ++i) {
        scale *= 0.5;
        t[i] = uniform_pm1(rng) * scale;
    }
    for (const SingularRun& r : runs) {
        const std::size_t k = static_cast<std::size_t>(r.k);
        if (k == 0) {
            t[0] = 0;
            for (Index j = 2; j <= r.q; ++j)
                t[j - 1] = r.eps;
            continue;
        }
        // Column k + 1 of T above row k + 1: W1(i) = t(k + 2 - i), with its
        // first entry t(k + 1) the unknown.
        Vec w0(k), e1(k, 0.0);
        for (std::size_t i = 2; i <= k; ++i)
            w0[i - 1] = t[k + 1 - i];
        e1[0] = 1;
        const Vec aw0 = solve_leading(t, r.k, w0), ae1 = solve_leading(t, r.k, e1);
        // delta(tau) = t(1) - (w0 + tau e1)' T_k^-1 (w0 + tau e1) = 0, that
        // is a tau^2 + 2 bc tau - c = 0, by the cancellation-free formulas
        // (a is zero or tiny after a singular run).
        const double a = ae1[0], bc = aw0[0], c = t[0] - dot(w0, aw0);
        const double disc = bc * bc + a * c;
        if (disc < 0)
            return false;
        const double h = bc + std::copysign(std::sqrt(disc), bc);
        t[k] = (rng() & 1) != 0 || a == 0 ? c / h : -h / a;
        Vec w1(k);
        for (std::size_t i = 1; i <= k; ++i)
            w1[i - 1] = t[k + 1 - i];
        const Vec aw1 = solve_leading(t, r.k, w1);
        for (std::size_t j = 2; j <= static_cast<std::size_t>(r.q); ++j) {
            // M(1, j) = t(j) - W1' T_k^-1 Wj with Wj(i) = t(k + j + 1 - i),
            // whose first entry t(k + j) is the unknown.
            Vec wj(k, 0.0);
            for (std::size_t i = 2; i <= k; ++i)
                wj[i - 1] = t[k + j - i];
            t[k + j - 1] = (t[j - 1] - r.eps - dot(aw1, wj)) / aw1[0];
        }
    }
    for (double v : t)
        if (!(std::fabs(v) <= 4))
            return false;
    return true;
}

// The first seed from `seed` on for which the runs can be built and T has a
// moderate condition number.
Vec system_with_runs(std::size_t n, const std::vector<SingularRun>& runs,
                     std::uint64_t seed)
{
    for (std::uint64_t s = seed;; ++s) {
        std::mt19937_64 rng(s);
        Vec t;
        if (with_runs(n, runs, rng, t) && dense_cond(t) < kModerate)
            return t;
    }
}

// ||T_k v + rhs||_inf / (||T_k||_inf ||v||_inf + ||rhs||_inf) with
// rhs = (t(j+1), ..., t(j+k)) for the shifted column v = V(1..k, j).
double column_residual(const Vec& t, Index k, const double* v, Index j)
{
    double res = 0, tnorm = 0, vnorm = 0, rnorm = 0;
    for (Index i = 0; i < k; ++i) {
        double s = t[static_cast<std::size_t>(j + i)], row = 0;
        for (Index c = 0; c < k; ++c) {
            const double tic = t[static_cast<std::size_t>(i > c ? i - c : c - i)];
            s += tic * v[c];
            row += std::fabs(tic);
        }
        res = std::max(res, std::fabs(s));
        tnorm = std::max(tnorm, row);
        vnorm = std::max(vnorm, std::fabs(v[i]));
        rnorm = std::max(rnorm, std::fabs(t[static_cast<std::size_t>(j + i)]));
    }
    return res / (tnorm * vnorm + rnorm);
}

// ||T_k u - e_k||_inf / (||T_k||_inf ||u||_inf) for the auxiliary column u.
double unit_residual(const Vec& t, Index k, const double* u)
{
    double res = 0, tnorm = 0, unorm = 0;
    for (Index i = 0; i < k; ++i) {
        double s = i == k - 1 ? -1.0 : 0.0, row = 0;
        for (Index c = 0; c < k; ++c) {
            const double tic = t[static_cast<std::size_t>(i > c ? i - c : c - i)];
            s += tic * u[c];
            row += std::fabs(tic);
        }
        res = std::max(res, std::fabs(s));
        tnorm = std::max(tnorm, row);
        unorm = std::max(unorm, std::fabs(u[i]));
    }
    return res / (tnorm * unorm);
}

struct Column {
    std::string name;
    std::size_t n;  // the run stops here, with a block step from k = n - l
    std::vector<SingularRun> runs;
    Index pmax;
    std::uint64_t seed;
    std::vector<Index> steps;  // the designed steps, the last one a block
};

void PrintTo(const Column& c, std::ostream* os) { *os << c.name; }

class ShiftedColumns : public ::testing::TestWithParam<Column> {};

// The last step completes the system with a block of size l from k: it
// reads the columns V(., 2..l) of the search at k and writes none of them,
// so after the call they can be checked against T_k.
TEST_P(ShiftedColumns, SolveTheirSystemsAndTheSolutionMatchesLu)
{
    const Column& c = GetParam();
    const Vec t = system_with_runs(c.n, c.runs, c.seed);
    std::mt19937_64 rng(c.seed);
    const Vec b = vt::uniform(c.n, -1.0, 1.0, rng);
    const Out o = run(t, b, c.pmax, 1);
    ASSERT_EQ(o.info, 0);
    ASSERT_EQ(steps(o.sigma), c.steps)
        << "the case is not reached; t = " << ::testing::PrintToString(t);

    const Index n = order(t), l = c.steps.back(), k = n - l;
    for (Index j = 2; j <= l; ++j) {
        EXPECT_LT(column_residual(t, k, o.vwork.data() + (j - 1) * n, j),
                  kResidualTol)
            << "column " << j;
    }
    // Right after the start the search solved only the columns it can use:
    // the others would need t beyond t(n).
    if (c.steps.size() == 2) {
        for (Index j = l + 1; j <= c.pmax; ++j)
            for (Index i = 0; i < n; ++i)
                EXPECT_EQ(o.vwork[static_cast<std::size_t>(i + (j - 1) * n)],
                          kSentinel)
                    << "V(" << i + 1 << ", " << j << ")";
    }
    // After a block step columns 3.. come from u = T_k^-1 e_k, here
    // recovered from V(., 2) in V(., P+2) (gy(1) is well away from zero);
    // the completing step leaves it there.
    const std::size_t before = c.steps.size() - 2;
    if (l >= 3 && c.steps[before] >= 2 && before > 0) {
        EXPECT_LT(unit_residual(t, k, o.vwork.data() + (c.pmax + 1) * n),
                  kResidualTol);
    }

    const double condT = dense_cond(t);
    ASSERT_LT(o.cond1, kModerate);
    EXPECT_LT(vt::residual(t, t, o.x, b), kResidualTol);
    EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(t, t), b)),
              condT * kResidualTol);
}

INSTANTIATE_TEST_SUITE_P(
    Dsytep, ShiftedColumns,
    ::testing::Values(
        Column{"a_right_after_a_start_of_size_1", 5, {{1, 2, 0}}, 4, 1,
               {1, 4}},
        Column{"a_after_a_1by1_step", 9, {{5, 2, 0}}, 5, 1, {1, 1, 1, 1, 1, 4}},
        Column{"b_right_after_a_start_of_size_2", 6, {{0, 1, 0}, {2, 2, 0}}, 5,
               1, {2, 4}},
        Column{"b_right_after_a_start_of_size_4", 8, {{0, 2, 0}, {4, 2, 0}}, 4,
               1, {4, 4}},
        Column{"c_after_a_block_step_of_size_2", 7, {{3, 1, 0}, {5, 1, 0}}, 5,
               1, {1, 1, 1, 2, 2}},
        Column{"c_after_a_block_step_of_size_4", 9, {{3, 2, 0}, {7, 1, 0}}, 5,
               1, {1, 1, 1, 4, 2}},
        // M(1, 2) = 1e-2 at k = 5 keeps gy(1) away from zero.
        Column{"c_d_after_a_block_step_l_3", 8, {{3, 1, 0}, {5, 2, 1e-2}}, 3,
               15, {1, 1, 1, 2, 3}},
        Column{"c_d_e_after_a_block_step_l_4", 9, {{3, 1, 0}, {5, 2, 1e-2}}, 4,
               20, {1, 1, 1, 2, 4}},
        Column{"c_d_e_after_a_block_step_l_5", 10, {{3, 1, 0}, {5, 2, 1e-2}},
               5, 40, {1, 1, 1, 2, 5}},
        Column{"c_d_e_after_a_block_step_of_size_4_l_4", 11,
               {{3, 2, 0}, {7, 2, 1e-2}}, 4, 37, {1, 1, 1, 4, 4}}),
    [](const ::testing::TestParamInfo<Column>& i) { return i.param.name; });

// ---------------------------------------------------------- random systems

// Two to five runs at random positions, one in each of as many equal
// stretches of the unknowns, each of q in 1 .. maxq (singular runs of 1, 3,
// 5 or 7 leading blocks), exactly singular before rounding (eps = 0) or
// nearly singular. A run at k = 0 (t(1) = 0, t(2..q) = eps) is kept within
// pmax, since its estimates are exact zeros. Each run ends at least three
// unknowns before its stretch does, so that no run of two or more singular
// blocks comes right after a block step (there gy(1) = 0 and the recurrence
// for u divides by it).
std::vector<SingularRun> random_runs(std::size_t n, Index pmax, Index maxq,
                                     std::mt19937_64& rng)
{
    const double eps[] = {0, 0, 1e-10, 1e-6};
    const auto draw = [&rng](Index m) {
        return static_cast<Index>(rng() % static_cast<std::uint64_t>(m));
    };
    const Index nn = static_cast<Index>(n);
    const Index count = std::min<Index>(2 + draw(4), nn / (2 * maxq + 4));
    const Index stretch = nn / count;
    std::vector<SingularRun> runs;
    for (Index r = 0; r < count; ++r) {
        Index q = 1 + draw(maxq);
        const Index k = r * stretch + draw(stretch - 2 * q - 3 + 1);
        if (k == 0)
            q = std::min(q, pmax / 2);
        runs.push_back({k, q, eps[draw(4)]});
    }
    return runs;
}

// Draws of a system per case, until one has cond(T) below kModerate.
constexpr std::uint64_t kDraws = 200;

struct Random {
    std::size_t n;
    Index pmax, maxq;
    std::uint64_t seed;
};

void PrintTo(const Random& c, std::ostream* os)
{
    *os << "n = " << c.n << ", pmax = " << c.pmax << ", runs of up to " << c.maxq
        << ", seed " << c.seed;
}

class RandomSystems : public ::testing::TestWithParam<Random> {};

TEST_P(RandomSystems, SolveWhereModeratelyConditioned)
{
    const Random& c = GetParam();
    Vec t;
    std::vector<SingularRun> runs;
    double condT = INFINITY;
    for (std::uint64_t draw = 0; draw < kDraws && !(condT < kModerate); ++draw) {
        std::mt19937_64 rng(c.seed * kDraws + draw);
        runs = random_runs(c.n, c.pmax, c.maxq, rng);
        condT = with_runs(c.n, runs, rng, t) ? dense_cond(t) : INFINITY;
    }
    ASSERT_LT(condT, kModerate) << "no moderately conditioned draw";
    std::mt19937_64 rng(c.seed);
    const Vec b = vt::uniform(c.n, -1.0, 1.0, rng);

    const Out o0 = run(t, b, c.pmax, 0), o = run(t, b, c.pmax, 1);
    EXPECT_TRUE(vt::same_bits(o.x, o0.x));
    EXPECT_TRUE(vt::same_bits({o.cond1, o.cond2}, {o0.cond1, o0.cond2}));
    EXPECT_EQ(o.nlook, o0.nlook);
    EXPECT_EQ(o.info, o0.info);
    const std::vector<Index> sizes = steps(o.sigma);

    if (o.info != 0) {
        // A run beyond pmax can leave every estimate of a search at exactly
        // zero (runs at k = 0, whose estimates are exact zeros, stay within
        // pmax). sigma is cleared to +0 from k + 1, the last completed step
        // ends with a positive estimate, and x(1..k) solves T_k.
        ASSERT_EQ(o.info, 2);
        bool beyond = false;
        for (const SingularRun& r : runs)
            beyond = beyond || 2 * r.q > c.pmax;
        EXPECT_TRUE(beyond);
        std::size_t k = c.n;
        while (k > 0 && vt::same_bits({o.sigma[k - 1]}, {0.0}))
            --k;
        EXPECT_TRUE(k == 0 || o.sigma[k - 1] > 0.0);
        for (std::size_t i = k; i < c.n; ++i)
            EXPECT_EQ(o.x[i], kSentinel) << i;
        EXPECT_TRUE(vt::same_bits({o.cond1, o.cond2}, {kSentinel, kSentinel}));
        if (k > 0) {
            const auto lead = [k](const Vec& v) {
                return Vec(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k));
            };
            const Vec tk = lead(t);
            EXPECT_LT(vt::residual(tk, tk, lead(o.x), lead(b)), kResidualTol);
        }
        return;
    }

    // nlook, cond1 and cond2 agree with the steps that sigma shows.
    Index blocks = 0;
    double smin = INFINITY;
    std::size_t end = 0;
    bool recurrence_after_block = false;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        blocks += sizes[i] >= 2;
        end += static_cast<std::size_t>(sizes[i]);
        smin = std::min(smin, o.sigma[end - 1]);
        recurrence_after_block = recurrence_after_block
                                 || (i >= 2 && sizes[i] >= 3 && sizes[i - 1] >= 2)
                                 || sizes[i] > 8;
    }
    EXPECT_EQ(o.nlook, blocks);
    const double a = asum(t), sumtol = static_cast<double>(c.n) * kEps;
    EXPECT_NEAR(o.cond1, a / smin, sumtol * o.cond1);
    EXPECT_NEAR(o.cond2, a / o.sigma.back(), sumtol * o.cond2);

    // The bound holds where cond1 is moderate and no shifted column came
    // from the recurrence through u right after a block step (when T_{k+1}
    // and T_{k+2} are nearly singular there, gy(1) is rounding noise and so
    // are those columns) nor from more than seven chained shifts: in both
    // the recursion itself loses the digits.
    if (o.cond1 < kModerate && !recurrence_after_block) {
        const double bound = static_cast<double>(c.n) * kEps * o.cond1;
        EXPECT_LT(vt::residual(t, t, o.x, b), bound);
        EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(t, t), b)),
                  condT * bound);
    }
}

std::vector<Random> random_cases()
{
    std::vector<Random> cases;
    std::uint64_t seed = 100;
    for (int draw = 0; draw < 2; ++draw)
        for (std::size_t n : {20, 60, 150, 300})
            for (Index pmax : {3, 4, 5, 10, 200})
                for (Index maxq : {1, 2, 4})
                    cases.push_back({n, pmax, maxq, seed++});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Dsytep, RandomSystems, ::testing::ValuesIn(random_cases()),
    [](const ::testing::TestParamInfo<Random>& i) {
        return "n" + std::to_string(i.param.n) + "_pmax"
               + std::to_string(i.param.pmax) + "_blocks_to_"
               + std::to_string(2 * i.param.maxq) + "_seed"
               + std::to_string(i.param.seed);
    });

// ------------------------------------------------------ rank-deficient T

// t = one period repeated: T has the rank r of T_r, the first r unknowns are
// solved and then delta and every candidate are exactly zero.
struct Rank {
    std::string name;
    Vec period;
    Index repeats, pmax;
    Index nlook;  // steps of size 2 or more before the failure
};

void PrintTo(const Rank& c, std::ostream* os) { *os << c.name; }

class RankDeficient : public ::testing::TestWithParam<Rank> {};

TEST_P(RankDeficient, FailsAtTheRankKeepingTheLeadingSolution)
{
    const Rank& c = GetParam();
    Vec t;
    for (Index r = 0; r < c.repeats; ++r)
        t.insert(t.end(), c.period.begin(), c.period.end());
    std::mt19937_64 rng(static_cast<std::uint64_t>(t.size() + 31 * c.pmax));
    const Vec b = vt::uniform(t.size(), -1.0, 1.0, rng);
    const Out o = run(t, b, c.pmax, 1);
    const std::size_t k = c.period.size();
    EXPECT_EQ(o.info, 2);
    EXPECT_EQ(o.nlook, c.nlook);
    EXPECT_TRUE(vt::same_bits({o.cond1, o.cond2}, {kSentinel, kSentinel}));
    for (std::size_t i = k; i < t.size(); ++i) {
        EXPECT_TRUE(vt::same_bits({o.sigma[i]}, {0.0})) << "sigma " << i + 1;
        EXPECT_EQ(o.x[i], kSentinel) << "x " << i + 1;
    }
    // The steps before the failure cover exactly the first k unknowns.
    const Vec lead(o.sigma.begin(), o.sigma.begin() + static_cast<std::ptrdiff_t>(k));
    Index covered = 0;
    for (Index l : steps(lead))
        covered += l;
    EXPECT_EQ(covered, static_cast<Index>(k));
    EXPECT_GT(lead.back(), 0.0);
    const Vec tk(c.period), bk(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(k));
    const Vec xk(o.x.begin(), o.x.begin() + static_cast<std::ptrdiff_t>(k));
    EXPECT_LT(vt::relative_error(xk, vt::lu_solve(vt::toeplitz(tk, tk), bk)),
              kResidualTol);
}

std::vector<Rank> rank_cases()
{
    std::vector<Rank> cases;
    for (Index r = 1; r <= 8; ++r)
        for (Index pmax : {3, 5, 10, 200}) {
            // T_r = 2 I: 1-by-1 steps with delta = 2 up to k = r.
            Vec period(static_cast<std::size_t>(r), 0.0);
            period[0] = 2;
            cases.push_back({"identity_period_" + std::to_string(r) + "_pmax"
                                 + std::to_string(pmax),
                             period, 3, pmax, 0});
        }
    // T_1 .. T_3 singular: the 4-by-4 start, then the failure.
    for (Index pmax : {4, 10, 200})
        cases.push_back({"zero_head_period_4_pmax" + std::to_string(pmax),
                         {0, 0, 4, 0}, 3, pmax, 1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Dsytep, RankDeficient, ::testing::ValuesIn(rank_cases()),
    [](const ::testing::TestParamInfo<Rank>& i) { return i.param.name; });

// ------------------------------------------- banded, with a zero diagonal

// t = (0, t(2), t(3), t(4), 0, ...): T_1 is singular, and so are many
// leading blocks further on, often two or more right after a block step,
// where gy(1) is then rounding noise or exactly zero, while T itself is well
// conditioned. 1e-10 relative against dense LU: the reproducers below come
// out within 6e-13 (n <= 482, cond(T) <= 1.1e3); the error of a Levinson
// recursion grows with n along such paths, hence the margin.
constexpr double kBandTol = 1e-10;

struct Band {
    std::string name;
    Vec head;  // t(1..4)
    std::size_t n;
};

void PrintTo(const Band& c, std::ostream* os) { *os << c.name; }

class ZeroDiagonalBand : public ::testing::TestWithParam<Band> {};

TEST_P(ZeroDiagonalBand, SolvesLikeDenseLu)
{
    const Band& c = GetParam();
    const Vec t = banded(c.head, c.n);
    std::mt19937_64 rng(c.n);
    const Vec b = vt::uniform(c.n, -1.0, 1.0, rng);
    ASSERT_LT(dense_cond(t), kModerate);
    const Out o = run(t, b, 10, 1);
    ASSERT_EQ(o.info, 0);
    EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(t, t), b)),
              kBandTol);
}

// Before u came from the block, every one failed: a wrong or non-finite x
// with info = 0 and cond1 up to 1e5 (u recovered by dividing by a gy(1) of
// rounding noise), or info = 2 (gy(1) = 0 exactly, every candidate past
// size 2 not finite), depending on how the BLAS rounds gy(1).
INSTANTIATE_TEST_SUITE_P(
    Dsytep, ZeroDiagonalBand,
    ::testing::Values(Band{"t_0_1_1_1_n50", {0, 1, 1, 1}, 50},
                      Band{"t_0_1_1_1_n100", {0, 1, 1, 1}, 100},
                      Band{"t_0_2_2_2_n200", {0, 2, 2, 2}, 200},
                      Band{"t_0_m3_3_m3_n100", {0, -3, 3, -3}, 100},
                      Band{"t_0_1_m1_1_n100", {0, 1, -1, 1}, 100},
                      Band{"t_0_0_0_m1_n72", {0, 0, 0, -1}, 72},
                      Band{"t_0_0_3_0_n88", {0, 0, 3, 0}, 88},
                      Band{"t_0_m1_0_m1_n440", {0, -1, 0, -1}, 440},
                      Band{"t_0_1_0_1_n482", {0, 1, 0, 1}, 482},
                      Band{"t_0_m1_m2_m1_n15", {0, -1, -2, -1}, 15}),
    [](const ::testing::TestParamInfo<Band>& i) { return i.param.name; });

// Right after a block step from k0 to k, with T_{k+1} and T_{k+2} singular,
// the search forms u = T_k^-1 e_k from the block of that step in V(., P+1):
// by Cramer's rule after a 2-by-2 block, with the factors of its slot after
// a larger one. Here the last step completes the system with a block from
// that search, so u stays in V(., P+1) and is checked against T_k.
struct BlockU {
    std::string name;
    Vec head;
    std::size_t n;
    std::vector<Index> tail;  // the last steps: the block step, then the one
                              // whose search used u
};

void PrintTo(const BlockU& c, std::ostream* os) { *os << c.name; }

class UFromTheBlock : public ::testing::TestWithParam<BlockU> {};

TEST_P(UFromTheBlock, SolvesTk)
{
    const BlockU& c = GetParam();
    const Vec t = banded(c.head, c.n);
    std::mt19937_64 rng(c.n);
    const Vec b = vt::uniform(c.n, -1.0, 1.0, rng);
    const Index pmax = 10;
    const Out o = run(t, b, pmax, 1);
    ASSERT_EQ(o.info, 0);
    const std::vector<Index> sizes = steps(o.sigma);
    ASSERT_GE(sizes.size(), c.tail.size() + 1);
    ASSERT_EQ(std::vector<Index>(sizes.end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                                 sizes.end()),
              c.tail);
    // V(., P+1) is stored backwards: entry i at position n + 1 - i.
    const Index n = order(t), k = n - c.tail.back();
    Vec u(static_cast<std::size_t>(k));
    for (Index i = 1; i <= k; ++i)
        u[static_cast<std::size_t>(i - 1)] =
            o.vwork[static_cast<std::size_t>(pmax * n + n - i)];
    EXPECT_LT(unit_residual(t, k, u.data()), kResidualTol);
    EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(t, t), b)),
              kBandTol);
}

INSTANTIATE_TEST_SUITE_P(
    Dsytep, UFromTheBlock,
    ::testing::Values(
        // ... 2 (to k = 18), then 10: T_19 .. T_23 singular.
        BlockU{"after_a_2by2_block", {0, 1, 1, 1}, 28, {2, 10}},
        // 2, 1, 4, 1, 3 (to k = 11), then 4: T_12 .. T_14 singular.
        BlockU{"after_a_3by3_block", {0, -1, -2, -1}, 15, {3, 4}}),
    [](const ::testing::TestParamInfo<BlockU>& i) { return i.param.name; });

// Every t(2..4) in -3..3 with t(4) != 0, at orders up to 60: all that have
// cond(T) below kModerate solve with info = 0 and within 1e-7 of dense LU
// (observed up to 6e-9, for t = (0, +-1, +-2, +-1) at n = 50, cond(T) =
// 5e3). Before u was formed from the block, about one in twelve failed.
constexpr double kBandPropertyTol = 1e-7;

class ZeroDiagonalBands : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ZeroDiagonalBands, SolveWhereModeratelyConditioned)
{
    const std::size_t n = GetParam();
    std::mt19937_64 rng(n);
    const Vec b = vt::uniform(n, -1.0, 1.0, rng);
    int solved = 0;
    for (int t2 = -3; t2 <= 3; ++t2)
        for (int t3 = -3; t3 <= 3; ++t3)
            for (int t4 = -3; t4 <= 3; ++t4) {
                if (t4 == 0)
                    continue;
                const Vec t = banded({0, double(t2), double(t3), double(t4)}, n);
                if (!(dense_cond(t) < kModerate))
                    continue;
                SCOPED_TRACE(::testing::PrintToString(Vec(t.begin(), t.begin() + 4)));
                const Out o = run(t, b, 10, 0);
                ASSERT_EQ(o.info, 0);
                EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(t, t), b)),
                          kBandPropertyTol);
                ++solved;
            }
    EXPECT_GT(solved, 200);
}

INSTANTIATE_TEST_SUITE_P(Dsytep, ZeroDiagonalBands,
                         ::testing::Values(20, 30, 40, 50, 60),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                             return "n" + std::to_string(i.param);
                         });

// A record of what the recursion still loses, pinned so that a change either
// way is noticed: when the error falls below the bound, the loss is mended
// and this becomes an accuracy test. For t =
// (0, 1, 2, 1) the path repeats 4, 1, 3 every eight unknowns over T_k with
// cond(T_k) below 3e3, but the estimates of the 3-by-3 steps fall with k
// (4e-2 at k = 8, 3e-4 at k = 72), as the shifted columns they combine grow
// to about k/2 against |y| = 1: each such step cancels about ten times the
// error it carries, each 1-by-1 and 4-by-4 step two or three times more,
// and the error of y grows a hundredfold every eight unknowns. No residual
// is divided by: the loss is the product of the steps' own conditioning,
// of which cond1 (1.2e4) reports only the worst. Here x is wrong in every
// digit with info = 0.
TEST(ZeroDiagonalBandLoss, ErrorGrowsAlongThePath)
{
    const Vec t = banded({0, 1, 2, 1}, 82);
    std::mt19937_64 rng(82);
    const Vec b = vt::uniform(82, -1.0, 1.0, rng);
    ASSERT_LT(dense_cond(t), kModerate);
    const Out o = run(t, b, 10, 1);
    ASSERT_EQ(o.info, 0);
    EXPECT_GT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(t, t), b)),
              1e-2);
}

// ------------------------------------------------------------ other paths

// With pmax = 200 the solver fits in lwork - 2 pmax reals: n = 250 makes the
// leading-block estimates fill slots 3 .. 200, the last of which ends at the
// last position, and the search at k = 1 of the Kac-Murdock-Szego matrix
// (t(i) = 0.99^(i-1): every candidate below the 1-by-1 estimate 0.0199)
// forms candidates of every size up to 200 before the forced 1-by-1 choice.
TEST(Pmax200, FitsInTheSymmetricPartOfWork)
{
    const std::size_t n = 250;
    Vec t(n);
    for (std::size_t i = 0; i < n; ++i)
        t[i] = std::pow(0.99, static_cast<double>(i));
    std::mt19937_64 rng(3);
    const Vec b = vt::uniform(n, -1.0, 1.0, rng);
    const Out o = run(t, b, 200, 1);
    ASSERT_EQ(o.info, 0);
    EXPECT_EQ(o.nlook, 0);
    EXPECT_EQ(steps(o.sigma), std::vector<Index>(n, 1));
    EXPECT_EQ(forced_steps(o.sigma), std::vector<std::size_t>{1});
    EXPECT_NE(o.work.back(), kSentinel) << "slot 200 was not used";
    EXPECT_LT(vt::residual(t, t, o.x, b), kResidualTol);
    EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(t, t), b)),
              dense_cond(t) * kResidualTol);
}

// A NaN is never taken for zero: it passes every test and reaches x and the
// condition estimates, with info = 0.
TEST(NanInput, Propagates)
{
    const Vec t = {2, NAN, 0.25, 0.125}, b = {1, 1, 1, 1};
    for (Index pmax : {3, 4, 10}) {
        const Out o = run(t, b, pmax, 1);
        EXPECT_EQ(o.info, 0);
        for (double v : o.x)
            EXPECT_TRUE(std::isnan(v));
        EXPECT_TRUE(std::isnan(o.cond1));
        EXPECT_TRUE(std::isnan(o.cond2));
    }
}

} // namespace
