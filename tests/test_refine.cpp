// The doubled-precision residuals dsytrr and dgetrr.
//
// Every call gets inputs, outputs and workspaces of exactly the lengths of
// the contract, so that under AddressSanitizer any access beyond them is
// caught; outputs are filled with a sentinel to show what stays unwritten.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../kernels/doubled_residual.h"
#include "testutil.h"

using vt::kSentinel;
using vt::Vec;

namespace {

const double S = kSentinel;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The unit roundoff, LAPACK's machine epsilon: the backward error at which
// refinement stops.
const double kU = std::ldexp(1.0, -53);

Index order(const Vec& v) { return static_cast<Index>(v.size()); }

std::size_t size(Index n) { return static_cast<std::size_t>(n); }

// T(i, j), 0-based, for first row r and first column c.
double entry(const Vec& r, const Vec& c, std::size_t i, std::size_t j)
{
    return j >= i ? r[j - i] : c[i - j];
}

// ---------------------------------------------------------------------------
// The residual kernels.

struct Residual {
    Vec res;
    double berr = kSentinel;
};

// dsytrr (general = false, c unused) or dgetrr on exactly sized arrays; the
// inputs must come back unchanged.
Residual residual(const Vec& r, const Vec& c, const Vec& b, const Vec& x,
                  bool general)
{
    const Index n = order(b);
    Residual out;
    out.res.assign(b.size(), kSentinel);
    Vec work(size(general ? 3 * n : 2 * n), kSentinel);
    const Vec r0 = r, c0 = c, b0 = b, x0 = x;
    if (general)
        dgetrr(&n, r.data(), c.data(), b.data(), x.data(), work.data(),
               out.res.data(), &out.berr);
    else
        dsytrr(&n, r.data(), b.data(), x.data(), work.data(), out.res.data(),
               &out.berr);
    EXPECT_TRUE(vt::same_bits(r, r0) && vt::same_bits(c, c0)
                && vt::same_bits(b, b0) && vt::same_bits(x, x0))
        << "an input was written";
    return out;
}

using Int = __int128;

// The exact residual of data that are integers times 2^-scale: every entry
// of r, c, b and x times 2^scale is an integer, and all products and their
// sums fit in 127 bits. res(i) = b(i) - sum_j T(i, j) x(j) and the
// denominator |b(i)| + sum_j |T(i, j)| |x(j)| are formed as integers (times
// 2^(2 scale)), the plain loop that states the formula, and rounded once.
struct Exact {
    Vec res, den;
};

Int scaled(double v, int scale)
{
    const double w = std::ldexp(v, scale);
    EXPECT_EQ(w, std::trunc(w)) << "not an integer times 2^-" << scale;
    return static_cast<Int>(w);
}

double unscaled(Int v, int scale)
{
    return std::ldexp(static_cast<double>(v), -scale);
}

Exact exact_residual(const Vec& r, const Vec& c, const Vec& b, const Vec& x,
                     int scale)
{
    const std::size_t n = b.size();
    Exact e;
    for (std::size_t i = 0; i < n; ++i) {
        Int s = scaled(b[i], 2 * scale);
        Int d = s < 0 ? -s : s;
        for (std::size_t j = 0; j < n; ++j) {
            const Int p = scaled(entry(r, c, i, j), scale) * scaled(x[j], scale);
            s -= p;
            d += p < 0 ? -p : p;
        }
        e.res.push_back(unscaled(s, 2 * scale));
        e.den.push_back(unscaled(d, 2 * scale));
    }
    return e;
}

double exact_berr(const Exact& e)
{
    double be = 0.0;
    for (std::size_t i = 0; i < e.res.size(); ++i)
        if (e.den[i] != 0.0)
            be = std::max(be, std::fabs(e.res[i]) / e.den[i]);
    return be;
}

// Random integers of at most `bits` bits with a random sign, times 2^-scale.
Vec scaled_integers(std::size_t n, int bits, int scale, std::mt19937_64& rng)
{
    std::uniform_int_distribution<std::int64_t> m(-((std::int64_t(1) << bits) - 1),
                                                  (std::int64_t(1) << bits) - 1);
    Vec v(n);
    for (double& e : v)
        e = std::ldexp(static_cast<double>(m(rng)), -scale);
    return v;
}

// b(i) := the double nearest to (T x)(i), moved by `ulps` units in its last
// place (an integer times 2^-(2 scale) still when |b(i)| >= 2^(52 - 2 scale)),
// so that the residual is small against |T| |x| and nonzero.
Vec near_product(const Vec& r, const Vec& c, const Vec& x, int scale, int ulps)
{
    const Vec zero(x.size(), 0.0);
    const Exact e = exact_residual(r, c, zero, x, scale);
    Vec b(x.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = -e.res[i];
        for (int s = 0; s < ulps; ++s)
            b[i] = std::nextafter(b[i], kInf);
    }
    return b;
}

// b(i) := the double nearest to (T x)(i) plus one of -2 .. 2, for integer
// data below 2^53.
Vec near_integer_product(const Vec& r, const Vec& c, const Vec& x)
{
    const Vec zero(x.size(), 0.0);
    const Exact e = exact_residual(r, c, zero, x, 0);
    Vec b(x.size());
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = -e.res[i] + static_cast<double>(static_cast<int>(i % 5) - 2);
    return b;
}

// berr against the exact one: the denominators are sums in working
// precision in another order than the kernel's, which agree to (n + 1) u
// (taken twice over), and the residuals may differ by res_tol of their
// denominators.
void expect_berr(double berr, double exact, std::size_t n, double res_tol)
{
    EXPECT_LE(std::fabs(berr - exact), 2.0 * (n + 1) * kU * exact + res_tol)
        << "berr " << berr << ", exact " << exact;
}

struct KernelCase {
    std::size_t n;
    bool general;
};

void PrintTo(const KernelCase& k, std::ostream* os)
{
    *os << (k.general ? "dgetrr" : "dsytrr") << " n = " << k.n;
}

class ResidualKernel : public ::testing::TestWithParam<KernelCase> {};

// Integers of 26 bits: the product of two is exact, the high parts are the
// numbers themselves and the cross terms vanish, and sums that the two-sum
// splits stay exact below 2^106. The residual is then exact. A plain sum in
// working precision is not: |T| |x| reaches 2^57.
TEST_P(ResidualKernel, ExactOnIntegersWherePlainSumsRound)
{
    const KernelCase& k = GetParam();
    std::mt19937_64 rng(400 + k.n + (k.general ? 1000 : 0));
    const Vec r = scaled_integers(k.n, 26, 0, rng);
    const Vec c = k.general ? scaled_integers(k.n, 26, 0, rng) : r;
    const Vec x = scaled_integers(k.n, 26, 0, rng);
    const Vec b = near_integer_product(r, c, x);
    const Exact e = exact_residual(r, c, b, x, 0);

    const Residual got = residual(r, c, b, x, k.general);
    EXPECT_EQ(got.res, e.res);
    expect_berr(got.berr, exact_berr(e), k.n, 0.0);

    if (k.n >= 16) {
        bool plain_rounds = false;
        for (std::size_t i = 0; i < k.n; ++i) {
            double s = b[i];
            for (std::size_t j = 0; j < k.n; ++j)
                s -= entry(r, c, i, j) * x[j];
            plain_rounds = plain_rounds || s != e.res[i];
        }
        EXPECT_TRUE(plain_rounds) << "the case does not need doubled sums";
    }
}

// Full 53-bit entries: the cross terms are at most 2^-24 of each product and
// rounded in working precision, which bounds the error of a row by
// n 2^-76 of its |T| |x| (taken with a margin of 4), plus the final
// rounding of res. The residual itself is about 2^-50 of |T| |x|.
TEST_P(ResidualKernel, DoubledPrecisionOnFullPrecisionEntries)
{
    const KernelCase& k = GetParam();
    const int scale = 53;
    std::mt19937_64 rng(500 + k.n + (k.general ? 1000 : 0));
    const Vec r = scaled_integers(k.n, 53, scale, rng);
    const Vec c = k.general ? scaled_integers(k.n, 53, scale, rng) : r;
    const Vec x = scaled_integers(k.n, 53, scale, rng);
    const Vec b = near_product(r, c, x, scale, 3);
    const Exact e = exact_residual(r, c, b, x, scale);

    const Residual got = residual(r, c, b, x, k.general);
    double res_tol = 0.0;
    for (std::size_t i = 0; i < k.n; ++i) {
        const double bound =
            2.0 * kU * std::fabs(e.res[i]) + std::ldexp(4.0 * k.n, -76) * e.den[i];
        EXPECT_LE(std::fabs(got.res[i] - e.res[i]), bound) << "row " << i;
        res_tol = std::max(res_tol, bound / e.den[i]);
    }
    expect_berr(got.berr, exact_berr(e), k.n, res_tol);
}

// Sizes that give the four-lane groups with every remainder, above and below
// the diagonal, and rows with no group at all.
INSTANTIATE_TEST_SUITE_P(
    Kernels, ResidualKernel,
    ::testing::Values(KernelCase{1, false}, KernelCase{2, false},
                      KernelCase{5, false}, KernelCase{8, false},
                      KernelCase{13, false}, KernelCase{31, false},
                      KernelCase{40, false}, KernelCase{1, true},
                      KernelCase{3, true}, KernelCase{6, true},
                      KernelCase{9, true}, KernelCase{16, true},
                      KernelCase{27, true}, KernelCase{40, true}),
    [](const ::testing::TestParamInfo<KernelCase>& i) {
        return std::string(i.param.general ? "dgetrr" : "dsytrr") + "_n"
               + std::to_string(i.param.n);
    });

TEST(ResidualKernel, ZeroOverZeroRowsCountAsZero)
{
    // T = I: row 2 has b(2) = 0 and |T| |x| = 0 there.
    const Vec t = {1, 0};
    const Residual got = residual(t, t, {1, 0}, {0.5, 0}, false);
    EXPECT_EQ(got.res, (Vec{0.5, 0}));
    EXPECT_EQ(got.berr, 0.5 / 1.5);
    const Residual zero = residual(t, t, {0, 0}, {0, 0}, false);
    EXPECT_EQ(zero.res, (Vec{0, 0}));
    EXPECT_EQ(zero.berr, 0.0);
}

TEST(ResidualKernel, NanPropagatesIntoResAndBerr)
{
    const Vec r = {2, 1, 0.5}, c = {2, -1, 0.25};
    for (bool general : {false, true}) {
        SCOPED_TRACE(general ? "dgetrr" : "dsytrr");
        const Residual got = residual(r, c, {1, 1, 1}, {1, kNaN, 1}, general);
        EXPECT_TRUE(std::isnan(got.res[0]) && std::isnan(got.res[2]));
        EXPECT_TRUE(std::isnan(got.berr));
    }
}

TEST(ResidualKernel, EmptySystemHasZeroBackwardError)
{
    for (bool general : {false, true}) {
        const Residual got = residual({}, {}, {}, {}, general);
        EXPECT_EQ(got.berr, 0.0);
    }
}

// c(1) is no entry of T; dsytrr is dgetrr with r = c = t.
TEST(ResidualKernel, TwinsAgreeAndC1IsNoEntry)
{
    std::mt19937_64 rng(77);
    const std::size_t n = 37;
    const Vec t = vt::uniform(n, -1, 1, rng);
    const Vec x = vt::uniform(n, -1, 1, rng);
    const Vec b = vt::uniform(n, -1, 1, rng);
    const Residual sym = residual(t, t, b, x, false);
    const Residual gen = residual(t, t, b, x, true);
    EXPECT_TRUE(vt::same_bits(sym.res, gen.res));
    EXPECT_TRUE(vt::same_bits({sym.berr}, {gen.berr}));

    Vec c = vt::uniform(n, -1, 1, rng);
    const Residual one = residual(t, c, b, x, true);
    c[0] = kNaN;
    const Residual other = residual(t, c, b, x, true);
    EXPECT_TRUE(vt::same_bits(one.res, other.res));
    EXPECT_TRUE(vt::same_bits({one.berr}, {other.berr}));
}

#if defined(VELKARD_RESIDUAL_AVX2)
// The rows compiled for AVX2 and for the build's own instruction set give
// the same bits: each lane is the same sequence of rounded operations.
TEST(ResidualKernel, Avx2RowsGiveThePortableBits)
{
    if (!velkard::residual_has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937_64 rng(78);
    for (std::size_t n : {1, 4, 7, 64, 203}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Vec r = vt::uniform(n, -1, 1, rng);
        const Vec c = vt::uniform(n, -1, 1, rng);
        const Vec x = vt::uniform(n, -1e3, 1e3, rng);
        const Vec b = vt::uniform(n, -1, 1, rng);
        Vec rh(n), ch(n), xh(n), res1(n), res2(n);
        const Index nn = order(x);
        velkard::split_high(nn, r.data(), rh.data());
        velkard::split_high(nn, c.data(), ch.data());
        velkard::split_high(nn, x.data(), xh.data());
        double be1 = 0, be2 = 1;
        velkard::doubled_residual_portable(nn, r.data(), rh.data(), c.data(),
                                           ch.data(), b.data(), x.data(),
                                           xh.data(), res1.data(), &be1);
        velkard::doubled_residual_avx2(nn, r.data(), rh.data(), c.data(),
                                       ch.data(), b.data(), x.data(), xh.data(),
                                       res2.data(), &be2);
        EXPECT_TRUE(vt::same_bits(res1, res2));
        EXPECT_TRUE(vt::same_bits({be1}, {be2}));
    }
}
#endif

// The high parts: at most 26 significant bits, never above the number in
// magnitude, and an exact remainder, for normal, subnormal and the largest
// numbers.
TEST(ResidualKernel, SplitHighKeepsTwentySixBits)
{
    const Vec a = {1.0 + std::ldexp(1.0, -30), -std::nextafter(2.0, 0.0),
                   std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::denorm_min() * 12345677.0,
                   0.0, -0.0, M_PI};
    Vec ah(a.size());
    velkard::split_high(order(a), a.data(), ah.data());
    EXPECT_EQ(ah[0], 1.0);
    EXPECT_EQ(ah[1], -(2.0 - std::ldexp(1.0, -25)));
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("a = " + std::to_string(a[i]));
        EXPECT_LE(std::fabs(ah[i]), std::fabs(a[i]));
        EXPECT_EQ(std::signbit(ah[i]), std::signbit(a[i]));
        const double rest = a[i] - ah[i];
        EXPECT_EQ(ah[i] + rest, a[i]);
        if (ah[i] != 0.0) {
            int e = 0;
            const double m = std::frexp(ah[i], &e);
            EXPECT_EQ(std::ldexp(m, 26), std::trunc(std::ldexp(m, 26)));
        }
    }
}

} // namespace
