// Dense kernels: LU factorisation dgefa, solve dgesl and the factorisation
// with smallest-singular-value estimate dgesm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"

extern "C" void dgetrf_(const Index* m, const Index* n, double* a,
                        const Index* lda, Index* ipiv, Index* info);

using vt::kSentinel;
using vt::Vec;
using Pivots = std::vector<Index>;

namespace {

// 1e-14 relative: the worked examples have order <= 3 and small integer
// entries, so every computed entry is a few roundings (eps = 2.2e-16) away
// from its exact value.
constexpr double kRoundTol = 1e-14;

// 1e-13 relative: the backward error of partial pivoting on the random
// matrices below (order <= 64, entries in [-1, 1], small growth) is a small
// multiple of n * eps = 1.4e-14. A forward error may be larger by the
// condition number kappa_1(A), so solutions are compared to LAPACK's
// within 2 * kBackwardTol * kappa_1(A) (both solutions carry such an error).
constexpr double kBackwardTol = 1e-13;

// 1e-12 relative: the bounds on the estimate of dgesm hold in exact
// arithmetic; the computed estimate and the LAPACK inverse it is compared to
// each carry rounding errors of order kappa_1(A) * n * eps, and the random
// matrices below are kept at kappa_1(A) < 1e3.
constexpr double kEstimateSlack = 1e-12;
constexpr double kMaxCondition = 1e3;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An n-by-n matrix stored with leading dimension lda >= n. The rows below n
// hold kSentinel, so that a read of them spoils the results and a write is
// seen; the array ends with row n of the last column, so that AddressSanitizer
// catches a read past it.
struct Stored {
    Index n, lda;
    Vec a;
};

Stored store(const Vec& a, Index n, Index lda)
{
    Stored s{n, lda, Vec(n == 0 ? 0 : static_cast<std::size_t>(lda * (n - 1) + n), kSentinel)};
    for (Index j = 0; j < n; ++j)
        for (Index i = 0; i < n; ++i)
            s.a[i + j * lda] = a[i + j * n];
    return s;
}

// The leading n-by-n part of a stored matrix, with leading dimension n.
Vec leading(const Stored& s)
{
    Vec a(static_cast<std::size_t>(s.n * s.n));
    for (Index j = 0; j < s.n; ++j)
        for (Index i = 0; i < s.n; ++i)
            a[i + j * s.n] = s.a[i + j * s.lda];
    return a;
}

// True when every row below n still holds kSentinel.
bool padding_intact(const Stored& s)
{
    for (Index j = 0; j + 1 < s.n; ++j)
        for (Index i = s.n; i < s.lda; ++i)
            if (s.a[i + j * s.lda] != kSentinel)
                return false;
    return true;
}

Vec transpose(const Vec& a, Index n)
{
    Vec t(a.size());
    for (Index j = 0; j < n; ++j)
        for (Index i = 0; i < n; ++i)
            t[j + i * n] = a[i + j * n];
    return t;
}

// P(1) L(1) ... P(n-1) L(n-1) U from the factors f (leading dimension n), in
// long double so that the product adds no error of its own to the check.
std::vector<long double> product(const Vec& f, const Pivots& ipvt, Index n)
{
    std::vector<long double> m(static_cast<std::size_t>(n * n), 0.0L);
    for (Index j = 0; j < n; ++j)
        for (Index i = 0; i <= j; ++i)
            m[i + j * n] = f[i + j * n];
    for (Index k = n - 1; k >= 1; --k) {
        // L(k): row i gains -(stored multiplier) times row k.
        for (Index i = k; i < n; ++i)
            for (Index j = 0; j < n; ++j)
                m[i + j * n] -= static_cast<long double>(f[i + (k - 1) * n])
                                * m[(k - 1) + j * n];
        // P(k): rows k and ipvt(k) exchanged.
        const Index lp = ipvt[k - 1];
        for (Index j = 0; j < n; ++j)
            std::swap(m[(k - 1) + j * n], m[(lp - 1) + j * n]);
    }
    return m;
}

// max |P L U - A| / max |A| (0 for a zero matrix reconstructed exactly).
double reconstruction_error(const Vec& a, const Vec& f, const Pivots& ipvt,
                            Index n)
{
    const std::vector<long double> m = product(f, ipvt, n);
    long double d = 0.0L, amax = 0.0L;
    for (std::size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::fabs(m[i] - a[i]));
        amax = std::max(amax, std::fabs(static_cast<long double>(a[i])));
    }
    return amax == 0.0L ? static_cast<double>(d) : static_cast<double>(d / amax);
}

