// Small dense kernels: the 2-by-2 solve dgesl2, the 2-by-2 singular values
// dsysv2 and dgesv2, and the dense Toeplitz block dtplz.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"

using vt::kSentinel;
using vt::Vec;

namespace {

// 8 eps of the larger singular value: each value is the magnitude of an entry
// of the matrix rotated by at most two rotations, so its error is a few
// rounding errors of the largest entry (measured up to 3.7 eps on random
// matrices of every shape and scale).
constexpr double kSvTol = 8 * std::numeric_limits<double>::epsilon();

// Equal values with equal sign bits, or both NaN.
bool same_value(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// ---------------------------------------------------------------- dgesl2

struct SolveCase {
    std::string name;
    double a11, a21, a12, a22;  // column by column
    double b1, b2;
    Index info;
    double x1, x2;  // kSentinel: left untouched
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class Dgesl2Case : public ::testing::TestWithParam<SolveCase> {};

TEST_P(Dgesl2Case, SolutionAndStatus)
{
    const SolveCase& c = GetParam();
    double x1 = kSentinel, x2 = kSentinel;
    Index info = -99;
    dgesl2(&c.a11, &c.a21, &c.a12, &c.a22, &c.b1, &c.b2, &x1, &x2, &info);
    EXPECT_EQ(info, c.info);
    EXPECT_TRUE(same_value(x1, c.x1)) << x1;
    EXPECT_TRUE(same_value(x2, c.x2)) << x2;
}

const double S = kSentinel;

INSTANTIATE_TEST_SUITE_P(
    Kernels2, Dgesl2Case,
    ::testing::Values(
        // Rows (1, 2) and (3, 4): det = -2.
        SolveCase{"rows_1_2_and_3_4", 1, 3, 2, 4, 5, 6, 0, -4, 4.5},
        // The same four numbers read as rows (1, 3) and (2, 4): the
        // arguments are columns, so the solution is (-1, 2).
        SolveCase{"arguments_are_columns", 1, 2, 3, 4, 5, 6, 0, -1, 2},
        SolveCase{"zero_determinant_leaves_x_untouched", 1, 2, 2, 4, 5, 6, 1,
                  S, S},
        // 1e-200 * 1e-200 underflows to 0: the exact test sees a zero.
        SolveCase{"underflowing_determinant_is_zero", 1e-200, 0, 0, 1e-200, 1,
                  1, 1, S, S},
        // A NaN determinant is not zero: it is divided by.
        SolveCase{"nan_determinant_is_divided_by", NAN, 0, 0, 1, 1, 1, 0, NAN,
                  NAN}),
    [](const ::testing::TestParamInfo<SolveCase>& i) { return i.param.name; });

// ---------------------------------------------------------- dsysv2, dgesv2

struct SvCase {
    std::string name;
    bool symmetric;  // dsysv2(a11, a12, a22), else dgesv2(a11, a12, a21, a22)
    double a11, a12, a21, a22;  // row by row; a21 = a12 when symmetric
    Vec exact;  // {smax, smin} when the branch involves no rounding
};

void PrintTo(const SvCase& c, std::ostream* os) { *os << c.name; }

class SingularValues : public ::testing::TestWithParam<SvCase> {};

TEST_P(SingularValues, MatchTheClosedForm)
{
    const SvCase& c = GetParam();
    double smax = kSentinel, smin = kSentinel;
    if (c.symmetric)
        dsysv2(&c.a11, &c.a12, &c.a22, &smax, &smin);
    else
        dgesv2(&c.a11, &c.a12, &c.a21, &c.a22, &smax, &smin);

    long double omax, omin;
    vt::singular_values(c.a11, c.a12, c.a21, c.a22, omax, omin);
    EXPECT_GE(smax, smin);
    EXPECT_GE(smin, 0.0);
    EXPECT_LE(std::fabs(smax - omax), kSvTol * omax) << smax;
    EXPECT_LE(std::fabs(smin - omin), kSvTol * omax) << smin;
    if (!c.exact.empty()) {
        EXPECT_EQ(smax, c.exact[0]);
        EXPECT_EQ(smin, c.exact[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels2, SingularValues,
    ::testing::Values(
        SvCase{"sym_diagonal_exchanged", true, 3, 0, 0, -5, {5, 3}},
        SvCase{"sym_equal_diagonal", true, 1, 2, 2, 1, {3, 1}},
        SvCase{"sym_exactly_singular", true, 1, 1, 1, 1, {2, 0}},
        // |2 a12| > |a22 - a11|: zeta-form of the rotation; about 3 and 1.
        SvCase{"sym_jacobi_small_zeta", true, 2, 1, 1, 2 + 1e-12, {}},
        // |2 a12| < |a22 - a11|: the 1/zeta form.
        SvCase{"sym_jacobi_large_zeta", true, 1, 1e-3, 1e-3, 5, {}},
        // |2 a12| = |a22 - a11|: not strictly greater, the 1/zeta form.
        SvCase{"sym_jacobi_boundary", true, 5, 2, 2, 1, {}},
        SvCase{"sym_negative_definite", true, -4, 1.5, 1.5, -0.5, {}},
        // Singular values about 5.4649857042190 and 0.3659661906263.
        SvCase{"gen_rows_1_2_and_3_4", false, 1, 2, 3, 4, {}},
        // tr = 0, so |sk| > |tr|; the symmetrised matrix is diagonal.
        SvCase{"gen_rotation_matrix", false, 0, 1, -1, 0, {1, 1}},
        SvCase{"gen_exactly_singular", false, 1, 2, 3, 6, {}},
        SvCase{"gen_upper_triangular", false, 2, -3, 0, 0.5, {}},
        SvCase{"gen_skew_plus_identity", false, 1, 2, -2, 1, {}}),
    [](const ::testing::TestParamInfo<SvCase>& i) { return i.param.name; });

TEST(Kernels2, Dgesv2ValuesOfTheWorkedExample)
{
    const double a11 = 1, a12 = 2, a21 = 3, a22 = 4;
    double smax = 0, smin = 0;
    dgesv2(&a11, &a12, &a21, &a22, &smax, &smin);
    EXPECT_NEAR(smax, 5.4649857042190, 1e-12);
    EXPECT_NEAR(smin, 0.3659661906263, 1e-12);
}

// A symmetric matrix takes dsysv2's path, bit for bit.
TEST(Kernels2, Dgesv2SymmetricIsDsysv2)
{
    const double a11 = 1, a12 = 2, a22 = 5;
    double gmax = 0, gmin = 0, smax = 1, smin = 1;
    dgesv2(&a11, &a12, &a12, &a22, &gmax, &gmin);
    dsysv2(&a11, &a12, &a22, &smax, &smin);
    EXPECT_TRUE(vt::same_bits({gmax, gmin}, {smax, smin}));
}

// Random matrices of every shape: near-singular, badly scaled and nearly
// symmetric ones included; dgesv2 is also given the transpose.
TEST(Kernels2, RandomMatricesMatchTheClosedForm)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1, 1), expo(-6, 6);
    for (int it = 0; it < 4000; ++it) {
        double a = u(rng), b = u(rng), c = u(rng), d = u(rng);
        switch (it % 4) {
        case 1: d = b * c / a * (1 + 1e-12 * u(rng)); break;  // near singular
        case 2:
            a *= std::pow(10.0, expo(rng));
            d *= std::pow(10.0, expo(rng));
            break;
        case 3: b = c + 1e-9 * u(rng); break;  // nearly symmetric
        default: break;
        }
        SCOPED_TRACE(::testing::Message() << "a = [[" << a << ", " << b
                                          << "], [" << c << ", " << d << "]]");
        long double omax, omin;
        double smax, smin;

        vt::singular_values(a, b, c, d, omax, omin);
        dgesv2(&a, &b, &c, &d, &smax, &smin);
        EXPECT_LE(std::fabs(smax - omax), kSvTol * omax);
        EXPECT_LE(std::fabs(smin - omin), kSvTol * omax);
        dgesv2(&a, &c, &b, &d, &smax, &smin);
        EXPECT_LE(std::fabs(smax - omax), kSvTol * omax);
        EXPECT_LE(std::fabs(smin - omin), kSvTol * omax);

        vt::singular_values(a, b, b, d, omax, omin);
        dsysv2(&a, &b, &d, &smax, &smin);
        EXPECT_LE(std::fabs(smax - omax), kSvTol * omax);
        EXPECT_LE(std::fabs(smin - omin), kSvTol * omax);
    }
}

TEST(Kernels2, NanGivesNanSingularValues)
{
    const double nan = NAN, one = 1, two = 2;
    double smax = 0, smin = 0;
    dsysv2(&nan, &one, &two, &smax, &smin);
    EXPECT_TRUE(std::isnan(smax) && std::isnan(smin));
    smax = smin = 0;
    dgesv2(&one, &nan, &two, &one, &smax, &smin);
    EXPECT_TRUE(std::isnan(smax) && std::isnan(smin));
}

// ----------------------------------------------------------------- dtplz

// Runs dtplz on inputs of exactly k entries and an output with two spare
// sentinel entries after the k*k block.
Vec run_dtplz(Index k, const Vec& r, const Vec& c)
{
    Vec T(static_cast<std::size_t>(k > 0 ? k * k : 0) + 2, kSentinel);
    dtplz(&k, r.data(), c.data(), T.data());
    return T;
}

TEST(Kernels2, DtplzWorkedExampleNeverReadsC1)
{
    const Vec expect = {1, 4, 5, 2, 1, 4, 3, 2, 1, S, S};
    EXPECT_EQ(run_dtplz(3, {1, 2, 3}, {9, 4, 5}), expect);
    EXPECT_EQ(run_dtplz(3, {1, 2, 3}, {NAN, 4, 5}), expect);
}

TEST(Kernels2, DtplzOrderOneWritesOneEntry)
{
    EXPECT_EQ(run_dtplz(1, {6}, {NAN}), (Vec{6, S, S}));
}

TEST(Kernels2, DtplzEmptyOrderWritesNothing)
{
    for (Index k : {0, -1}) {
        const Vec none;
        EXPECT_EQ(run_dtplz(k, none, none), (Vec{S, S})) << "k = " << k;
    }
}

TEST(Kernels2, DtplzMatchesTheDenseToeplitz)
{
    std::mt19937_64 rng(3);
    for (Index k : {2, 7, 20}) {
        const Vec r = vt::uniform(static_cast<std::size_t>(k), -1, 1, rng);
        Vec c = vt::uniform(static_cast<std::size_t>(k), -1, 1, rng);
        c[0] = NAN;
        Vec expect = vt::toeplitz(r, c);
        expect.push_back(S);
        expect.push_back(S);
        EXPECT_EQ(run_dtplz(k, r, c), expect) << "k = " << k;
        // The symmetric solver's call: one vector as both row and column.
        Vec sym = vt::toeplitz(r, r);
        sym.push_back(S);
        sym.push_back(S);
        EXPECT_EQ(run_dtplz(k, r, r), sym) << "k = " << k;
    }
}

} // namespace
