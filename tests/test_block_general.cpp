// The general block look-ahead of dgetep (pmax >= 3): worked examples, the
// failure of a 2-by-2 solve for x with an exactly zero determinant, the
// shifted columns of every route by which a search forms them, random
// systems with singular leading blocks against dense LU, and agreement with
// the symmetric engine on symmetric input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"

using vt::asum;
using vt::dense_cond;
using vt::kModerate;
using vt::kSentinel;
using vt::order;
using vt::Vec;

namespace {

// vt::kResidualTol bounds the residual of the solution, and of each shifted
// column in its own Toeplitz system, on systems whose cond(T) and cond1 are
// both below vt::kModerate; observed residuals stay near 1e-14.
using vt::kResidualTol;

// The norm of the condition estimates is a sum of n terms that the BLAS may
// form in another order than the test: n eps relative.
constexpr double kEps = std::numeric_limits<double>::epsilon();

const double S = kSentinel;

// One call of dgetep as the gateway makes it (vt::solve_ge); the
// workspaces are kept so that a test can read the columns that their layout
// defines.
struct Call : vt::Solved {
    Index n, pmax;

    // Column j of vwork (V) and of wwork (W), entries 1..k. Columns 1, y (z),
    // and P + 1 are stored backwards: entry i at position n + 1 - i.
    Vec vcol(Index j, Index k) const { return col(vwork, j, k); }
    Vec wcol(Index j, Index k) const { return col(wwork, j, k); }

private:
    Vec col(const Vec& a, Index j, Index k) const
    {
        if (j == 1 || j == pmax + 1)
            return Vec(a.rend() - j * n, a.rend() - j * n + k);
        return Vec(a.begin() + (j - 1) * n, a.begin() + (j - 1) * n + k);
    }
};

Call run(const Vec& r, const Vec& c, const Vec& b, Index pmax, Index job)
{
    return Call{vt::solve_ge(r, c, b, pmax, job), order(r), pmax};
}

// The steps of a call, read from sigma: a step ends at each position whose
// sign bit is clear; the inner positions of a block hold negated estimates.
struct Step {
    Index k0, l;  // from k0 unknowns to k0 + l
};

std::vector<Step> steps(const Vec& sigma)
{
    std::vector<Step> out;
    Index start = 0;
    for (Index i = 0; i < order(sigma); ++i)
        if (!std::signbit(sigma[i])) {
            out.push_back({start, i + 1 - start});
            start = i + 1;
        }
    return out;
}

std::string pattern(const Vec& sigma)
{
    std::string s;
    for (const Step& st : steps(sigma))
        s += std::to_string(st.l) + " ";
    return s;
}

Vec head(const Vec& v, std::size_t n) { return Vec(v.begin(), v.begin() + n); }

// Determinant of the leading j-by-j block, by LU with partial pivoting in
// long double.
long double leading_det(const Vec& r, const Vec& c, std::size_t j)
{
    std::vector<long double> a(j * j);
    for (std::size_t q = 0; q < j; ++q)
        for (std::size_t p = 0; p < j; ++p)
            a[p + q * j] = q >= p ? r[q - p] : c[p - q];
    long double det = 1.0L;
    for (std::size_t k = 0; k < j; ++k) {
        std::size_t piv = k;
        for (std::size_t p = k + 1; p < j; ++p)
            if (std::fabs(a[p + k * j]) > std::fabs(a[piv + k * j]))
                piv = p;
        if (a[piv + k * j] == 0.0L)
            return 0.0L;
        if (piv != k) {
            det = -det;
            for (std::size_t q = 0; q < j; ++q)
                std::swap(a[k + q * j], a[piv + q * j]);
        }
        det *= a[k + k * j];
        for (std::size_t p = k + 1; p < j; ++p) {
            const long double f = a[p + k * j] / a[k + k * j];
            for (std::size_t q = k; q < j; ++q)
                a[p + q * j] -= f * a[k + q * j];
        }
    }
    return det;
}

struct System {
    Vec r, c, b;
};

// A random nonsymmetric Toeplitz system: r and c uniform in [-1, 1] with
// r(1) = diag, b uniform. The leading blocks T_j, j in singular (in
// increasing order), are then made singular: T_1 exactly by r(1) = 0, T_2
// exactly by c(2) = 0 when r(1) = 0, any other up to rounding by choosing
// c(j), on which det T_j depends affinely while T_1 .. T_{j-1} do not
// depend on it. eta added to that c(j) leaves T_j nearly singular instead.
System build(std::size_t n, std::uint64_t seed, double diag,
             const std::vector<Index>& singular, double eta = 0.0)
{
    std::mt19937_64 rng(seed);
    System s{vt::uniform(n, -1.0, 1.0, rng), vt::uniform(n, -1.0, 1.0, rng),
             vt::uniform(n, -1.0, 1.0, rng)};
    s.r[0] = diag;
    s.c[0] = diag;
    for (Index j : singular) {
        const std::size_t q = static_cast<std::size_t>(j);
        if (q == 1) {
            s.r[0] = 0.0;
        } else if (q == 2 && s.r[0] == 0.0) {
            s.c[1] = 0.0;
        } else {
            s.c[q - 1] = 0.0;
            const long double d0 = leading_det(s.r, s.c, q);
            s.c[q - 1] = 1.0;
            const long double d1 = leading_det(s.r, s.c, q);
            s.c[q - 1] = static_cast<double>(-d0 / (d1 - d0)) + eta;
        }
    }
    return s;
}

// ||A v - f||_inf / (||A||_inf ||v||_inf + ||f||_inf) for A = T_k (or
// T_k^T when transposed), T given by r and c.
double column_residual(const Vec& r, const Vec& c, Index k, bool transposed,
                       const Vec& v, const Vec& f)
{
    double res = 0.0, anorm = 0.0;
    for (Index i = 0; i < k; ++i) {
        double s = -f[i], row = 0.0;
        for (Index j = 0; j < k; ++j) {
            const Index p = transposed ? j : i;
            const Index q = transposed ? i : j;
            const double t = q >= p ? r[q - p] : c[p - q];
            s += t * v[j];
            row += std::fabs(t);
        }
        res = std::max(res, std::fabs(s));
        anorm = std::max(anorm, row);
    }
    return res / (anorm * vt::norm_inf(v) + vt::norm_inf(f));
}

// The outputs that must hold on success whatever the system: nlook counts
// the steps of size 2 or more, cond2 is the norm over the estimate at the
// last position, cond1 the norm over the smallest step estimate, raised to
// cond2.
void expect_consistent(const System& s, const Call& o)
{
    const double a = std::max(asum(s.r), asum(s.c));
    const std::vector<Step> st = steps(o.sigma);
    Index blocks = 0;
    double smin = INFINITY;
    for (const Step& p : st) {
        blocks += p.l >= 2 ? 1 : 0;
        smin = std::min(smin, o.sigma[static_cast<std::size_t>(p.k0 + p.l - 1)]);
    }
    EXPECT_EQ(o.nlook, blocks) << pattern(o.sigma);
    const double tol = 4 * kEps * static_cast<double>(o.n);
    EXPECT_NEAR(o.cond2 / (a / o.sigma.back()), 1.0, tol);
    EXPECT_NEAR(o.cond1 / std::max(a / smin, o.cond2), 1.0, tol);
}

// ---------------------------------------------------------------------------
// Worked examples, each derived by hand from the recursion.

struct Example {
    std::string name;
    Vec r, c, b;
    Index pmax;
    Index info;
    Vec x;         // kSentinel: left unwritten
    Vec sigma;     // with job = 1
    double cond1;  // kSentinel: left unwritten
    double cond2;
    Index nlook;
};

void PrintTo(const Example& c, std::ostream* os) { *os << c.name; }

class BlockExample : public ::testing::TestWithParam<Example> {};

TEST_P(BlockExample, OutputsAndWhatStaysUnwritten)
{
    const Example& e = GetParam();
    for (Index job : {0, 1}) {
        SCOPED_TRACE("job = " + std::to_string(job));
        const Call o = run(e.r, e.c, e.b, e.pmax, job);
        EXPECT_EQ(o.info, e.info);
        EXPECT_TRUE(vt::same_bits(o.x, e.x));
        EXPECT_TRUE(vt::same_bits({o.cond1, o.cond2}, {e.cond1, e.cond2}))
            << o.cond1 << " " << o.cond2;
        EXPECT_EQ(o.nlook, e.nlook);
        if (job == 0)
            EXPECT_TRUE(vt::same_bits(o.sigma, Vec{S}));
        else
            EXPECT_TRUE(vt::same_bits(o.sigma, e.sigma));
    }
}

const double tiny = 1e-200;

INSTANTIATE_TEST_SUITE_P(
    Dgetep, BlockExample,
    ::testing::Values(
        // e(1) = 0, e(2) = 1 (rows (0, 1), (2, 0)): a starting block of size
        // 2 solves T_2 by Cramer's rule; the norm is that of c.
        Example{"zero_diagonal_starting_block_of_size_2", {0, 1}, {0, 2}, {1, 1},
                3, 0, {0.5, 1}, {-0.0, 1}, 2, 2, 1},
        // e(1) = e(2) = 2: the first largest gives size 1; e(1) = 2 passes
        // 0.2; the norm of c with c(1) = 5 wins: 5/2.
        Example{"tie_of_leading_estimates_takes_size_1", {2, 0}, {5, 0}, {2, 4},
                3, 0, {1, 2}, {2, 2}, 2.5, 2.5, 0},
        Example{"all_zero_fails_at_the_start", {0, 0, 0}, {0, 0, 0}, {1, 2, 3},
                3, 2, {S, S, S}, {0, 0, 0}, S, S, 0},
        // T_3 with rows (0, 0, 1), (1, 0, 0), (0, 1, 0): e(1) = e(2) = 0,
        // and dgesm gives a permutation matrix the estimate 1, its factors
        // being U = I and multipliers -0.
        Example{"permutation_matrix_is_the_starting_block", {0, 0, 1}, {0, 1, 0},
                {1, 2, 3}, 3, 0, {2, 3, 1}, {-0.0, -0.0, 1}, 1, 1, 1},
        Example{"order_one_norm_takes_c1", {4}, {-8}, {2}, 3, 0, {0.5}, {4}, 2, 2,
                0},
        Example{"order_one_zero_diagonal", {0}, {3}, {2}, 200, 2, {S}, {0}, S, S,
                0},
        // r = c = (1, 1, 1): delta = 0 at k = 1 and the 2-by-2 candidate is
        // zero; k + 2 = n forces the first largest of (0, 0), size 1, whose
        // estimate is 0.
        Example{"forced_choice_of_zero_estimate_fails_at_k", {1, 1, 1},
                {1, 1, 1}, {3, 5, 7}, 3, 2, {3, S, S}, {1, 0, 0}, S, S, 0},
        // Determinant 0*0 - 1e-200*1e-200 = -0 while the estimate is 1e-200:
        // the starting block fails instead of leaving x unwritten.
        Example{"starting_block_of_size_2_with_underflowing_determinant",
                {0, tiny}, {0, tiny}, {1, 1}, 3, 2, {S, S}, {0, 0}, S, S, 0},
        Example{"starting_block_underflow_with_more_unknowns",
                {0, tiny, 0, 0}, {0, tiny, 0, 0}, {1, 1, 1, 1}, 3, 2,
                {S, S, S, S}, {0, 0, 0, 0}, S, S, 0},
        // T = 1e-200 * rows (1, 1, 0), (1, 1, 1), (0, 1, 1): size 1 starts
        // (T_2 is singular and dgesm puts T_3 below |r(1)|), delta = 0 at
        // k = 1, and the 2-by-2 candidate with rows (0, 1e-200) and
        // (1e-200, 1e-200) passes with estimate about 0.618e-200, but its
        // determinant underflows to 0: the step fails at k = 1 with x(1)
        // solved, instead of taking the residuals for its coefficients.
        Example{"block_step_of_size_2_with_underflowing_determinant",
                {tiny, tiny, 0}, {tiny, tiny, 0}, {tiny, 2 * tiny, 3 * tiny}, 3,
                2, {1, S, S}, {tiny, 0, 0}, S, S, 0}),
    [](const ::testing::TestParamInfo<Example>& i) { return i.param.name; });

TEST(Dgetep, BlockNeedsAnOrder)
{
    for (Index pmax : {3, 10}) {
        const Index n = 0, job = 1;
        vt::Workspace ws(n, pmax);
        double x = S, sigma = S, cond1 = S, cond2 = S;
        Index nlook = -99, info = -99;
        dgetep(&n, nullptr, nullptr, nullptr, &pmax, &job, ws.work.data(),
               ws.vwork.data(), ws.wwork.data(), &x, &cond1, &cond2, &nlook,
               &sigma, &info);
        EXPECT_EQ(info, 1);
        EXPECT_EQ(nlook, 0);
        EXPECT_TRUE(vt::same_bits({x, sigma, cond1, cond2}, {S, S, S, S}));
    }
}

// c(1) is not an entry of T: it changes cond1 and cond2 through the norm
// alone. The system takes a block step (T_2 singular).
TEST(Dgetep, FirstColumnHeadOnlyChangesTheNorm)
{
    System s = build(12, 41, 1.0, {2});
    s.c[0] = 0.5;
    const Call lo = run(s.r, s.c, s.b, 3, 1);
    const double alo = std::max(asum(s.r), asum(s.c));
    s.c[0] = -80.0;
    const Call hi = run(s.r, s.c, s.b, 3, 1);
    const double ahi = std::max(asum(s.r), asum(s.c));
    ASSERT_EQ(lo.info, 0);
    ASSERT_EQ(hi.info, 0);
    ASSERT_GE(lo.nlook, 1);
    EXPECT_TRUE(vt::same_bits(lo.x, hi.x));
    EXPECT_TRUE(vt::same_bits(lo.sigma, hi.sigma));
    EXPECT_EQ(lo.nlook, hi.nlook);
    EXPECT_GT(ahi, alo);
    EXPECT_NEAR(hi.cond1 / lo.cond1, ahi / alo, 16 * kEps * ahi / alo);
    EXPECT_NEAR(hi.cond2 / lo.cond2, ahi / alo, 16 * kEps * ahi / alo);
}

// ---------------------------------------------------------------------------
// The shifted columns. A call whose last step is a block of size l from k
// leaves the columns 1..l of the search at order k in vwork and wwork (that
// step completes the system, so it updates x alone). They must satisfy
// T_k^T V(., j) = -(r(j+1), ..., r(j+k)) and T_k W(., j) = -(c(j+1), ...,
// c(j+k)); column 1 is y and z. The route by which the search formed them
// follows from the step before: a 1-by-1 step, the starting block, or a
// block step (column 2 extended from the previous order, the others by the
// recurrence through the solutions u_V of T_k^T u = e_k and u_W of T_k u =
// e_k: each recovered from column 2 in column P + 2, or, when its residual
// gy(1) or gz(1) is too small to divide by, formed from the block of that
// step in column P + 1; the last step completes the system and leaves them
// there). As delta^2 - gy(1) gz(1) = det T_{k+2} / det T_k, a search that
// goes on past size 2 has one of the two residuals small: in the designs
// below gz(1).

enum class Before { unit, start, block };

struct ColumnCase {
    std::string name;
    std::size_t n;     // order of the leading subsystem solved, k + l
    std::uint64_t seed;
    double diag;
    std::vector<Index> singular;
    double eta;
    Index pmax;
    Index k, l;        // the last step
    Before before;     // the step before it
    Index sprev;       // its size
    bool uwblock = false;  // after a block step: u_W from its block, u_V
                           // recovered
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class ShiftedColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ShiftedColumns, SolveTheirToeplitzSystems)
{
    const ColumnCase& cc = GetParam();
    // The leading subsystem of a larger system built to reach the route.
    const System big = build(cc.n + 6, cc.seed, cc.diag, cc.singular, cc.eta);
    const System s{head(big.r, cc.n), head(big.c, cc.n), head(big.b, cc.n)};
    const Index p = cc.pmax, k = cc.k, l = cc.l;

    const Call o = run(s.r, s.c, s.b, p, 1);
    ASSERT_EQ(o.info, 0);
    const std::vector<Step> st = steps(o.sigma);
    ASSERT_GE(st.size(), 2u) << pattern(o.sigma);
    const Step last = st.back();
    const Step prev = st[st.size() - 2];
    ASSERT_EQ(last.k0, k) << pattern(o.sigma);
    ASSERT_EQ(last.l, l) << pattern(o.sigma);
    ASSERT_EQ(prev.l, cc.sprev) << pattern(o.sigma);
    ASSERT_EQ(prev.k0 == 0, cc.before == Before::start) << pattern(o.sigma);

    for (Index j = 1; j <= l; ++j) {
        SCOPED_TRACE("column " + std::to_string(j));
        const Vec fr(s.r.begin() + j, s.r.begin() + j + k);
        const Vec fc(s.c.begin() + j, s.c.begin() + j + k);
        Vec nfr = fr, nfc = fc;
        for (double& e : nfr)
            e = -e;
        for (double& e : nfc)
            e = -e;
        EXPECT_LT(column_residual(s.r, s.c, k, true, o.vcol(j, k), nfr),
                  kResidualTol);
        EXPECT_LT(column_residual(s.r, s.c, k, false, o.wcol(j, k), nfc),
                  kResidualTol);
    }
    if (cc.before == Before::block && l >= 3) {
        Vec ek(static_cast<std::size_t>(k), 0.0);
        ek.back() = 1.0;
        EXPECT_LT(column_residual(s.r, s.c, k, true, o.vcol(p + 2, k), ek),
                  kResidualTol);
        const Index uw = cc.uwblock ? p + 1 : p + 2;
        EXPECT_LT(column_residual(s.r, s.c, k, false, o.wcol(uw, k), ek),
                  kResidualTol);
    }

    ASSERT_LT(dense_cond(s.r, s.c), kModerate);
    ASSERT_LT(o.cond1, kModerate);
    EXPECT_LT(vt::residual(s.r, s.c, o.x, s.b), kResidualTol);
    expect_consistent(s, o);
}

INSTANTIATE_TEST_SUITE_P(
    Dgetep, ShiftedColumns,
    ::testing::Values(
        ColumnCase{"after_unit_start_k1_size2", 3, 11, 1.0, {2}, 0.0, 3, 1, 2,
                   Before::start, 1},
        ColumnCase{"after_unit_start_k1_size3", 4, 13, 1.0, {2, 3}, 0.0, 3, 1, 3,
                   Before::start, 1},
        ColumnCase{"after_unit_step_size2", 13, 14, 1.0, {12}, 0.0, 4, 11, 2,
                   Before::unit, 1},
        ColumnCase{"after_unit_step_size3", 14, 14, 1.0, {12, 13}, 0.0, 4, 11, 3,
                   Before::unit, 1},
        ColumnCase{"after_start2_size2", 4, 15, 0.0, {1, 3}, 0.0, 3, 2, 2,
                   Before::start, 2},
        ColumnCase{"after_start2_size3", 5, 16, 0.0, {1, 3, 4}, 0.0, 3, 2, 3,
                   Before::start, 2},
        ColumnCase{"after_start3_size2", 5, 17, 0.0, {1, 2, 4}, 0.0, 3, 3, 2,
                   Before::start, 3},
        ColumnCase{"after_start3_size3", 6, 18, 0.0, {1, 2, 4, 5}, 0.0, 3, 3, 3,
                   Before::start, 3},
        ColumnCase{"after_block2_size2", 5, 19, 1.0, {2, 4}, 0.0, 3, 3, 2,
                   Before::block, 2},
        ColumnCase{"after_block3_size2", 6, 24, 1.0, {2, 3, 5}, 0.0, 4, 4, 2,
                   Before::block, 3},
        ColumnCase{"after_block2_size3", 6, 25, 1.0, {2, 4, 5}, 1e-3, 3, 3, 3,
                   Before::block, 2, true},
        ColumnCase{"after_block2_size4", 7, 44, 1.0, {2, 4, 5, 6}, 1e-3, 4, 3, 4,
                   Before::block, 2, true},
        ColumnCase{"after_block2_mid_size2", 23, 23, 1.0, {20, 22}, 0.0, 3, 21, 2,
                   Before::block, 2},
        ColumnCase{"after_block3_mid_size3", 25, 24, 1.0, {20, 21, 23, 24}, 1e-2, 5, 22,
                   3, Before::block, 3, true}),
    [](const ::testing::TestParamInfo<ColumnCase>& i) { return i.param.name; });

// Right after a block step, a search that goes on to size 3 needs u_V and
// u_W of the new order. As delta^2 - gy(1) gz(1) = det T_{k+2} / det T_k,
// one of the residuals is near 0 exactly when T_{k+1} and T_{k+2} are both
// nearly singular, which is when such a search happens; recovered by
// dividing by it, its vector carried the rounding errors of the numerator
// into the columns of size 3 and more. Here (steps 1 x 19, 3, 3, then
// 1-by-1; cond(T) = 1.6e3) that left a residual of 2e-2 with info = 0 and
// cond1 = 1.1e3; the vector now comes from the block of the step before.
TEST(Dgetep, SearchAfterBlockStepPastTwoSingularBlocks)
{
    const System s = build(31, 24, 1.0, {20, 21, 23, 24});
    const Call o = run(s.r, s.c, s.b, 5, 1);
    ASSERT_EQ(o.info, 0);
    std::string want;
    for (int i = 0; i < 19; ++i)
        want += "1 ";
    want += "3 3 1 1 1 1 1 1 ";
    ASSERT_EQ(pattern(o.sigma), want);
    const double cond = dense_cond(s.r, s.c);
    ASSERT_LT(cond, kModerate);
    ASSERT_LT(o.cond1, kModerate);
    EXPECT_LT(vt::residual(s.r, s.c, o.x, s.b), kResidualTol);
    EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(s.r, s.c), s.b)),
              cond * kResidualTol);
}

