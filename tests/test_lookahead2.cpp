// The 2-by-2 look-ahead engines dsyte2 and dgete2, called directly with
// scratch of exactly the sizes they are given and through dsytep and dgetep
// with pmax = 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// 1e-14 relative: the worked examples are derived in exact arithmetic and all
// their steps are exact in floating point except the 2-by-2 singular values,
// which are off by a few eps of the larger singular value.
constexpr double kExampleTol = 1e-14;

// The random systems have n <= 200 and both cond(T) and the solver's cond1
// below vt::kModerate (checked per case), so vt::kResidualTol holds.
using vt::kResidualTol;

// The norms are sums of n terms, formed here in another order than the
// BLAS forms them: they agree to n eps.
constexpr double kEps = std::numeric_limits<double>::epsilon();

// The classical engine counts as failed with info = 2 or a residual a
// thousand times the tolerance.
constexpr double kClassicalFails = 1e3 * kResidualTol;

const double S = kSentinel;
const double Inf = INFINITY;

using Out = vt::Solved;

bool same(const Out& a, const Out& b)
{
    return vt::same_bits(a.x, b.x) && vt::same_bits(a.sigma, b.sigma)
           && vt::same_bits({a.cond1, a.cond2}, {b.cond1, b.cond2})
           && a.nlook == b.nlook && a.info == b.info;
}

// Outputs of exactly n entries filled with the sentinel; sigma has n entries
// when job != 0 and one otherwise, as the gateway passes it.
Out outputs(std::size_t n, Index job)
{
    Out o;
    o.x.assign(n, kSentinel);
    o.sigma.assign(job != 0 ? n : 1, kSentinel);
    return o;
}

Out run_dsyte2(const Vec& t, const Vec& b, Index job)
{
    const Index n = order(t);
    Vec ynew(2 * t.size(), kSentinel), y(2 * t.size(), kSentinel);
    Out o = outputs(t.size(), job);
    dsyte2(&n, t.data(), b.data(), &job, ynew.data(), y.data(), o.x.data(),
           &o.cond1, &o.cond2, &o.nlook, o.sigma.data(), &o.info);
    return o;
}

Out run_dgete2(const Vec& r, const Vec& c, const Vec& b, Index job)
{
    const Index n = order(r);
    Vec ynew(4 * r.size(), kSentinel), y(2 * r.size(), kSentinel),
        z(2 * r.size(), kSentinel);
    Out o = outputs(r.size(), job);
    dgete2(&n, r.data(), c.data(), b.data(), &job, ynew.data(), y.data(),
           z.data(), o.x.data(), &o.cond1, &o.cond2, &o.nlook, o.sigma.data(),
           &o.info);
    return o;
}

// The smaller singular value of [[a, b], [c, d]].
double smallest_sv(double a, double b, double c, double d)
{
    long double smax, smin;
    vt::singular_values(a, b, c, d, smax, smin);
    return static_cast<double>(smin);
}

// --------------------------------------------------------- worked examples

struct Example {
    std::string name;
    Vec r, c, b;  // symmetric examples have r = c = t
    Index info, nlook;
    Vec x;        // kSentinel: left untouched
    Vec sigma;    // with job != 0
    double cond;  // cond1 = cond2; kSentinel: not written
};

void PrintTo(const Example& c, std::ostream* os) { *os << c.name; }

void check_example(const Example& e, const Out& o, Index job)
{
    EXPECT_EQ(o.info, e.info);
    EXPECT_EQ(o.nlook, e.nlook);
    vt::expect_close(o.x, e.x, kExampleTol, "x");
    vt::expect_close({o.cond1, o.cond2}, {e.cond, e.cond}, kExampleTol, "cond");
    if (job == 0)
        EXPECT_TRUE(vt::same_bits(o.sigma, {kSentinel})) << "sigma was written";
    else
        vt::expect_close(o.sigma, e.sigma, kExampleTol, "sigma");
}

class SymmetricExample : public ::testing::TestWithParam<Example> {};

TEST_P(SymmetricExample, EngineAndEntryGiveTheWorkedResult)
{
    const Example& e = GetParam();
    for (Index job : {0, 1}) {
        SCOPED_TRACE("job = " + std::to_string(job));
        const Out direct = run_dsyte2(e.r, e.b, job);
        check_example(e, direct, job);
        EXPECT_TRUE(same(direct, vt::solve_sy(e.r, e.b, 2, job)))
            << "dsytep with pmax = 2 differs from dsyte2";
    }
}