// max |x - y| / max |y|; a NaN in y asks for a NaN in x.
::testing::AssertionResult close(const Vec& x, const Vec& y, double tol)
{
    if (x.size() != y.size())
        return ::testing::AssertionFailure() << "sizes differ";
    double d = 0.0, m = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(y[i]) != std::isnan(x[i]))
            return ::testing::AssertionFailure()
                   << "entry " << i + 1 << " is " << x[i] << ", expected " << y[i];
        if (std::isnan(y[i]))
            continue;
        d = std::max(d, std::fabs(x[i] - y[i]));
        m = std::max(m, std::fabs(y[i]));
    }
    if (d <= tol * m)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << "relative difference " << d / m << " > " << tol << "; got";
    for (double e : x)
        r << ' ' << e;
    return r;
}

Vec column_major(std::initializer_list<std::initializer_list<double>> rows)
{
    const std::size_t n = rows.size();
    Vec a(n * n);
    std::size_t i = 0;
    for (const auto& row : rows) {
        std::size_t j = 0;
        for (double e : row)
            a[i + j++ * n] = e;
        ++i;
    }
    return a;
}

Index order(const Vec& a)
{
    return static_cast<Index>(std::lround(std::sqrt(static_cast<double>(a.size()))));
}

struct Factored {
    Stored s;
    Pivots ipvt;
    Index info = -99;
};

Factored factor(const Vec& a, Index n, Index lda)
{
    Factored f{store(a, n, lda), Pivots(static_cast<std::size_t>(n), -99)};
    dgefa(f.s.a.data(), &f.s.lda, &f.s.n, f.ipvt.data(), &f.info);
    return f;
}

Vec solve(const Factored& f, const Vec& b, Index job)
{
    Vec x = b;
    dgesl(f.s.a.data(), &f.s.lda, &f.s.n, f.ipvt.data(), x.data(), &job);
    return x;
}

using vt::norm1;

// ||A^-1||_1 of a matrix that the case makes nonsingular.
double inverse_norm1(const Vec& a, Index n)
{
    const double v = vt::inverse_norm1(a, n);
    EXPECT_TRUE(std::isfinite(v)) << "singular matrix";
    return v;
}

const Index kLdaExtra[] = {0, 2};

// ---------------------------------------------------------------- dgefa

struct FactorCase {
    std::string name;
    Vec a;  // column-major, order n
    Pivots ipvt;
    Index info;
    Vec factors;  // column-major: U on and above the diagonal, below it the
                  // negated multipliers
};

void PrintTo(const FactorCase& c, std::ostream* os) { *os << c.name; }

class DgefaExample : public ::testing::TestWithParam<FactorCase> {};