// ---------------------------------------------------------------------------
// Banded systems with a zero diagonal: r = (0, r(2), r(3), r(4), 0, ...),
// c likewise. T_1 is singular and so are many leading blocks further on,
// often two or more right after a block step, while T is well conditioned.
// 1e-7 relative against dense LU: the reproducers come out within 3.1e-9
// (the skew-symmetric one, cond(T) = 8.4e3), the others within 1e-13, and
// the random ones up to n = 60 within 4.3e-10.
constexpr double kBandTol = 1e-7;

struct Band {
    std::string name;
    Vec r, c;  // the first four entries
    std::size_t n;
};

void PrintTo(const Band& c, std::ostream* os) { *os << c.name; }

class ZeroDiagonalBand : public ::testing::TestWithParam<Band> {};

TEST_P(ZeroDiagonalBand, SolvesLikeDenseLu)
{
    const Band& bc = GetParam();
    const Vec r = vt::banded(bc.r, bc.n), c = vt::banded(bc.c, bc.n);
    std::mt19937_64 rng(bc.n);
    const Vec b = vt::uniform(bc.n, -1.0, 1.0, rng);
    ASSERT_LT(dense_cond(r, c), kModerate);
    const Call o = run(r, c, b, 10, 1);
    ASSERT_EQ(o.info, 0) << pattern(o.sigma);
    EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(r, c), b)),
              kBandTol);
}