const double e3sym = smallest_sv(0, 0.5, 0.5, 0.75);     // 0.25
const double e3gen = smallest_sv(0, 0.5, 0.75, 0.875);   // about 0.3079
const double e3low = smallest_sv(0, 0.125, 0.125, 0.234375);  // about 0.054

INSTANTIATE_TEST_SUITE_P(
    Dsyte2, SymmetricExample,
    ::testing::Values(
        Example{"n0_writes_only_nlook_and_info", {}, {}, {}, 1, 0, {}, {}, S},
        Example{"n1_starting_block_of_size_1", {4}, {4}, {2}, 0, 0, {0.5}, {4},
                1},
        Example{"n1_zero_diagonal_fails", {0}, {0}, {2}, 2, 0, {S}, {0}, S},
        Example{"n2_size_1_start_then_1by1_step_as_classical", {2, 1}, {2, 1},
                {3, 3}, 0, 0, {1, 1}, {2, 1.5}, 2},
        Example{"n2_zero_diagonal_starting_block_of_size_2", {0, 1}, {0, 1},
                {1, 2}, 0, 1, {2, 1}, {-0.0, 1}, 1},
        Example{"n2_tie_gives_starting_block_of_size_2", {2, 0}, {2, 0},
                {2, 4}, 0, 1, {1, 2}, {-2, 2}, 1},
        // delta = 0 after the first unknown; M = [[0, 0.5], [0.5, 0.75]].
        Example{"n3_zero_pivot_passed_by_a_2by2_step", {1, 1, 0.5},
                {1, 1, 0.5}, {2.5, 3, 2.5}, 0, 1, {1, 1, 1},
                {1, -0.0, e3sym}, 2.5 / e3sym},
        // M = [[0, 0.125], [0.125, 0.234375]]: e(2) < 0.1 too, but no worse
        // than e(1) = 0, so the 2-by-2 step is taken.
        Example{"n3_both_below_threshold_2by2_no_worse", {1, 1, 0.875},
                {1, 1, 0.875}, {2.875, 3, 2.875}, 0, 1, {1, 1, 1},
                {1, -0.0, e3low}, 2.875 / e3low},
        Example{"n2_forced_last_step_on_zero_pivot_is_not_finite", {1, 1},
                {1, 1}, {1, 2}, 0, 0, {-Inf, Inf}, {1, 0}, Inf},
        Example{"t1_t2_zero_fails_at_start_clearing_all_sigma", {0, 0, 1},
                {0, 0, 1}, {1, 1, 1}, 2, 0, {S, S, S}, {0, 0, 0}, S},
        // 1e-200 squared underflows: s2 > 0 but the determinant is 0.
        Example{"starting_block_determinant_underflows", {1e-200, 0},
                {1e-200, 0}, {1, 1}, 2, 0, {S, S}, {0, 0}, S},
        // T_3 = ones: delta = 0 and M = 0, both estimates zero.
        Example{"singular_M_fails_clearing_sigma_from_k_plus_1", {1, 1, 1},
                {1, 1, 1}, {2, 5, 7}, 2, 0, {2, S, S}, {1, 0, 0}, S},
        Example{"singular_M_after_a_2by2_start_keeps_nlook", {0, 1, 0, 1},
                {0, 1, 0, 1}, {1, 2, 3, 4}, 2, 1, {2, 1, S, S},
                {-0.0, 1, 0, 0}, S},
        // The n = 3 example scaled by 1e-200: e(2) passes the threshold but
        // det M = -M(1,2)^2 underflows to zero.
        Example{"2by2_step_determinant_underflows", {1e-200, 1e-200, 5e-201},
                {1e-200, 1e-200, 5e-201}, {1e-200, 1, 1}, 2, 0, {1, S, S},
                {1e-200, 0, 0}, S}),
    [](const ::testing::TestParamInfo<Example>& i) { return i.param.name; });

class GeneralExample : public ::testing::TestWithParam<Example> {};

