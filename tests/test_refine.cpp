// Refined solves dsytir and dgetir, and the doubled-precision residuals
// dsytrr and dgetrr that they refine with.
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
#include "../kernels/refinement.h"
#include "../kernels/residual_update.h"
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

// ---------------------------------------------------------------------------
// The residual kernels.

struct Residual {
    Vec res;
    double berr = kSentinel;
};

// dsytrr (general = false, c unused) or dgetrr on exactly sized arrays; the
// inputs must come back unchanged.
// On a path other than the default one, the rows are called directly.
Residual residual(const Vec& r, const Vec& c, const Vec& b, const Vec& x,
                  bool general, velkard::Simd path = velkard::simd_path())
{
    const Index n = order(b);
    Residual out;
    out.res.assign(b.size(), kSentinel);
    Vec work(size(n), kSentinel);
    const Vec r0 = r, c0 = c, b0 = b, x0 = x;
    if (path != velkard::simd_path())
        velkard::doubled_residual(n, r.data(), (general ? c : r).data(),
                                  b.data(), x.data(), work.data(),
                                  out.res.data(), &out.berr, path);
    else if (general)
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

// The exact residual of data that are integers times 2^-scale: every entry
// of r, c, b and x times 2^scale is an integer, and all products and their
// sums fit in Int. res(i) = b(i) - sum_j T(i, j) x(j) and the denominator
// |b(i)| + sum_j |T(i, j)| |x(j)| are formed as integers (times
// 2^(2 scale)), the plain loop that states the formula, and rounded once.
struct Exact {
    Vec res, den;
};

template <class Int>
Int scaled(double v, int scale)
{
    const double w = std::ldexp(v, scale);
    EXPECT_EQ(w, std::trunc(w)) << "not an integer times 2^-" << scale;
    return static_cast<Int>(w);
}

template <class Int>
double unscaled(Int v, int scale)
{
    return std::ldexp(static_cast<double>(v), -scale);
}

template <class Int>
Exact exact_residual(const Vec& r, const Vec& c, const Vec& b, const Vec& x,
                     int scale)
{
    const std::size_t n = b.size();
    Exact e;
    for (std::size_t i = 0; i < n; ++i) {
        Int s = scaled<Int>(b[i], 2 * scale);
        Int d = s < 0 ? -s : s;
        for (std::size_t j = 0; j < n; ++j) {
            const Int p = scaled<Int>(vt::entry(r, c, i, j), scale) * scaled<Int>(x[j], scale);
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
template <class Int>
Vec near_product(const Vec& r, const Vec& c, const Vec& x, int scale, int ulps)
{
    const Vec zero(x.size(), 0.0);
    const Exact e = exact_residual<Int>(r, c, zero, x, scale);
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
    const Exact e = exact_residual<std::int64_t>(r, c, zero, x, 0);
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
// numbers themselves and the cross terms vanish, and the two-sum errors are
// integers that their sums keep exactly. The residual is then exact. A
// plain sum in working precision is not: |T| |x| reaches 2^57, and the
// exact sums fit in 64 bits.
TEST_P(ResidualKernel, ExactOnIntegersWherePlainSumsRound)
{
    const KernelCase& k = GetParam();
    std::mt19937_64 rng(400 + k.n + (k.general ? 1000 : 0));
    const Vec r = scaled_integers(k.n, 26, 0, rng);
    const Vec c = k.general ? scaled_integers(k.n, 26, 0, rng) : r;
    const Vec x = scaled_integers(k.n, 26, 0, rng);
    const Vec b = near_integer_product(r, c, x);
    const Exact e = exact_residual<std::int64_t>(r, c, b, x, 0);

    for (velkard::Simd path : vt::simd_paths()) {
        SCOPED_TRACE(vt::simd_name(path));
        const Residual got = residual(r, c, b, x, k.general, path);
        EXPECT_EQ(got.res, e.res);
        expect_berr(got.berr, exact_berr(e), k.n, 0.0);
    }

    if (k.n >= 16) {
        bool plain_rounds = false;
        for (std::size_t i = 0; i < k.n; ++i) {
            double s = b[i];
            for (std::size_t j = 0; j < k.n; ++j)
                s -= vt::entry(r, c, i, j) * x[j];
            plain_rounds = plain_rounds || s != e.res[i];
        }
        EXPECT_TRUE(plain_rounds) << "the case does not need doubled sums";
    }
}

#if defined(__SIZEOF_INT128__)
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
    const Vec b = near_product<__int128>(r, c, x, scale, 3);
    const Exact e = exact_residual<__int128>(r, c, b, x, scale);

    for (velkard::Simd path : vt::simd_paths()) {
        SCOPED_TRACE(vt::simd_name(path));
        const Residual got = residual(r, c, b, x, k.general, path);
        double res_tol = 0.0;
        for (std::size_t i = 0; i < k.n; ++i) {
            const double bound = 2.0 * kU * std::fabs(e.res[i])
                                 + std::ldexp(4.0 * k.n, -76) * e.den[i];
            EXPECT_LE(std::fabs(got.res[i] - e.res[i]), bound) << "row " << i;
            res_tol = std::max(res_tol, bound / e.den[i]);
        }
        expect_berr(got.berr, exact_berr(e), k.n, res_tol);
    }
}
#endif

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

// The rows of every path but fma give the same bits: each lane is the same
// sequence of rounded operations. fma's, whose products' errors are exact,
// meet the bounds above instead.
TEST(ResidualKernel, EveryPathButFmaGivesTheSameBits)
{
    std::mt19937_64 rng(78);
    for (std::size_t n : {1, 4, 7, 64, 203}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Vec r = vt::uniform(n, -1, 1, rng);
        const Vec c = vt::uniform(n, -1, 1, rng);
        const Vec x = vt::uniform(n, -1e3, 1e3, rng);
        const Vec b = vt::uniform(n, -1, 1, rng);
        const Residual plain = residual(r, c, b, x, true, velkard::Simd::scalar);
        for (velkard::Simd path : vt::simd_paths()) {
            if (path == velkard::Simd::fma)
                continue;
            SCOPED_TRACE(vt::simd_name(path));
            const Residual got = residual(r, c, b, x, true, path);
            EXPECT_TRUE(vt::same_bits(got.res, plain.res));
            EXPECT_TRUE(vt::same_bits({got.berr}, {plain.berr}));
        }
    }
}

// The high parts: at most 26 significant bits, never above the number in
// magnitude, and an exact remainder, for normal, subnormal and the largest
// numbers.
TEST(ResidualKernel, HighPartKeepsTwentySixBits)
{
    const Vec a = {1.0 + std::ldexp(1.0, -30), -std::nextafter(2.0, 0.0),
                   std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::denorm_min() * 12345677.0,
                   0.0, -0.0, M_PI};
    EXPECT_EQ(velkard::high_part(a[0]), 1.0);
    EXPECT_EQ(velkard::high_part(a[1]), -(2.0 - std::ldexp(1.0, -25)));
    for (double v : a) {
        SCOPED_TRACE("a = " + std::to_string(v));
        const double ah = velkard::high_part(v);
        EXPECT_LE(std::fabs(ah), std::fabs(v));
        EXPECT_EQ(std::signbit(ah), std::signbit(v));
        const double rest = v - ah;
        EXPECT_EQ(ah + rest, v);
        if (ah != 0.0) {
            int e = 0;
            const double m = std::frexp(ah, &e);
            EXPECT_EQ(std::ldexp(m, 26), std::trunc(std::ldexp(m, 26)));
        }
    }
}

// The residuals of a refinement, the first from the exact product and the
// next updated from it through the FFT, against the residuals formed row by
// row. The rows' error bound allows the first residual's error, the
// update's and the final rounding: 3 n 2^-76 of the row's denominator and
// 2u of the row. Cases:
// - dense T (symmetric and general), orders on both sides of a power of
//   two, a step of 1e-12 relative: every row is updated;
// - a banded T, with x and b zero on a stretch: the rows inside it have a
//   zero denominator, where an update's rounding noise would be an infinite
//   ratio; they must be formed again, exactly 0;
// - the same with x and b 2^-60 of the rest on that stretch: the exact
//   product's bound, relative to the largest entries, is far above those
//   rows' error, so they must be formed by the rows;
// - a step from 0 (x - before is all of x): the update would be as
//   inaccurate as a working-precision product, so all rows are formed again,
//   the same bits as the rows;
// - T scaled by 2^300, outside the exact product's range: the first
//   residual is the rows', the same bits;
// - an order below the updates' threshold: the rows, the same bits.
TEST(ResidualUpdate, AgreesWithTheRowsWhereItUpdatesAndIsTheRowsElsewhere)
{
    struct Case {
        const char* name;
        Index n;
        bool general, banded, from_zero, huge = false, faint = false;
    };
    const Case cases[] = {
        {"symmetric, 520", 520, false, false, false},
        {"general, 1024", 1024, true, false, false},
        {"general, 1025", 1025, true, false, false},
        {"symmetric, 2000", 2000, false, false, false},
        {"banded, a zero stretch", 600, true, true, false},
        {"banded, a faint stretch", 600, true, true, false, false, true},
        {"step from zero", 700, true, false, true},
        {"T near 2^300", 800, false, false, false, true},
        {"below the threshold", velkard::kUpdateMin - 1, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::size_t n = size(k.n);
        std::mt19937_64 rng(static_cast<std::uint64_t>(k.n));
        Vec r = vt::uniform(n, -1, 1, rng), c = vt::uniform(n, -1, 1, rng);
        r[0] = c[0] = 4.0;
        if (!k.general)
            c = r;
        if (k.huge)
            for (std::size_t j = 0; j < n; ++j) {
                r[j] = std::ldexp(r[j], 300);
                c[j] = std::ldexp(c[j], 300);
            }
        Vec x = vt::uniform(n, -1, 1, rng), b = vt::uniform(n, -1, 1, rng);
        const std::size_t z0 = n / 3, z1 = n / 3 + 100;
        if (k.banded) {
            for (std::size_t j = 4; j < n; ++j)
                r[j] = c[j] = 0.0;
            for (std::size_t i = z0; i < z1; ++i) {
                x[i] = k.faint ? std::ldexp(x[i], -60) : 0.0;
                b[i] = k.faint ? std::ldexp(b[i], -60) : 0.0;
            }
        }
        Vec before(n, 0.0);
        if (!k.from_zero)
            for (std::size_t i = 0; i < n; ++i)
                before[i] = x[i] * (1.0 + 1e-12 * std::uniform_real_distribution<>(-1, 1)(rng));

        Vec work(size(velkard::refinement_residual_length(k.n))), xr(n), res(n);
        velkard::RefinementResidual resid(k.n, r.data(), c.data(), b.data(), work.data(),
                                          xr.data());
        const auto denominators = [&](const Vec& v) {
            Vec den(n);
            for (std::size_t i = 0; i < n; ++i) {
                den[i] = std::fabs(b[i]);
                for (std::size_t j = 0; j < n; ++j)
                    den[i] += std::fabs(vt::entry(r, c, i, j) * v[j]);
            }
            return den;
        };
        const auto expect_near = [&](const Vec& got, const Residual& want, const Vec& den) {
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_LE(std::fabs(got[i] - want.res[i]),
                          2 * kU * std::fabs(want.res[i]) + 3 * k.n * 0x1p-76 * den[i])
                    << "row " << i;
        };

        const double be0 = resid.first(before.data(), res.data());
        const Residual want0 = residual(r, c, b, before, true);
        if (k.n < velkard::kUpdateMin || k.from_zero || k.huge) {
            EXPECT_TRUE(vt::same_bits(res, want0.res));
            EXPECT_TRUE(vt::same_bits({be0}, {want0.berr}));
        } else {
            SCOPED_TRACE("first");
            expect_near(res, want0, denominators(before));
            EXPECT_TRUE(vt::refined_berr_agrees(be0, want0.berr, k.n, 0));
        }
        if (k.banded && !k.faint) {
            for (std::size_t i = z0 + 4; i + 4 < z1; ++i)
                ASSERT_EQ(res[i], 0.0) << "first, row " << i;
        }

        const double be = resid.next(before.data(), x.data(), res.data());
        const Residual want = residual(r, c, b, x, true);
        if (k.n < velkard::kUpdateMin || k.from_zero) {
            EXPECT_TRUE(vt::same_bits(res, want.res));
            EXPECT_TRUE(vt::same_bits({be}, {want.berr}));
            continue;
        }
        SCOPED_TRACE("next");
        expect_near(res, want, denominators(x));
        if (k.banded && !k.faint) {
            for (std::size_t i = z0 + 4; i + 4 < z1; ++i)
                ASSERT_EQ(res[i], 0.0) << "row " << i;
        }
        EXPECT_TRUE(vt::refined_berr_agrees(be, want.berr, k.n, 1)) << be << " " << want.berr;
    }
}

// ---------------------------------------------------------------------------
// The refined solves.

struct Refined {
    Vec x;
    double cond1 = kSentinel, cond2 = kSentinel, berr = kSentinel;
    Index nlook = -99, iter = -99, info = -99;
};

struct Solved {
    Vec x;
    double cond1 = kSentinel, cond2 = kSentinel;
    Index nlook = -99, info = -99;
};

// dsytir (general = false, c unused) or dgetir with exactly sized arrays,
// outputs sentinel-filled and scratch filled with `fill`.
Refined refined(const Vec& r, const Vec& c, const Vec& b, Index pmax,
                bool general, double fill = kSentinel)
{
    const Index n = order(b);
    const std::size_t cols = size(std::max<Index>(n * (pmax + 2), 0));
    Vec work(size(std::max<Index>(velkard_lwork(pmax), 1)), fill);
    Vec vwork(cols, fill), wwork(cols, fill), rwork(size(3 * n), fill);
    Vec cwork(size(std::max<Index>(velkard_lcwork(n), 0)), fill);
    Refined out;
    out.x.assign(b.size(), kSentinel);
    const Vec r0 = r, c0 = c, b0 = b;
    if (general)
        dgetir(&n, r.data(), c.data(), b.data(), &pmax, work.data(),
               vwork.data(), wwork.data(), rwork.data(), cwork.data(), out.x.data(),
               &out.cond1, &out.cond2, &out.nlook, &out.berr, &out.iter,
               &out.info);
    else
        dsytir(&n, r.data(), b.data(), &pmax, work.data(), vwork.data(),
               rwork.data(), cwork.data(), out.x.data(), &out.cond1, &out.cond2, &out.nlook,
               &out.berr, &out.iter, &out.info);
    EXPECT_TRUE(vt::same_bits(r, r0) && vt::same_bits(c, c0)
                && vt::same_bits(b, b0))
        << "an input was written";
    return out;
}

// The first solve on its own: dsytep or dgetep with job = 0.
Solved first_solve(const Vec& r, const Vec& c, const Vec& b, Index pmax,
                   bool general)
{
    const Index n = order(b);
    vt::Workspace ws(n, pmax);
    const Index job = 0;
    double sigma = 0;
    Solved out;
    out.x.assign(b.size(), kSentinel);
    if (general)
        dgetep(&n, r.data(), c.data(), b.data(), &pmax, &job, ws.work.data(),
               ws.vwork.data(), ws.wwork.data(), out.x.data(), &out.cond1,
               &out.cond2, &out.nlook, &sigma, &out.info);
    else
        dsytep(&n, r.data(), b.data(), &pmax, &job, ws.work.data(),
               ws.vwork.data(), out.x.data(), &out.cond1, &out.cond2,
               &out.nlook, &sigma, &out.info);
    return out;
}

bool finite(const Vec& v)
{
    return std::all_of(v.begin(), v.end(), [](double e) { return std::isfinite(e); });
}

// What every successful refined solve must satisfy against the checked
// solve (dsytsc or dgetsc) whose x it starts from: its info, cond1, cond2
// and nlook (those of the first solve, dsytep or dgetep); a finite x when
// the checked one was finite, with berr the backward error of that x (as
// dsytrr or dgetrr gives it), no larger than the checked solution's, and
// iter in 0..10 (five steps with the look-ahead, five with the fallback),
// 0 exactly when the checked solution needed no step; a checked x that is
// not finite unchanged, with berr = Inf and iter = 0.
void expect_refined(const Vec& r, const Vec& c, const Vec& b, Index pmax,
                    bool general, const Refined& got)
{
    const vt::Checked checked = vt::solve_checked(r, c, b, pmax, general);
    const Solved first = first_solve(r, c, b, pmax, general);
    ASSERT_EQ(got.info, checked.info);
    ASSERT_EQ(got.info, 0);
    EXPECT_EQ(got.nlook, first.nlook);
    EXPECT_TRUE(vt::same_bits({got.cond1, got.cond2}, {first.cond1, first.cond2}));
    if (!finite(checked.x)) {
        EXPECT_TRUE(vt::same_bits(got.x, checked.x));
        EXPECT_EQ(got.berr, kInf);
        EXPECT_EQ(got.iter, 0);
        return;
    }
    EXPECT_TRUE(finite(got.x));
    const double berr0 = residual(r, c, b, checked.x, general).berr;
    const double berr = residual(r, c, b, got.x, general).berr;
    EXPECT_TRUE(vt::refined_berr_agrees(got.berr, berr, order(b), got.iter))
        << "berr " << got.berr << " is not that of x, " << berr;
    EXPECT_LE(got.berr, berr0);
    EXPECT_GE(got.iter, 0);
    EXPECT_LE(got.iter, 10);
    EXPECT_EQ(got.iter == 0, berr0 <= kU) << "berr0 " << berr0;
}

// The solution of T x = b to nearly full precision, independently of
// velkard: LAPACK's dense LU, refined three times with residuals summed in
// long double (64-bit significands), which for the conditioning below
// (cond(T) < 1e5, n <= 200) leaves an error well under one unit in the
// last place.
Vec oracle(const Vec& r, const Vec& c, const Vec& b)
{
    const std::size_t n = b.size();
    const Vec a = vt::toeplitz(r, c);
    Vec x = vt::lu_solve(a, b);
    for (int step = 0; step < 3; ++step) {
        Vec res(n);
        for (std::size_t i = 0; i < n; ++i) {
            long double s = b[i];
            for (std::size_t j = 0; j < n; ++j)
                s -= static_cast<long double>(a[i + j * n]) * x[j];
            res[i] = static_cast<double>(s);
        }
        const Vec d = vt::lu_solve(a, res);
        for (std::size_t i = 0; i < n; ++i)
            x[i] += d[i];
    }
    return x;
}

double norm2(const Vec& v)
{
    double s = 0;
    for (double e : v)
        s += e * e;
    return std::sqrt(s);
}

double forward_error(const Vec& x, const Vec& exact)
{
    Vec d(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        d[i] = x[i] - exact[i];
    return norm2(d) / norm2(exact);
}

struct Family {
    std::string name;
    bool general;
    std::size_t n;
    Vec r, c;
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

Vec decaying_tail(std::size_t n, std::size_t from, double scale, std::mt19937_64& rng)
{
    Vec v(n, 0.0);
    std::uniform_real_distribution<double> u(-1, 1);
    for (std::size_t k = from; k < n; ++k)
        v[k] = scale * u(rng) / static_cast<double>(k * k);
    return v;
}

// Well-conditioned systems (cond(T) below 1e5) with singular or nearly
// singular leading blocks, and classical ones, of order n: 200, where every
// residual is formed row by row, or 600, where they come from products.
std::vector<Family> families(std::size_t n)
{
    std::vector<Family> f;
    std::mt19937_64 rng(2024);
    {
        Vec t = decaying_tail(n, 2, 0.3, rng);
        t[0] = 0;
        t[1] = 1;
        f.push_back({"t1_zero", false, n, t, t});
    }
    {
        Vec t = decaying_tail(n, 3, 0.3, rng);
        t[0] = 0.5;
        t[1] = 1;
        t[2] = 0.5;  // det T_3 = 0
        f.push_back({"T3_singular", false, n, t, t});
    }
    {
        Vec t = decaying_tail(n, 2, 0.3, rng);
        t[0] = 1e-10;
        t[1] = 1;
        f.push_back({"t1_tiny", false, n, t, t});
    }
    {
        Vec t(n);
        for (std::size_t k = 0; k < n; ++k)
            t[k] = std::pow(0.99, static_cast<double>(k));
        f.push_back({"kms_0_99", false, n, t, t});
    }
    // Random T at order 100 (their conditioning grows fast with the order),
    // once.
    if (n == 200) {
        std::normal_distribution<double> g;
        Vec t(100);
        for (double& e : t)
            e = g(rng);
        f.push_back({"random", false, 100, t, t});
    }
    {
        Vec r = decaying_tail(n, 2, 0.3, rng);
        Vec c = decaying_tail(n, 2, 0.3, rng);
        r[0] = c[0] = 0;
        r[1] = 1;
        c[1] = 1;
        f.push_back({"general_r1_zero", true, n, r, c});
    }
    {
        Vec r(n), c(n);
        for (std::size_t k = 0; k < n; ++k) {
            r[k] = std::pow(0.5, static_cast<double>(k));
            c[k] = std::pow(-0.7, static_cast<double>(k));
        }
        f.push_back({"general_kms", true, n, r, c});
    }
    if (n == 200) {
        std::normal_distribution<double> g;
        Vec r(100), c(100);
        for (std::size_t k = 0; k < 100; ++k) {
            r[k] = g(rng);
            c[k] = g(rng);
        }
        c[0] = r[0];
        f.push_back({"general_random", true, 100, r, c});
    }
    return f;
}

class RefinedFamily : public ::testing::TestWithParam<Family> {};

// Against the exact solution of the stored system: the refined x is at
// least as accurate as dense LU's (LAPACK dgesv) and as the first solve's,
// with a backward error of at most 4 u.
TEST_P(RefinedFamily, AsAccurateAsDenseLu)
{
    const Family& f = GetParam();
    std::mt19937_64 rng(31 + f.n);
    const Vec b = vt::uniform(f.n, -1, 1, rng);
    const Vec exact = oracle(f.r, f.c, b);
    const Vec lu = vt::lu_solve(vt::toeplitz(f.r, f.c), b);
    for (Index pmax : {2, 10}) {
        SCOPED_TRACE("pmax = " + std::to_string(pmax));
        const Refined got = refined(f.r, f.c, b, pmax, f.general);
        expect_refined(f.r, f.c, b, pmax, f.general, got);
        const Solved first = first_solve(f.r, f.c, b, pmax, f.general);
        const double err = forward_error(got.x, exact);
        EXPECT_LE(err, forward_error(lu, exact));
        EXPECT_LE(err, forward_error(first.x, exact));
        EXPECT_LE(got.berr, 4 * kU);
    }
}

INSTANTIATE_TEST_SUITE_P(Refine, RefinedFamily, ::testing::ValuesIn(families(200)),
                         [](const ::testing::TestParamInfo<Family>& i) {
                             return i.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(RefineUpdated, RefinedFamily, ::testing::ValuesIn(families(600)),
                         [](const ::testing::TestParamInfo<Family>& i) {
                             return i.param.name;
                         });

// The prolate matrix, t(1) = 2w, t(k + 1) = sin(2 pi w k) / (pi k), is
// numerically singular (cond(T) 1e16 to 1e21 here): refinement may diverge,
// and must stop with the best iterate, finite.
Vec prolate(std::size_t n, double w)
{
    Vec t(n);
    t[0] = 2 * w;
    for (std::size_t k = 1; k < n; ++k)
        t[k] = std::sin(2 * M_PI * w * static_cast<double>(k)) / (M_PI * static_cast<double>(k));
    return t;
}

// Where a step makes the backward error larger, refinement must give back
// the iterate before it, bit for bit: a few of these systems, whose checked
// solution passes at once, meet that at their first step (which ones
// depends on the BLAS, whose sums the first solve takes in its own order;
// with OpenBLAS n = 20, w = 0.05, with the reference BLAS of the 32-bit
// build n = 20, w = 0.02).
TEST(Refine, NumericallySingularEndsWithTheBestIterate)
{
    int first_returned = 0;
    for (std::size_t n : {16, 20, 24, 32, 64, 100, 200})
        for (double w : {0.02, 0.05, 0.1, 0.25, 0.4})
            for (Index pmax : {1, 10}) {
                SCOPED_TRACE("n = " + std::to_string(n) + ", w = " + std::to_string(w)
                             + ", pmax = " + std::to_string(pmax));
                const Vec t = prolate(n, w);
                const Vec b(n, 1.0);
                const Refined got = refined(t, t, b, pmax, false);
                expect_refined(t, t, b, pmax, false, got);
                const vt::Checked checked = vt::solve_checked(t, t, b, pmax, false);
                const double berr0 = residual(t, t, b, checked.x, false).berr;
                if (got.iter >= 1 && got.berr == berr0) {
                    EXPECT_TRUE(vt::same_bits(got.x, checked.x));
                    ++first_returned;
                }
            }
    EXPECT_GT(first_returned, 0) << "no system here discards its first step";
}

// The stopping rule on T = I with corrections that are wrong by a known
// factor, independently of any solver: d = g res makes the next residual
// (1 - g) res. g = 0.6 lowers berr 2.5 times a step, which goes on to the
// fifth step and stops there above u; g = 4 triples it, and the first
// iterate comes back bit for bit after one discarded step.
TEST(Refine, StepRuleOnCorrectionsOfKnownError)
{
    struct Case {
        const char* name;
        double gain;
        Index iter;
        bool first_returned;
    };
    const Case cases[] = {
        {"residual x 0.4 a step: five steps, then the cap", 0.6, 5, false},
        {"residual x 3 at the first step: discarded", 4.0, 1, true},
    };
    const Index n = 4;
    const Vec t = {1, 0, 0, 0}, b = {1, -2, 0.5, 3};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Vec x0 = {0.5, -1, 0.25, 1.5};
        Vec x = x0, rwork(3 * size(n)), work(size(n));
        const auto solve = [&](const double* rhs, double* d) {
            for (Index i = 0; i < n; ++i)
                d[i] = k.gain * rhs[i];
            return Index(0);
        };
        struct Rows {
            const Vec &t, &b;
            Vec& work;
            double first(const double* v, double* res)
            {
                const Index m = order(t);
                double be = 0.0;
                dsytrr(&m, t.data(), b.data(), v, work.data(), res, &be);
                return be;
            }
            double next(const double*, const double* v, double* res)
            {
                return first(v, res);
            }
        } resid{t, b, work};
        double berr = kSentinel;
        Index iter = -99;
        velkard::refine(n, rwork.data(), x.data(), solve, resid, &berr, &iter);
        EXPECT_EQ(iter, k.iter);
        EXPECT_EQ(vt::same_bits(x, x0), k.first_returned);
        EXPECT_TRUE(vt::same_bits({berr}, {residual(t, t, b, x, false).berr}));
        EXPECT_GT(berr, kU);
    }
}

// The classical recursion (pmax = 1) across a leading 1-by-1 block of
// t(1) = delta loses about 1/delta of its accuracy, and each refinement
// step gains back about as much. delta = 1e-11: the checked solve refines
// its solution to a normwise backward error just under its threshold
// (path 1), and dsytir's steps go on halving berr until it is at most u.
// delta = 1e-12: each step gains too little for the checked solve, which
// takes the fallback's solution (path 2), and dsytir refines that with the
// fallback.
Vec nearly_singular_leading(std::size_t n, double delta)
{
    std::mt19937_64 rng(5);
    Vec t = decaying_tail(n, 2, 0.3, rng);
    t[0] = delta;
    t[1] = 1;
    return t;
}

TEST(Refine, GoesOnWhileStepsHalveBerr)
{
    const Vec t = nearly_singular_leading(50, 1e-11);
    std::mt19937_64 rng(6);
    const Vec b = vt::uniform(50, -1, 1, rng);
    EXPECT_EQ(vt::solve_checked(t, t, b, 1, false).path, 1);
    const Refined got = refined(t, t, b, 1, false);
    expect_refined(t, t, b, 1, false, got);
    EXPECT_GE(got.iter, 2);
    EXPECT_LE(got.iter, 4);
    EXPECT_LE(got.berr, kU);
}

TEST(Refine, FallbackSolutionIsRefinedWithTheFallback)
{
    const Vec t = nearly_singular_leading(50, 1e-12);
    std::mt19937_64 rng(6);
    const Vec b = vt::uniform(50, -1, 1, rng);
    EXPECT_EQ(vt::solve_checked(t, t, b, 1, false).path, 2);
    const Refined got = refined(t, t, b, 1, false);
    expect_refined(t, t, b, 1, false, got);
    EXPECT_LE(got.iter, 5);
    EXPECT_LE(got.berr, kU);
    // The look-ahead steps over that block and passes the check at once.
    EXPECT_EQ(vt::solve_checked(t, t, b, 2, false).path, 0);
    const Refined ahead = refined(t, t, b, 2, false);
    expect_refined(t, t, b, 2, false, ahead);
    EXPECT_LT(ahead.iter, 5);
    EXPECT_LE(ahead.berr, kU);
}

// Scratch contents on entry do not matter: NaN-filled and sentinel-filled
// workspaces give the same bits.
TEST(Refine, ScratchContentsDoNotMatter)
{
    std::mt19937_64 rng(5);
    Vec t = decaying_tail(50, 2, 0.3, rng);
    t[1] = 1;
    Vec r = decaying_tail(50, 2, 0.3, rng), c = decaying_tail(50, 2, 0.3, rng);
    r[1] = c[1] = 1;
    const Vec b = vt::uniform(50, -1, 1, rng);
    for (Index pmax : {1, 2, 3, 10}) {
        SCOPED_TRACE("pmax = " + std::to_string(pmax));
        for (bool general : {false, true}) {
            const Vec& rr = general ? r : t;
            const Vec& cc = general ? c : t;
            const Refined a = refined(rr, cc, b, pmax, general, kSentinel);
            const Refined z = refined(rr, cc, b, pmax, general, -kNaN);
            EXPECT_TRUE(vt::same_bits(a.x, z.x));
            EXPECT_TRUE(vt::same_bits({a.berr, a.cond1, a.cond2}, {z.berr, z.cond1, z.cond2}));
            EXPECT_EQ(a.iter, z.iter);
            EXPECT_EQ(a.nlook, z.nlook);
        }
    }
}

// Worked small cases, failures included. On failure the outputs are the
// first solve's, and berr and iter are not written.
struct SmallCase {
    std::string name;
    bool general;
    Vec r, c, b;
    Index pmax;
    Index info;
    Vec x;        // expected x; kSentinel marks an entry left untouched
    double cond;  // expected cond1 = cond2; kSentinel when not written
    Index nlook;
    double berr;  // kSentinel when not written
    Index iter;   // -99 when not written
};

void PrintTo(const SmallCase& s, std::ostream* os) { *os << s.name; }

class RefinedSmall : public ::testing::TestWithParam<SmallCase> {};

TEST_P(RefinedSmall, OutputsAndWhatStaysUnwritten)
{
    const SmallCase& s = GetParam();
    const Refined got = refined(s.r, s.c, s.b, s.pmax, s.general);
    EXPECT_EQ(got.info, s.info);
    EXPECT_EQ(got.nlook, s.nlook);
    EXPECT_TRUE(vt::same_bits(got.x, s.x)) << "x differs";
    EXPECT_TRUE(vt::same_bits({got.cond1, got.cond2}, {s.cond, s.cond}));
    EXPECT_TRUE(vt::same_bits({got.berr}, {s.berr}));
    EXPECT_EQ(got.iter, s.iter);
    // The first solve leaves the same x, cond1, cond2, nlook and info.
    const Solved first = first_solve(s.r, s.c, s.b, s.pmax, s.general);
    EXPECT_EQ(first.info, s.info);
    if (s.info != 0) {
        EXPECT_TRUE(vt::same_bits(got.x, first.x));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refine, RefinedSmall,
    ::testing::Values(
        SmallCase{"pmax_zero_writes_only_nlook_and_info", false, {2, 1}, {}, {3, 3}, 0,
                  1, {S, S}, S, 0, S, -99},
        SmallCase{"general_pmax_negative", true, {4, 1}, {4, 8}, {5, 12}, -2, 1,
                  {S, S}, S, 0, S, -99},
        SmallCase{"n_zero", false, {}, {}, {}, 3, 1, {}, S, 0, S, -99},
        SmallCase{"general_n_zero_classical", true, {}, {}, {}, 1, 1, {}, S, 0, S, -99},
        SmallCase{"n_one", false, {4}, {}, {2}, 3, 0, {0.5}, 1, 0, 0, 0},
        SmallCase{"n_one_classical", false, {4}, {}, {2}, 1, 0, {0.5}, 1, 0, 0, 0},
        SmallCase{"n_one_zero_diagonal_fails", false, {0}, {}, {2}, 10, 2, {S}, S, 0,
                  S, -99},
        SmallCase{"general_n_one_norm_takes_c1", true, {4}, {-8}, {2}, 3, 0, {0.5}, 2,
                  0, 0, 0},
        SmallCase{"n_two_starting_block_of_two", false, {0, 1}, {}, {1, 2}, 3, 0,
                  {2, 1}, 1, 1, 0, 0},
        SmallCase{"n_two_classical_zero_diagonal_fails", false, {0, 1}, {}, {1, 2}, 1,
                  2, {S, S}, S, 0, S, -99},
        SmallCase{"n_two_classical_zero_pivot_keeps_x1", false, {1, 1}, {}, {3, 5}, 1,
                  2, {3, S}, S, 0, S, -99},
        SmallCase{"n_two", false, {2, 1}, {}, {3, 3}, 3, 0, {1, 1}, 2, 0, 0, 0},
        SmallCase{"general_n_two", true, {4, 1}, {4, 8}, {5, 12}, 10, 0, {1, 1}, 12,
                  0, 0, 0},
        SmallCase{"general_n_two_classical", true, {4, 1}, {4, 8}, {5, 12}, 1, 0,
                  {1, 1}, 12, 0, 0, 0}),
    [](const ::testing::TestParamInfo<SmallCase>& i) { return i.param.name; });

// n = 2 systems t = (1, a), b = (1, 0), whose first solution is not exact:
// refined to a backward error of at most u, x lies within
// 2 kappa u of the exact solution (1, -a) / (1 - a^2), formed here in long
// double, kappa = (1 + |a|) / (1 - |a|) being the condition number of T in
// the infinity norm. Before the step the first solve is further off for
// the nearly singular ones.
TEST(Refine, TwoByTwoToTheConditioningOfT)
{
    for (double a : {0.1, 0.7, -0.999, 1 - std::ldexp(1.0, -20)})
        for (Index pmax : {1, 2, 3}) {
            SCOPED_TRACE("a = " + std::to_string(a) + ", pmax = " + std::to_string(pmax));
            const Vec t = {1, a}, b = {1, 0};
            const Refined got = refined(t, t, b, pmax, false);
            expect_refined(t, t, b, pmax, false, got);
            EXPECT_LE(got.berr, kU);
            const long double det = 1.0L - static_cast<long double>(a) * a;
            const Vec exact = {static_cast<double>(1.0L / det),
                               static_cast<double>(-a / det)};
            const double kappa = (1 + std::fabs(a)) / (1 - std::fabs(a));
            EXPECT_LE(vt::relative_error(got.x, exact), 2 * kappa * kU);
        }
}

// An exactly singular T that the look-ahead meets only at its last 1-by-1
// step, which it takes without a zero test: info = 0 and a non-finite x,
// returned as it is with berr = Inf and no step.
TEST(Refine, NonFiniteFirstSolutionIsReturnedAsItIs)
{
    const Vec t = {1, 1}, b = {1, 2};
    for (Index pmax : {2, 3}) {
        SCOPED_TRACE("pmax = " + std::to_string(pmax));
        const Solved first = first_solve(t, t, b, pmax, false);
        ASSERT_EQ(first.info, 0);
        ASSERT_FALSE(finite(first.x));
        const Refined got = refined(t, t, b, pmax, false);
        expect_refined(t, t, b, pmax, false, got);
    }
}

} // namespace