INSTANTIATE_TEST_SUITE_P(
    Dgetep, ZeroDiagonalBand,
    ::testing::Values(
        // Before u came from the block these four failed with info = 2: gz(1)
        // or gy(1) exactly zero right after a block step.
        Band{"gap_r_0_0_m3_3_c_0_0_2_m2_n40", {0, 0, -3, 3}, {0, 0, 2, -2}, 40},
        Band{"r_0_2_2_0_c_0_m2_m2_0_n276", {0, 2, 2, 0}, {0, -2, -2, 0}, 276},
        Band{"r_0_3_0_0_c_0_m3_0_3_n194", {0, 3, 0, 0}, {0, -3, 0, 3}, 194},
        Band{"r_c_0_1_1_1_n100", {0, 1, 1, 1}, {0, 1, 1, 1}, 100},
        // Skew-symmetric: every odd leading block is singular and the path
        // is 3-by-3 steps all the way, each search right after a block step
        // with residuals far from noise. The recovered vectors keep it
        // accurate; formed from the block at every step, the error grew
        // about 1.5 times a step, to 2e1.
        Band{"skew_r_0_m1_3_m2_c_0_3_m1_2_n263", {0, -1, 3, -2}, {0, 3, -1, 2},
             263}),
    [](const ::testing::TestParamInfo<Band>& i) { return i.param.name; });

