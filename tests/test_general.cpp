// General solver entry dgetep and its classical recursion dgetcl.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testutil.h"

using vt::kSentinel;
using vt::Vec;

namespace {

using Result = vt::Solved;

// The random systems below are well conditioned (cond_1 < 100) with at most
// 300 unknowns: vt::kResidualTol holds with room to spare.
using vt::kResidualTol;

struct Case {
    std::string name;
    Vec r, c, b;
    Index pmax;
    Index info;
    Vec x;        // expected solution; kSentinel marks an entry left untouched
    Vec sigma;    // expected sigma with job = 1; empty when sigma stays untouched
    double cond;  // expected cond1 = cond2; kSentinel when not written
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GeneralCase : public ::testing::TestWithParam<Case> {};

TEST_P(GeneralCase, OutputsAndWhatStaysUnwritten)
{
    const Case& c = GetParam();
    for (Index job : {0, 1}) {
        SCOPED_TRACE("job = " + std::to_string(job));
        const Result r = vt::solve_ge(c.r, c.c, c.b, c.pmax, job);
        EXPECT_EQ(r.info, c.info);
        EXPECT_EQ(r.nlook, 0);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.cond1, c.cond);
        EXPECT_EQ(r.cond2, c.cond);
        if (job == 0 || c.sigma.empty())
            EXPECT_EQ(r.sigma, Vec(r.sigma.size(), kSentinel));
        else
            EXPECT_EQ(r.sigma, c.sigma);
    }
}

const double S = kSentinel;

INSTANTIATE_TEST_SUITE_P(
    Dgetep, GeneralCase,
    ::testing::Values(
        Case{"pmax_zero_writes_only_nlook_and_info", {4, 1}, {4, 8}, {5, 12},
             0, 1, {S, S}, {}, S},
        Case{"pmax_negative", {4, 1}, {4, 8}, {5, 12}, -1, 1, {S, S}, {}, S},
        Case{"classical_n_zero", {}, {}, {}, 1, 1, {}, {}, S},
        Case{"classical_n_one_norm_takes_c1", {2}, {-6}, {4}, 1, 0, {2}, {2},
             3},
        Case{"classical_n_two_divisor_from_my_mz", {4, 1}, {4, 8}, {5, 12}, 1,
             0, {1, 1}, {4, 1}, 12},
        Case{"classical_zero_pivot_keeps_x1_clears_sigma", {1, 1}, {1, 1},
             {3, 5}, 1, 2, {3, S}, {0, 0}, S},
        Case{"classical_zero_diagonal_fails_whatever_c1", {0, 1}, {5, 1},
             {1, 2}, 1, 2, {S, S}, {0, 0}, S},
        Case{"classical_later_zero_pivot_keeps_leading_solution", {1, 0, 1},
             {7, 0, 1}, {1, 2, 3}, 1, 2, {1, 2, S}, {0, 0, 0}, S},
        Case{"block_n_zero", {}, {}, {}, 3, 1, {}, {}, S},
        Case{"block_n_one_norm_takes_c1", {4}, {-8}, {2}, 3, 0, {0.5}, {4},
             2},
        Case{"block_n_one_zero_diagonal", {0}, {3}, {2}, 10, 2, {S}, {0}, S}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// Random general systems that are strictly diagonally dominant (off-diagonal
// entries decaying as 2^-(i-1) under a diagonal of magnitude 2.5), so that
// T and all its leading blocks are well conditioned.
Vec decaying(std::size_t n, std::mt19937_64& rng, double diag)
{
    Vec v = vt::uniform(n, -1.0, 1.0, rng);
    double scale = 1.0;
    for (std::size_t i = 1; i < n; ++i) {
        scale *= 0.5;
        v[i] *= scale;
    }
    v[0] = diag;
    return v;
}

struct RandomCase {
    std::size_t n;
    double diag;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << "n = " << c.n; }

class GeneralRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(GeneralRandom, ClassicalMatchesDenseLu)
{
    const RandomCase& rc = GetParam();
    std::mt19937_64 rng(2000 + rc.n);
    const Vec r = decaying(rc.n, rng, rc.diag);
    Vec c = decaying(rc.n, rng, 0.0);
    c[0] = 1e3;  // not an entry of T: only the norm of the estimates sees it
    const Vec b = vt::uniform(rc.n, -1.0, 1.0, rng);
    const Vec xlu = vt::lu_solve(vt::toeplitz(r, c), b);

    for (Index job : {0, 1}) {
        SCOPED_TRACE("job = " + std::to_string(job));
        const Result res = vt::solve_ge(r, c, b, 1, job);
        ASSERT_EQ(res.info, 0);
        EXPECT_EQ(res.nlook, 0);
        EXPECT_LT(vt::residual(r, c, res.x, b), kResidualTol);
        EXPECT_LT(vt::relative_error(res.x, xlu), 1e-11);
        EXPECT_GE(res.cond1, res.cond2);
        if (job != 0) {
            double ar = 0.0, ac = 0.0, smin = res.sigma[0];
            for (std::size_t i = 0; i < rc.n; ++i) {
                ar += std::fabs(r[i]);
                ac += std::fabs(c[i]);
            }
            for (double s : res.sigma) {
                EXPECT_GT(s, 0.0);
                smin = std::min(smin, s);
            }
            EXPECT_EQ(res.sigma[0], std::fabs(r[0]));
            EXPECT_DOUBLE_EQ(res.cond1, std::max(ar, ac) / smin);
            EXPECT_DOUBLE_EQ(res.cond2, std::max(ar, ac) / res.sigma.back());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dgetcl, GeneralRandom,
                         ::testing::Values(RandomCase{2, 2.5}, RandomCase{3, -2.5},
                                           RandomCase{17, 2.5}, RandomCase{64, -2.5},
                                           RandomCase{150, 2.5}, RandomCase{300, 2.5}),
                         [](const ::testing::TestParamInfo<RandomCase>& i) {
                             return "n" + std::to_string(i.param.n)
                                    + (i.param.diag < 0 ? "_negative" : "_positive");
                         });

// With r = c the two auxiliary vectors coincide and the general recursion
// gives the symmetric one's results, up to rounding.
TEST(Dgetcl, SymmetricInputAgreesWithDsytcl)
{
    std::mt19937_64 rng(7);
    for (std::size_t n : {2u, 5u, 40u, 200u}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Vec t = decaying(n, rng, 2.5);
        const Vec b = vt::uniform(n, -1.0, 1.0, rng);
        const Result g = vt::solve_ge(t, t, b, 1, 1);

        const Result sy = vt::solve_sy(t, b, 1, 1);
        ASSERT_EQ(g.info, 0);
        ASSERT_EQ(sy.info, 0);
        EXPECT_LT(vt::relative_error(g.x, sy.x), 1e-13);
        EXPECT_LT(vt::relative_error(g.sigma, sy.sigma), 1e-13);
        EXPECT_DOUBLE_EQ(g.cond1, sy.cond1);
        EXPECT_DOUBLE_EQ(g.cond2, sy.cond2);
    }
}

// The diagonal is r(1); c(1) never enters the solution, only the norm.
TEST(Dgetcl, FirstColumnHeadOnlyChangesTheNorm)
{
    const Vec r = {3, 1, 0.5, 0.25};
    const Vec b = {1, 2, 3, 4};
    const Result lo = vt::solve_ge(r, {3, -1, 0.5, 0.125}, b, 1, 1);
    const Result hi = vt::solve_ge(r, {-50, -1, 0.5, 0.125}, b, 1, 1);
    ASSERT_EQ(lo.info, 0);
    ASSERT_EQ(hi.info, 0);
    EXPECT_EQ(lo.x, hi.x);
    EXPECT_EQ(lo.sigma, hi.sigma);
    EXPECT_DOUBLE_EQ(hi.cond1 / lo.cond1, 51.625 / 4.75);
}

} // namespace