TEST_P(GeneralExample, EngineAndEntryGiveTheWorkedResult)
{
    const Example& e = GetParam();
    for (Index job : {0, 1}) {
        SCOPED_TRACE("job = " + std::to_string(job));
        const Out direct = run_dgete2(e.r, e.c, e.b, job);
        check_example(e, direct, job);
        EXPECT_TRUE(same(direct, vt::solve_ge(e.r, e.c, e.b, 2, job)))
            << "dgetep with pmax = 2 differs from dgete2";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dgete2, GeneralExample,
    ::testing::Values(
        Example{"n0_writes_only_nlook_and_info", {}, {}, {}, 1, 0, {}, {}, S},
        Example{"n1_norm_takes_c1", {2}, {-6}, {4}, 0, 0, {2}, {2}, 3},
        Example{"n1_zero_diagonal_fails", {0}, {5}, {1}, 2, 0, {S}, {0}, S},
        Example{"n2_size_1_start_then_1by1_step_as_classical", {4, 1}, {4, 8},
                {5, 12}, 0, 0, {1, 1}, {4, 1}, 12},
        Example{"n2_zero_diagonal_starting_block_of_size_2", {0, 1}, {0, 2},
                {1, 1}, 0, 1, {0.5, 1}, {-0.0, 1}, 2},
        Example{"n2_tie_gives_starting_block_of_size_2", {2, 0}, {5, 0},
                {2, 4}, 0, 1, {1, 2}, {-2, 2}, 2.5},
        // delta = 0 after the first unknown; M = [[0, 0.5], [0.75, 0.875]].
        Example{"n3_zero_pivot_passed_by_a_2by2_step", {1, 1, 0.5},
                {1, 1, 0.25}, {2.5, 3, 2.25}, 0, 1, {1, 1, 1},
                {1, -0.0, e3gen}, 2.5 / e3gen},
        Example{"n3_both_below_threshold_2by2_no_worse", {1, 1, 0.875},
                {1, 1, 0.875}, {2.875, 3, 2.875}, 0, 1, {1, 1, 1},
                {1, -0.0, e3low}, 2.875 / e3low},
        Example{"n2_forced_last_step_on_zero_pivot_is_not_finite", {1, 1},
                {1, 1}, {1, 2}, 0, 0, {-Inf, Inf}, {1, 0}, Inf},
        Example{"zero_T2_fails_at_start_clearing_all_sigma", {0, 0, 1},
                {7, 0, 1}, {1, 1, 1}, 2, 0, {S, S, S}, {0, 0, 0}, S},
        // r(1) = r(2) = 0 with c(2) != 0: T_2 has rank 1, s2 = 0.
        Example{"one_sided_singular_T2_fails_at_start", {0, 0, 1}, {7, 3, 1},
                {1, 1, 1}, 2, 0, {S, S, S}, {0, 0, 0}, S},
        Example{"starting_block_determinant_underflows", {1e-200, 0},
                {1e-200, 0}, {1, 1}, 2, 0, {S, S}, {0, 0}, S},
        // T_3 = [[1, 2, 4], [0.5, 1, 2], [0.25, 0.5, 1]] has rank 1: delta = 0
        // and M = 0.
        Example{"singular_M_fails_clearing_sigma_from_k_plus_1", {1, 2, 4},
                {1, 0.5, 0.25}, {2, 5, 7}, 2, 0, {2, S, S}, {1, 0, 0}, S},
        Example{"singular_M_after_a_2by2_start_keeps_nlook", {0, 1, 0, 1},
                {9, 1, 0, 1}, {1, 2, 3, 4}, 2, 1, {2, 1, S, S},
                {-0.0, 1, 0, 0}, S},
        Example{"2by2_step_determinant_underflows", {1e-200, 1e-200, 5e-201},
                {1e-200, 1e-200, 5e-201}, {1e-200, 1, 1}, 2, 0, {1, S, S},
                {1e-200, 0, 0}, S}),
    [](const ::testing::TestParamInfo<Example>& i) { return i.param.name; });

// A negative order fails like n = 0 and writes nothing but nlook and info.
TEST(LookAhead2, NegativeOrderWritesOnlyNlookAndInfo)
{
    const Index n = -3, job = 1;
    Vec one = {kSentinel}, x = one, sigma = one, scratch(4, kSentinel);
    double cond1 = kSentinel, cond2 = kSentinel;
    Index nlook = -99, info = -99;
    dsyte2(&n, one.data(), one.data(), &job, scratch.data(), scratch.data(),
           x.data(), &cond1, &cond2, &nlook, sigma.data(), &info);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(nlook, 0);
    nlook = info = -99;
    dgete2(&n, one.data(), one.data(), one.data(), &job, scratch.data(),
           scratch.data(), scratch.data(), x.data(), &cond1, &cond2, &nlook,
           sigma.data(), &info);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(nlook, 0);
    EXPECT_TRUE(vt::same_bits(x, one) && vt::same_bits(sigma, one)
                && vt::same_bits(scratch, Vec(4, kSentinel)));
    EXPECT_TRUE(vt::same_bits({cond1, cond2}, {kSentinel, kSentinel}));
}

// A NaN is never taken for zero: it passes every test and reaches x.
TEST(LookAhead2, NanPropagates)
{
    const Vec t = {2, NAN, 0.25}, b = {1, 1, 1};
    for (const Out& o : {vt::solve_sy(t, b, 2, 1), vt::solve_ge(t, t, b, 2, 1)}) {
        EXPECT_EQ(o.info, 0);
        for (double v : o.x)
            EXPECT_TRUE(std::isnan(v));
        EXPECT_TRUE(std::isnan(o.cond2));
    }
}

// ---------------------------------------------------------- random systems

// v(1) = head1, v(2) = head2 and v(i), i >= 3, uniform in
// (-amp, amp) * 2^-(i-3).
Vec defining(std::size_t n, double head1, double head2, double amp,
             std::mt19937_64& rng)
{
    Vec v = vt::uniform(n, -1.0, 1.0, rng);
    double scale = amp;
    for (std::size_t i = 2; i < n; ++i) {
        v[i] = amp == 0.0 ? 0.0 : v[i] * scale;
        scale *= 0.5;
    }
    v[0] = head1;
    if (n > 1)
        v[1] = head2;
    return v;
}

// Checks shared by both engines on a solved random system: the residual, the
// forward error against LU, and sigma against nlook, cond1 and cond2.
void check_solution(const Vec& r, const Vec& c, const Vec& b, const Out& o,
                    const Out& o0, double condT, double norm)
{
    ASSERT_EQ(o.info, 0);
    ASSERT_LT(o.cond1, kModerate) << "case is not moderately conditioned";
    EXPECT_GE(o.nlook, 1);
    EXPECT_LT(vt::residual(r, c, o.x, b), kResidualTol);
    const Vec xlu = vt::lu_solve(vt::toeplitz(r, c), b);
    EXPECT_LT(vt::relative_error(o.x, xlu), condT * kResidualTol);
    EXPECT_GE(o.cond1, o.cond2);

    // job changes nothing but sigma.
    EXPECT_TRUE(vt::same_bits(o.x, o0.x));
    EXPECT_TRUE(vt::same_bits({o.cond1, o.cond2}, {o0.cond1, o0.cond2}));
    EXPECT_EQ(o.nlook, o0.nlook);

    // One inner position, with its sign bit set, per 2-by-2 step; the step
    // ends hold the estimates that cond1 and cond2 are formed from.
    Index inner = 0;
    double smin = INFINITY;
    for (double s : o.sigma) {
        if (std::signbit(s))
            ++inner;
        else
            smin = std::min(smin, s);
    }
    EXPECT_EQ(inner, o.nlook);
    EXPECT_GT(o.sigma.back(), 0.0);
    const double sumtol = static_cast<double>(o.x.size()) * kEps;
    EXPECT_NEAR(o.cond1, norm / smin, sumtol * o.cond1);
    EXPECT_NEAR(o.cond2, norm / o.sigma.back(), sumtol * o.cond2);
}

struct SymRandom {
    std::string name;
    std::size_t n;
    double t1, t2, amp;  // t = (t1, t2, random tail of size amp)
    unsigned seed;
};

void PrintTo(const SymRandom& c, std::ostream* os) { *os << c.name << ", n = " << c.n; }

class SymmetricRandom : public ::testing::TestWithParam<SymRandom> {
protected:
    void SetUp() override
    {
        const SymRandom& p = GetParam();
        std::mt19937_64 rng(p.seed);
        t = defining(p.n, p.t1, p.t2, p.amp, rng);
        b = vt::uniform(p.n, -1.0, 1.0, rng);
        condT = dense_cond(t, t);
        ASSERT_LT(condT, kModerate) << "case is not moderately conditioned";
    }
    Vec t, b;
    double condT = 0;
};

TEST_P(SymmetricRandom, SolvesWhereTheClassicalEngineFails)
{
    const Out classical = vt::solve_sy(t, b, 1, 0);
    EXPECT_TRUE(classical.info == 2
                || vt::residual(t, t, classical.x, b) > kClassicalFails)
        << "the classical engine copes with this case";

    const Out o0 = vt::solve_sy(t, b, 2, 0), o = vt::solve_sy(t, b, 2, 1);
    EXPECT_TRUE(same(o, run_dsyte2(t, b, 1)));
    check_solution(t, t, b, o, o0, condT, asum(t));
}

// With r = c = t the general engine computes the same quantities, some of
// them by other formulas (M(2,1), the singular values of M), so it agrees to
// rounding and takes the same steps.
TEST_P(SymmetricRandom, GeneralEngineAgreesOnSymmetricInput)
{
    const Out s = vt::solve_sy(t, b, 2, 1), g = vt::solve_ge(t, t, b, 2, 1);
    ASSERT_EQ(s.info, 0);
    ASSERT_EQ(g.info, 0);
    EXPECT_EQ(g.nlook, s.nlook);
    EXPECT_LT(vt::relative_error(g.x, s.x), condT * kResidualTol);
    EXPECT_LT(vt::relative_error(g.sigma, s.sigma), condT * kResidualTol);
    EXPECT_LT(std::fabs(g.cond1 - s.cond1), condT * kResidualTol * s.cond1);
    EXPECT_LT(std::fabs(g.cond2 - s.cond2), condT * kResidualTol * s.cond2);
    for (std::size_t i = 0; i < s.sigma.size(); ++i)
        EXPECT_EQ(std::signbit(g.sigma[i]), std::signbit(s.sigma[i])) << i;
}

std::string sym_name(const ::testing::TestParamInfo<SymRandom>& i)
{
    return i.param.name + "_n" + std::to_string(i.param.n);
}

INSTANTIATE_TEST_SUITE_P(
    Dsyte2, SymmetricRandom,
    ::testing::Values(
        SymRandom{"zero_diagonal_T1_singular", 8, 0, 1, 0.4, 11},
        SymRandom{"zero_diagonal_T1_singular", 40, 0, 1, 0.4, 12},
        SymRandom{"zero_diagonal_T1_singular", 200, 0, 1, 0.4, 13},
        SymRandom{"t1_equals_t2_T2_singular", 5, 1, 1, 0.4, 21},
        SymRandom{"t1_equals_t2_T2_singular", 40, 1, 1, 0.4, 22},
        SymRandom{"t1_equals_t2_T2_singular", 101, 1, 1, 0.4, 23},
        SymRandom{"t2_near_t1_T2_nearly_singular", 16, 1, 1 + 1e-9, 0.4, 31},
        SymRandom{"t2_near_t1_T2_nearly_singular", 101, 1, 1 + 1e-9, 0.4, 32},
        SymRandom{"tiny_diagonal_T1_nearly_singular", 5, 1e-9, 1, 0.4, 41},
        SymRandom{"tiny_diagonal_T1_nearly_singular", 40, 1e-9, 1, 0.4, 42},
        // T = S + S^T: every odd leading block is singular, so the steps
        // are 2-by-2 throughout, each formed from the previous M.
        SymRandom{"shift_odd_blocks_singular", 10, 0, 1, 0, 51},
        SymRandom{"shift_odd_blocks_singular", 50, 0, 1, 0, 52},
        // t = (-1, 1, 0, ...): T_2, T_5, T_8, ... are singular, so 1-by-1
        // and 2-by-2 steps alternate.
        SymRandom{"tridiagonal_every_third_block_singular", 16, -1, 1, 0, 61},
        SymRandom{"tridiagonal_every_third_block_singular", 100, -1, 1, 0, 62},
        SymRandom{"tridiagonal_plus_tiny_tail", 40, -1, 1, 1e-8, 71},
        SymRandom{"tridiagonal_plus_tiny_tail", 100, -1, 1, 1e-8, 72}),
    sym_name);

struct GenRandom {
    std::string name;
    std::size_t n;
    double r1, r2, c2, amp;  // r = (r1, r2, tail), c = (c1, c2, tail)
    unsigned seed;
};

void PrintTo(const GenRandom& c, std::ostream* os) { *os << c.name << ", n = " << c.n; }

class GeneralRandom : public ::testing::TestWithParam<GenRandom> {};

TEST_P(GeneralRandom, SolvesWhereTheClassicalEngineFails)
{
    const GenRandom& p = GetParam();
    std::mt19937_64 rng(p.seed);
    const Vec r = defining(p.n, p.r1, p.r2, p.amp, rng);
    Vec c = defining(p.n, 0.0, p.c2, p.amp, rng);
    c[0] = 3.0;  // not an entry of T: only the norm sees it
    const Vec b = vt::uniform(p.n, -1.0, 1.0, rng);
    const double condT = dense_cond(r, c);
    ASSERT_LT(condT, kModerate) << "case is not moderately conditioned: " << condT;

    const Out classical = vt::solve_ge(r, c, b, 1, 0);
    EXPECT_TRUE(classical.info == 2
                || vt::residual(r, c, classical.x, b) > kClassicalFails)
        << "the classical engine copes with this case";

    const Out o0 = vt::solve_ge(r, c, b, 2, 0), o = vt::solve_ge(r, c, b, 2, 1);
    EXPECT_TRUE(same(o, run_dgete2(r, c, b, 1)));
    check_solution(r, c, b, o, o0, condT, std::max(asum(r), asum(c)));

    // c(1) changes nothing but the norm.
    c[0] = -1e3;
    const Out o2 = vt::solve_ge(r, c, b, 2, 1);
    EXPECT_TRUE(vt::same_bits(o2.x, o.x));
    EXPECT_TRUE(vt::same_bits(o2.sigma, o.sigma));
    EXPECT_EQ(o2.nlook, o.nlook);
    EXPECT_NEAR(o2.cond2, std::max(asum(r), asum(c)) / o.sigma.back(),
                static_cast<double>(p.n) * kEps * o2.cond2);
}

std::string gen_name(const ::testing::TestParamInfo<GenRandom>& i)
{
    return i.param.name + "_n" + std::to_string(i.param.n);
}

INSTANTIATE_TEST_SUITE_P(
    Dgete2, GeneralRandom,
    ::testing::Values(
        GenRandom{"zero_diagonal_T1_singular", 4, 0, 1, 1, 0.4, 111},
        GenRandom{"zero_diagonal_T1_singular", 16, 0, 1, 1, 0.4, 112},
        GenRandom{"zero_diagonal_T1_singular", 100, 0, 1, 1, 0.4, 113},
        GenRandom{"zero_diagonal_skewed_T1_singular", 10, 0, 1, 0.8, 0.4, 121},
        GenRandom{"zero_diagonal_skewed_T1_singular", 24, 0, 1, 0.8, 0.4, 122},
        GenRandom{"r2_c2_equal_r1_T2_singular", 5, 1, 1, 1, 0.4, 131},
        GenRandom{"r2_c2_equal_r1_T2_singular", 16, 1, 1, 1, 0.4, 132},
        GenRandom{"r2_c2_equal_r1_T2_singular", 100, 1, 1, 1, 0.4, 133},
        GenRandom{"T2_nearly_singular", 10, 1, 1, 1 + 1e-9, 0.4, 141},
        GenRandom{"T2_nearly_singular", 40, 1, 1, 1 + 1e-9, 0.4, 142},
        GenRandom{"tiny_diagonal_T1_nearly_singular", 5, 1e-9, 1, 0.8, 0.4, 151},
        GenRandom{"tiny_diagonal_T1_nearly_singular", 16, 1e-9, 1, 0.8, 0.4, 152},
        GenRandom{"tiny_diagonal_T1_nearly_singular", 100, 1e-9, 1, 0.8, 0.4, 153},
        // Skew-symmetric tridiagonal: every odd leading block is singular.
        GenRandom{"skew_odd_blocks_singular", 10, 0, 1, -1, 0, 161},
        GenRandom{"skew_odd_blocks_singular", 50, 0, 1, -1, 0, 162}),
    gen_name);

} // namespace