// Random r(2..4), c(2..4) in -3..3: those with cond(T) below kModerate solve
// with info = 0 and within kBandTol of dense LU.
class ZeroDiagonalBands : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ZeroDiagonalBands, SolveWhereModeratelyConditioned)
{
    const std::size_t n = GetParam();
    std::mt19937_64 rng(1000 + n);
    const Vec b = vt::uniform(n, -1.0, 1.0, rng);
    const auto entry = [&rng]() {
        return static_cast<double>(static_cast<int>(rng() % 7) - 3);
    };
    int solved = 0;
    for (int draw = 0; draw < 200; ++draw) {
        Vec rh(4, 0.0), ch(4, 0.0);
        for (std::size_t i = 1; i < 4; ++i) {
            rh[i] = entry();
            ch[i] = entry();
        }
        const Vec r = vt::banded(rh, n), c = vt::banded(ch, n);
        if (!(dense_cond(r, c) < kModerate))
            continue;
        SCOPED_TRACE("r = " + ::testing::PrintToString(rh) + ", c = "
                     + ::testing::PrintToString(ch));
        const Call o = run(r, c, b, 10, 0);
        ASSERT_EQ(o.info, 0);
        EXPECT_LT(vt::relative_error(o.x, vt::lu_solve(vt::toeplitz(r, c), b)),
                  kBandTol);
        ++solved;
    }
    EXPECT_GT(solved, 50);
}

