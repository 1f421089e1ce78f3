// Symmetric solver entry dsytep and its classical recursion dsytcl.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testutil.h"

using vt::kSentinel;
using vt::Vec;

namespace {

using Result = vt::Solved;

// The systems below are well conditioned (cond_1 < 100) with at most 300
// unknowns: vt::kResidualTol holds with room to spare.
using vt::kResidualTol;

struct Case {
    std::string name;
    Vec t, b;
    Index pmax;
    Index info;
    Vec x;      // expected solution; kSentinel marks an entry left untouched
    Vec sigma;  // expected sigma with job = 1; empty when sigma stays untouched
    double cond;  // expected cond1 = cond2; kSentinel when not written
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SymmetricCase : public ::testing::TestWithParam<Case> {};

TEST_P(SymmetricCase, OutputsAndWhatStaysUnwritten)
{
    const Case& c = GetParam();
    for (Index job : {0, 1}) {
        SCOPED_TRACE("job = " + std::to_string(job));
        const Result r = vt::solve_sy(c.t, c.b, c.pmax, job);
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
    Dsytep, SymmetricCase,
    ::testing::Values(
        Case{"pmax_zero_writes_only_nlook_and_info", {2, 1}, {3, 3}, 0, 1,
             {S, S}, {}, S},
        Case{"pmax_negative", {2, 1}, {3, 3}, -3, 1, {S, S}, {}, S},
        Case{"classical_n_zero", {}, {}, 1, 1, {}, {}, S},
        Case{"classical_n_one", {4}, {2}, 1, 0, {0.5}, {4}, 1},
        Case{"classical_n_two", {2, 1}, {3, 3}, 1, 0, {1, 1}, {2, 1.5}, 2},
        Case{"classical_zero_pivot_keeps_x1_clears_sigma", {1, 1}, {3, 5}, 1,
             2, {3, S}, {0, 0}, S},
        Case{"classical_zero_diagonal_fails_at_once", {0, 1}, {1, 2}, 1, 2,
             {S, S}, {0, 0}, S},
        Case{"classical_later_zero_pivot_keeps_leading_solution", {1, 0, 1},
             {1, 2, 3}, 1, 2, {1, 2, S}, {0, 0, 0}, S},
        Case{"block_n_zero", {}, {}, 3, 1, {}, {}, S},
        Case{"block_n_one", {4}, {2}, 3, 0, {0.5}, {4}, 1},
        Case{"block_n_one_zero_diagonal", {0}, {2}, 10, 2, {S}, {0}, S},
        Case{"block_n_one_negative_diagonal", {-4}, {2}, 200, 0, {-0.5}, {4},
             1}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

} // namespace

namespace {

// Random symmetric systems that are strictly diagonally dominant (|t(i)|
// decays as 2^-(i-1) under a diagonal of 2.5 and a random sign), so that T
// and every leading block are well conditioned.
Vec dominant_t(std::size_t n, std::mt19937_64& rng, double diag)
{
    Vec t = vt::uniform(n, -1.0, 1.0, rng);
    double scale = 1.0;
    for (std::size_t i = 1; i < n; ++i) {
        scale *= 0.5;
        t[i] *= scale;
    }
    t[0] = diag;
    return t;
}

struct RandomCase {
    std::size_t n;
    double diag;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << "n = " << c.n; }

class SymmetricRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(SymmetricRandom, ClassicalMatchesDenseLu)
{
    const RandomCase& rc = GetParam();
    std::mt19937_64 rng(1000 + rc.n);
    const Vec t = dominant_t(rc.n, rng, rc.diag);
    const Vec b = vt::uniform(rc.n, -1.0, 1.0, rng);
    const Vec xlu = vt::lu_solve(vt::toeplitz(t, t), b);

    for (Index job : {0, 1}) {
        SCOPED_TRACE("job = " + std::to_string(job));
        const Result r = vt::solve_sy(t, b, 1, job);
        ASSERT_EQ(r.info, 0);
        EXPECT_EQ(r.nlook, 0);
        EXPECT_LT(vt::residual(t, t, r.x, b), kResidualTol);
        EXPECT_LT(vt::relative_error(r.x, xlu), 1e-11);
        EXPECT_GE(r.cond1, r.cond2);
        EXPECT_GE(r.cond2, 1.0);
        if (job != 0) {
            // The condition estimates are the norm over the smallest and
            // over the last per-position estimate.
            double a = 0.0, smin = r.sigma[0];
            for (double v : t)
                a += std::fabs(v);
            for (double s : r.sigma) {
                EXPECT_GT(s, 0.0);
                smin = std::min(smin, s);
            }
            EXPECT_EQ(r.sigma[0], std::fabs(t[0]));
            EXPECT_DOUBLE_EQ(r.cond1, a / smin);
            EXPECT_DOUBLE_EQ(r.cond2, a / r.sigma.back());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dsytcl, SymmetricRandom,
                         ::testing::Values(RandomCase{2, 2.5}, RandomCase{3, -2.5},
                                           RandomCase{17, 2.5}, RandomCase{64, -2.5},
                                           RandomCase{150, 2.5}, RandomCase{300, 2.5}),
                         [](const ::testing::TestParamInfo<RandomCase>& i) {
                             return "n" + std::to_string(i.param.n)
                                    + (i.param.diag < 0 ? "_negative" : "_positive");
                         });

// A NaN is never mistaken for zero: it passes the pivot tests and reaches x.
TEST(Dsytcl, NanPropagates)
{
    const Vec t = {2, NAN, 0.25};
    const Vec b = {1, 1, 1};
    const Result r = vt::solve_sy(t, b, 1, 1);
    EXPECT_EQ(r.info, 0);
    EXPECT_TRUE(std::isnan(r.x[2]));
    EXPECT_TRUE(std::isnan(r.cond1) || std::isnan(r.cond2));
}

} // namespace