TEST_P(DgefaExample, PivotsStatusAndFactors)
{
    const FactorCase& c = GetParam();
    const Index n = order(c.a);
    for (Index extra : kLdaExtra) {
        SCOPED_TRACE("lda = n + " + std::to_string(extra));
        const Factored f = factor(c.a, n, n + extra);
        EXPECT_EQ(f.ipvt, c.ipvt);
        EXPECT_EQ(f.info, c.info);
        EXPECT_TRUE(close(leading(f.s), c.factors, kRoundTol));
        EXPECT_TRUE(padding_intact(f.s));
        EXPECT_LE(reconstruction_error(c.a, leading(f.s), f.ipvt, n), kRoundTol);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, DgefaExample,
    ::testing::Values(
        FactorCase{"order_1_no_elimination", {-2.5}, {1}, 0, {-2.5}},
        FactorCase{"order_1_zero_entry_gives_info_1", {0.0}, {1}, 1, {0.0}},
        FactorCase{"rows_1_2_and_3_4_exchanged_at_step_1",
                   column_major({{1, 2}, {3, 4}}), {2, 2}, 0,
                   column_major({{3, 4}, {-1.0 / 3.0, 2.0 / 3.0}})},
        FactorCase{"first_column_of_zeros_left_untouched_rest_eliminated",
                   column_major({{0, 1, 3}, {0, 2, 5}, {0, 4, 6}}), {1, 3, 3}, 1,
                   column_major({{0, 1, 3}, {0, 4, 6}, {0, -0.5, 2}})},
        FactorCase{"tie_between_2_and_minus_2_takes_the_upper_row",
                   column_major({{1, 1, 0}, {2, 1, 0}, {-2, 1, 4}}), {2, 3, 3}, 0,
                   column_major({{2, 1, 0}, {-0.5, 2, 4}, {1, -0.25, -1}})},
        FactorCase{"zero_pivot_only_at_the_last_step_gives_info_n",
                   column_major({{2, 0, 2}, {0, 1, 1}, {1, 1, 2}}), {1, 2, 3}, 3,
                   column_major({{2, 0, 2}, {0, 1, 1}, {-0.5, -1, 0}})},
        FactorCase{"zero_matrix_reports_the_last_zero_pivot",
                   Vec(9, 0.0), {1, 2, 3}, 3, Vec(9, 0.0)}),
    [](const auto& info) { return info.param.name; });

TEST(Dgefa, NonPositiveOrderWritesOnlyInfo)
{
    for (Index n : {0, -1}) {
        double a = kSentinel;
        Index lda = 1, ipvt = -99, info = -99;
        dgefa(&a, &lda, &n, &ipvt, &info);
        EXPECT_EQ(a, kSentinel);
        EXPECT_EQ(ipvt, -99);
        EXPECT_EQ(info, 0);
    }
}

// ---------------------------------------------------------------- dgesl

struct SolveCase {
    std::string name;
    Vec a;      // column-major, order n
    Vec b0, x0;  // A x0 = b0 (job = 0)
    Vec b1, x1;  // A^T x1 = b1 (job != 0)
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class DgeslExample : public ::testing::TestWithParam<SolveCase> {};

TEST_P(DgeslExample, SolvesWithTheMatrixAndItsTranspose)
{
    const SolveCase& c = GetParam();
    const Index n = order(c.a);
    for (Index extra : kLdaExtra) {
        SCOPED_TRACE("lda = n + " + std::to_string(extra));
        const Factored f = factor(c.a, n, n + extra);
        const Vec factors = f.s.a;
        const Pivots ipvt = f.ipvt;
        EXPECT_TRUE(close(solve(f, c.b0, 0), c.x0, kRoundTol));
        EXPECT_TRUE(close(solve(f, c.b1, 1), c.x1, kRoundTol));
        EXPECT_TRUE(vt::same_bits(f.s.a, factors)) << "a was written";
        EXPECT_EQ(f.ipvt, ipvt) << "ipvt was written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, DgeslExample,
    ::testing::Values(
        SolveCase{"order_1_divides_by_a11", {4}, {3}, {0.75}, {3}, {0.75}},
        SolveCase{"rows_1_2_and_3_4", column_major({{1, 2}, {3, 4}}), {5, 6},
                  {-4, 4.5}, {5, 6}, {-1, 2}},
        // A (1, 2, 3) = (3, 4, 12) and A^T (1, 2, 3) = (-1, 6, 12).
        SolveCase{"two_interchanges_after_a_pivot_tie",
                  column_major({{1, 1, 0}, {2, 1, 0}, {-2, 1, 4}}), {3, 4, 12},
                  {1, 2, 3}, {-1, 6, 12}, {1, 2, 3}},
        // u(2, 2) = NaN: the last unknown is NaN and spreads to the first.
        SolveCase{"nan_in_u_propagates_to_every_unknown",
                  column_major({{2, 1}, {1, kNaN}}), {1, 1}, {kNaN, kNaN},
                  {1, 1}, {kNaN, kNaN}}),
    [](const auto& info) { return info.param.name; });

TEST(Dgesl, NonPositiveOrderWritesNothing)
{
    for (Index n : {0, -1}) {
        const double a = 1.0;
        const Index lda = 1, ipvt = 1;
        for (Index job : {0, 1}) {
            double b = kSentinel;
            dgesl(&a, &lda, &n, &ipvt, &b, &job);
            EXPECT_EQ(b, kSentinel);
        }
    }
}

// ------------------------------------------------- dgefa + dgesl, random

struct RandomCase {
    Index n, lda_extra;
};

void PrintTo(const RandomCase& c, std::ostream* os)
{
    *os << "n = " << c.n << ", lda = n + " << c.lda_extra;
}

class RandomLu : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomLu, FactorsReconstructAndSolvesAgreeWithLapack)
{
    const auto [n, extra] = GetParam();
    std::mt19937_64 rng(static_cast<std::uint64_t>(1000 * n + extra));
    const Vec a = vt::uniform(static_cast<std::size_t>(n * n), -1.0, 1.0, rng);
    const Vec b = vt::uniform(static_cast<std::size_t>(n), -1.0, 1.0, rng);

    const Factored f = factor(a, n, n + extra);
    EXPECT_EQ(f.info, 0);
    EXPECT_TRUE(padding_intact(f.s));
    EXPECT_EQ(f.ipvt.back(), n);
    EXPECT_LE(reconstruction_error(a, leading(f.s), f.ipvt, n), kBackwardTol);

    // Partial pivoting picks the same rows as LAPACK, which stores them alike.
    Vec lapack = a;
    Pivots ipiv(static_cast<std::size_t>(n));
    Index info = -99;
    dgetrf_(&n, &n, lapack.data(), &n, ipiv.data(), &info);
    EXPECT_EQ(f.ipvt, ipiv);

    const double kappa = norm1(a, n) * inverse_norm1(a, n);
    const double tol = 2.0 * kBackwardTol * kappa;
    EXPECT_TRUE(close(solve(f, b, 0), vt::lu_solve(a, b), tol));
    const Vec xt = solve(f, b, 1);
    EXPECT_TRUE(close(xt, vt::lu_solve(transpose(a, n), b), tol));
    EXPECT_TRUE(vt::same_bits(solve(f, b, -7), xt)) << "every nonzero job solves with A^T";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RandomLu,
    ::testing::Values(RandomCase{1, 0}, RandomCase{2, 0}, RandomCase{3, 1},
                      RandomCase{5, 0}, RandomCase{8, 3}, RandomCase{17, 0},
                      RandomCase{33, 2}, RandomCase{64, 0}),
    [](const auto& info) {
        return "n" + std::to_string(info.param.n) + "_lda_plus_"
               + std::to_string(info.param.lda_extra);
    });

// ---------------------------------------------------------------- dgesm

struct Estimate {
    Stored s;
    Pivots ipvt;
    double smin = kSentinel;
    Vec zwork;
};

// Runs dgesm with zwork of exactly n entries, filled with NaN to show that
// its contents on entry are not read.
Estimate estimate(const Vec& a, Index n, Index lda)
{
    Estimate e{store(a, n, lda), Pivots(static_cast<std::size_t>(n), -99),
               kSentinel, Vec(static_cast<std::size_t>(n), kNaN)};
    dgesm(e.s.a.data(), &e.s.lda, &e.s.n, e.ipvt.data(), &e.smin, e.zwork.data());
    return e;
}

// dgesm leaves the factors, pivots and padding exactly as dgefa does.
void expect_dgefa_factors(const Estimate& e, const Vec& a)
{
    const Factored f = factor(a, e.s.n, e.s.lda);
    EXPECT_TRUE(vt::same_bits(e.s.a, f.s.a)) << "factors differ from dgefa's";
    EXPECT_EQ(e.ipvt, f.ipvt);
}

struct EstimateCase {
    std::string name;
    Vec a;  // column-major, order n
    double smin;
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class DgesmExample : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(DgesmExample, EstimateAndFactors)
{
    const EstimateCase& c = GetParam();
    const Index n = order(c.a);
    for (Index extra : kLdaExtra) {
        SCOPED_TRACE("lda = n + " + std::to_string(extra));
        const Estimate e = estimate(c.a, n, n + extra);
        expect_dgefa_factors(e, c.a);
        EXPECT_TRUE(padding_intact(e.s));
        if (c.smin == 0.0) {
            EXPECT_EQ(e.smin, 0.0);
        } else {
            EXPECT_NEAR(e.smin, c.smin, kRoundTol * c.smin);
            EXPECT_GE(e.smin, (1.0 - kEstimateSlack) / inverse_norm1(c.a, n));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, DgesmExample,
    ::testing::Values(
        EstimateCase{"order_1_no_rescaling", {-3}, 3},
        // Stage 1 scales by the cap 0.001, stage 4 by 0.001 again, and ynorm
        // takes the second factor back out.
        EstimateCase{"order_1_below_1_capped_rescalings", {0.5}, 0.5},
        // The ratio 3 * 2^-20 lies below the cap and is used as it is.
        EstimateCase{"order_1_tiny_entry_ratio_below_the_cap",
                     {3.0 * std::ldexp(1.0, -20)}, 3.0 * std::ldexp(1.0, -20)},
        EstimateCase{"order_1_zero", {0}, 0},
        EstimateCase{"zero_matrix_of_order_3", Vec(9, 0.0), 0},
        EstimateCase{"singular_rows_1_2_and_2_4", column_major({{1, 2}, {2, 4}}), 0},
        // yv is proportional to (1, 1/2, 1/4), so smin = (7/4) / (21/16); the
        // smallest singular value in the 1-norm sense is 1.
        EstimateCase{"diagonal_1_2_4_estimate_above_the_true_value",
                     column_major({{1, 0, 0}, {0, 2, 0}, {0, 0, 4}}), 4.0 / 3.0},
        // Carried out in exact arithmetic the four solves give 209/113, above
        // 1 / ||A^-1||_1 = 1.2667.
        EstimateCase{"toeplitz_rows_123_412_541",
                     column_major({{1, 2, 3}, {4, 1, 2}, {5, 4, 1}}), 209.0 / 113.0}),
    [](const auto& info) { return info.param.name; });

TEST(Dgesm, ZeroMatrixKeepsTheIdentityPivots)
{
    const Estimate e = estimate(Vec(9, 0.0), 3, 3);
    EXPECT_EQ(e.ipvt, (Pivots{1, 2, 3}));
    EXPECT_EQ(e.smin, 0.0);
}

// The upper triangular matrix with rows (1, 0.5, 2), (0, 1, 0.5),
// (0, 0, 0.01) rescales in stage 1 at k = 2, where |ek - zwork(2)| = 1.5
// exceeds u(2, 2) = 1: the ratio 2/3 is capped to 0.001. After that scaling
// swk and swkm are both 0.00275 in exact arithmetic, and the rounding of the
// scaled entries makes swkm = 0.0027500000000000003 the larger, so the
// candidate wkm is taken. Following the remaining stages in double precision
// gives 0.0030910876794357466; the exact tie (and the plain ratio 2/3, whose
// scaled entries tie exactly) would keep wk and give 910/292501 = 0.0031111.
TEST(Dgesm, CappedRescalingInStage1)
{
    const Vec a = column_major({{1, 0.5, 2}, {0, 1, 0.5}, {0, 0, 0.01}});
    const Estimate e = estimate(a, 3, 3);
    expect_dgefa_factors(e, a);
    const double expected = 0.0030910876794357466;
    EXPECT_NEAR(e.smin, expected, kRoundTol * expected);
    EXPECT_GE(e.smin, (1.0 - kEstimateSlack) / inverse_norm1(a, 3));
}

TEST(Dgesm, NanInTheBlockPropagatesToSmin)
{
    const Estimate e = estimate(column_major({{2, 1}, {1, kNaN}}), 2, 2);
    EXPECT_TRUE(std::isnan(e.smin));
}

// ------------------------------------------------------- dgesm, random

enum class Kind { uniform, toeplitz };

struct RandomEstimateCase {
    Index n;
    Kind kind;
};

void PrintTo(const RandomEstimateCase& c, std::ostream* os)
{
    *os << "n = " << c.n << (c.kind == Kind::uniform ? ", uniform" : ", Toeplitz");
}

class RandomEstimate : public ::testing::TestWithParam<RandomEstimateCase> {};

Vec random_matrix(Index n, Kind kind, std::mt19937_64& rng)
{
    if (kind == Kind::uniform)
        return vt::uniform(static_cast<std::size_t>(n * n), -1.0, 1.0, rng);
    Vec r = vt::uniform(static_cast<std::size_t>(n), -1.0, 1.0, rng);
    Vec c = vt::uniform(static_cast<std::size_t>(n), -1.0, 1.0, rng);
    c[0] = r[0];
    return vt::toeplitz(r, c);
}

// In exact arithmetic smin = 1 / ||A^-1 yv||_1 with ||yv||_1 = 1, so
// 1 / ||A^-1||_1 <= smin <= ||A||_1. Scaling A by 2^-30 scales the factors
// exactly and makes stages 1 and 4 rescale at other places and by other
// factors, whose effect ynorm must take back out: smin scales by 2^-30.
TEST_P(RandomEstimate, BoundsAndScaling)
{
    const auto [n, kind] = GetParam();
    const double scale = std::ldexp(1.0, -30);
    std::mt19937_64 rng(static_cast<std::uint64_t>(7919 * n + static_cast<int>(kind)));
    int tested = 0;
    for (int trial = 0; trial < 200 && tested < 20; ++trial) {
        const Vec a = random_matrix(n, kind, rng);
        const double anorm = norm1(a, n);
        const double ainv = inverse_norm1(a, n);
        if (anorm * ainv > kMaxCondition)
            continue;
        ++tested;
        SCOPED_TRACE("trial " + std::to_string(trial));

        const Estimate e = estimate(a, n, n);
        expect_dgefa_factors(e, a);
        EXPECT_GE(e.smin, (1.0 - kEstimateSlack) / ainv);
        EXPECT_LE(e.smin, (1.0 + kEstimateSlack) * anorm);

        Vec small = a;
        for (double& x : small)
            x *= scale;
        const Estimate es = estimate(small, n, n);
        EXPECT_NEAR(es.smin, scale * e.smin, kEstimateSlack * scale * e.smin);
    }
    EXPECT_EQ(tested, 20) << "too few well-conditioned matrices drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RandomEstimate,
    ::testing::Values(RandomEstimateCase{1, Kind::uniform},
                      RandomEstimateCase{2, Kind::uniform},
                      RandomEstimateCase{3, Kind::uniform},
                      RandomEstimateCase{3, Kind::toeplitz},
                      RandomEstimateCase{6, Kind::uniform},
                      RandomEstimateCase{10, Kind::toeplitz},
                      RandomEstimateCase{25, Kind::uniform},
                      RandomEstimateCase{40, Kind::toeplitz}),
    [](const auto& info) {
        return "n" + std::to_string(info.param.n)
               + (info.param.kind == Kind::uniform ? "_uniform" : "_toeplitz");
    });

} // namespace