INSTANTIATE_TEST_SUITE_P(Dgetep, ZeroDiagonalBands,
                         ::testing::Values(20, 30, 40, 50, 60),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                             return "n" + std::to_string(i.param);
                         });

// ---------------------------------------------------------------------------
// Random systems with singular leading blocks against dense LU.

struct RandomCase {
    std::string name;
    std::size_t n;
    std::uint64_t seed;
    double diag;
    std::vector<Index> singular;
    double eta;
    Index pmax;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class BlockRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(BlockRandom, MatchesDenseLu)
{
    const RandomCase& rc = GetParam();
    const System s = build(rc.n, rc.seed, rc.diag, rc.singular, rc.eta);
    const Call o = run(s.r, s.c, s.b, rc.pmax, 1);
    ASSERT_EQ(o.info, 0) << pattern(o.sigma);
    expect_consistent(s, o);

    // job = 0 gives the same results and leaves sigma alone.
    const Call o0 = run(s.r, s.c, s.b, rc.pmax, 0);
    EXPECT_EQ(o0.info, 0);
    EXPECT_TRUE(vt::same_bits(o0.x, o.x));
    EXPECT_TRUE(vt::same_bits({o0.cond1, o0.cond2}, {o.cond1, o.cond2}));
    EXPECT_EQ(o0.nlook, o.nlook);
    EXPECT_TRUE(vt::same_bits(o0.sigma, Vec{S}));

    const double cond = dense_cond(s.r, s.c);
    if (cond < kModerate && o.cond1 < kModerate) {
        EXPECT_LT(vt::residual(s.r, s.c, o.x, s.b), kResidualTol)
            << pattern(o.sigma);
        const Vec xlu = vt::lu_solve(vt::toeplitz(s.r, s.c), s.b);
        EXPECT_LT(vt::relative_error(o.x, xlu), cond * kResidualTol);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dgetep, BlockRandom,
    ::testing::Values(
        RandomCase{"no_singular_block_p3", 60, 101, 1.0, {}, 0.0, 3},
        RandomCase{"no_singular_block_p10", 200, 102, 2.0, {}, 0.0, 10},
        RandomCase{"exact_t1_p3", 80, 103, 0.0, {1}, 0.0, 3},
        RandomCase{"exact_t1_t2_p4", 120, 104, 0.0, {1, 2}, 0.0, 4},
        RandomCase{"singular_t2_p3", 100, 105, 1.0, {2}, 0.0, 3},
        RandomCase{"singular_t2_t3_p3", 100, 106, 1.0, {2, 3}, 0.0, 3},
        RandomCase{"singular_t1_to_t4_p5", 150, 107, 0.0, {1, 2, 3, 4}, 0.0, 5},
        RandomCase{"singular_t3_to_t7_p10", 150, 108, 1.0, {3, 4, 5, 6, 7}, 0.0,
                   10},
        RandomCase{"singular_t1_to_t7_p10", 200, 109, 0.0, {1, 2, 3, 4, 5, 6, 7},
                   0.0, 10},
        RandomCase{"singular_t8_p10", 120, 110, 1.0, {8}, 0.0, 10},
        RandomCase{"singular_runs_mid_p4", 250, 111, 1.0,
                   {30, 31, 60, 61, 62, 100, 150, 151}, 0.0, 4},
        RandomCase{"singular_runs_mid_p5", 300, 112, 1.0,
                   {5, 6, 40, 41, 42, 43, 90, 200}, 0.0, 5},
        RandomCase{"nearly_singular_runs_p3", 200, 113, 1.0,
                   {2, 10, 11, 50, 80, 81}, 1e-9, 3},
        RandomCase{"nearly_singular_runs_p10", 300, 114, 1.0,
                   {4, 5, 6, 70, 71, 72, 73, 74, 75, 76}, 1e-10, 10},
        RandomCase{"run_longer_than_pmax_p3", 100, 115, 1.0, {20, 21, 22, 23},
                   1e-8, 3},
        RandomCase{"pmax_200_leading_singular", 260, 116, 0.0,
                   {1, 2, 3, 4, 5, 6, 7, 8}, 0.0, 200},
        RandomCase{"pmax_200_mid_singular", 300, 117, 1.0, {50, 51, 52, 250},
                   0.0, 200}),
    [](const ::testing::TestParamInfo<RandomCase>& i) { return i.param.name; });

// With pmax = 200 and n >= 200 the search for the starting block factors
// the leading blocks up to T_200, the last into the last slot, which ends at
// the last of the lwork reals: the entry is written, and under
// AddressSanitizer nothing beyond it is touched.
TEST(Dgetep, LastSlotEndsAtLwork)
{
    const Index pmax = 200;
    const System s = build(230, 118, 0.0, {1, 2, 3});
    const Call o = run(s.r, s.c, s.b, pmax, 1);
    ASSERT_EQ(o.info, 0);
    EXPECT_FALSE(vt::same_bits({o.work.back()}, {kSentinel}))
        << "the last slot does not reach the end of work";
    expect_consistent(s, o);
}

// ---------------------------------------------------------------------------
// With r = c the two auxiliary vectors are one and the general engine is
// the symmetric one up to rounding; only the final comparison raises the
// general cond1 to cond2.

struct SymCase {
    std::size_t n;
    std::uint64_t seed;
    double diag;
    Index pmax;
};

void PrintTo(const SymCase& c, std::ostream* os)
{
    *os << "n = " << c.n << ", pmax = " << c.pmax << ", t(1) = " << c.diag
        << ", seed " << c.seed;
}

class BlockSymmetric : public ::testing::TestWithParam<SymCase> {};

TEST_P(BlockSymmetric, AgreesWithDsytep)
{
    const SymCase& sc = GetParam();
    std::mt19937_64 rng(sc.seed);
    Vec t = vt::uniform(sc.n, -1.0, 1.0, rng);
    t[0] = sc.diag;
    const Vec b = vt::uniform(sc.n, -1.0, 1.0, rng);

    const vt::Solved sy = vt::solve_sy(t, b, sc.pmax, 1);
    const Call g = run(t, t, b, sc.pmax, 1);
    ASSERT_EQ(sy.info, 0);
    ASSERT_EQ(g.info, 0);
    EXPECT_EQ(g.nlook, sy.nlook);
    EXPECT_EQ(pattern(g.sigma), pattern(sy.sigma));
    const double cond = dense_cond(t, t);
    EXPECT_LT(vt::relative_error(g.x, sy.x), cond * kResidualTol);
    EXPECT_LT(vt::relative_error(g.sigma, sy.sigma), cond * kResidualTol);
    EXPECT_NEAR(g.cond2 / sy.cond2, 1.0, cond * kResidualTol);
    EXPECT_NEAR(g.cond1 / std::max(sy.cond1, sy.cond2), 1.0, cond * kResidualTol);
}

INSTANTIATE_TEST_SUITE_P(
    Dgetep, BlockSymmetric,
    ::testing::Values(SymCase{40, 201, 1.0, 3}, SymCase{80, 202, 0.0, 3},
                      SymCase{120, 203, 0.5, 4}, SymCase{150, 204, 0.0, 5},
                      SymCase{200, 205, 1.0, 10}, SymCase{250, 206, 0.2, 200}),
    [](const ::testing::TestParamInfo<SymCase>& i) {
        return "n" + std::to_string(i.param.n) + "_p"
               + std::to_string(i.param.pmax);
    });

} // namespace
