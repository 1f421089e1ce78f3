// The transforms fft and dft against a plain DFT in long double, and the
// Toeplitz product product_residual against a plain product in long double.
//
// Every call gets work of exactly fft.h's and tproduct.h's lengths and
// inputs of exactly n entries, so that under AddressSanitizer any access
// beyond them is caught.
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

#include "../kernels/fft.h"
#include "../kernels/tproduct.h"
#include "testutil.h"

using velkard::ProductMethod;
using vt::kSentinel;
using vt::Vec;

namespace velkard {
void PrintTo(ProductMethod m, std::ostream* os)
{
    *os << (m == ProductMethod::fft ? "fft" : "direct");
}
} // namespace velkard

namespace {

const double kEps = std::numeric_limits<double>::epsilon();
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A transform's error, ||z - Z||_2 / ||Z||_2, within kTransformTol log2 len
// for the length len of the radix-2 transforms it runs (n, or for
// Bluestein's the len >= 2n - 1 of its convolution): each of the log2 len
// levels adds a rounding error of about an eps (a sum, and a product with a
// twiddle that is itself within an eps), and Bluestein's three transforms
// and two chirp products add a small multiple of that. The worst measured
// here is 0.2 eps log2 len.
const double kTransformTol = kEps;

// A twiddle's error against exp in long double (relative to its modulus,
// 1): the cosine and sine of an angle of at most pi/4, whose own rounding is
// within an eps of pi/4.
const double kTwiddleTol = kEps;

// The error of res against b - T x in long double, as a fraction of
// ||T||_inf ||x||_inf + ||b||_inf, within kResidualTol max(log2 len, 1), len
// the FFT method's length fft_length(2n - 1): the FFT method's error is that
// of two real transforms and a product, about an eps per level of log2 len
// relative to the norms above; the direct method's a sum of at most 2n - 1
// terms in working precision, of about sqrt(n) eps on these random entries
// and of at most one eps at n = 1. The worst measured here is 0.13 eps
// log2 len.
const double kResidualTol = kEps;

// eta against ||res||_inf / (||T||_inf ||x||_inf + ||b||_inf) with ||T||_inf
// in long double: ||T||_inf is a sum of n magnitudes and eta one product,
// one sum and one quotient more, so (n + 3) eps relative.
double eta_tol(Index n) { return (n + 3) * kEps; }

std::size_t size(Index n) { return static_cast<std::size_t>(n); }

Index levels(Index len)
{
    Index l = 0;
    for (Index m = len; m > 1; m /= 2)
        ++l;
    return l;
}

bool is_power_of_two(Index n) { return (n & (n - 1)) == 0; }

// ----------------------------------------------------------- the transforms

using LVec = std::vector<long double>;

const long double kTwoPiL = 6.283185307179586476925286766559005768L;

// Z(k) = sum_j z(j) exp(-+2 pi i j k / n) in long double, the exponent's
// j k taken mod n in integers.
LVec plain_dft(const Vec& z, Index n, bool inverse)
{
    LVec re(size(n)), im(size(n));
    for (Index p = 0; p < n; ++p) {
        const long double angle = kTwoPiL * p / n;
        re[size(p)] = std::cos(angle);
        im[size(p)] = inverse ? std::sin(angle) : -std::sin(angle);
    }
    LVec out(2 * size(n));
    for (Index k = 0; k < n; ++k) {
        long double sre = 0.0L, sim = 0.0L;
        for (Index j = 0; j < n; ++j) {
            const std::size_t p =
                size(static_cast<Index>(static_cast<long long>(j) * k % n));
            const long double zr = z[2 * size(j)], zi = z[2 * size(j) + 1];
            sre += zr * re[p] - zi * im[p];
            sim += zr * im[p] + zi * re[p];
        }
        out[2 * size(k)] = sre;
        out[2 * size(k) + 1] = sim;
    }
    return out;
}

// ||got - want||_2 / ||want||_2.
double relative_error(const Vec& got, const LVec& want)
{
    long double diff = 0.0L, norm = 0.0L;
    for (std::size_t i = 0; i < want.size(); ++i) {
        diff += (got[i] - want[i]) * (got[i] - want[i]);
        norm += want[i] * want[i];
    }
    return static_cast<double>(std::sqrt(diff / norm));
}

struct TransformCase {
    Index n;
    bool inverse;
};

void PrintTo(const TransformCase& c, std::ostream* os)
{
    *os << "n = " << c.n << (c.inverse ? ", inverse" : ", forward");
}

class Transform : public ::testing::TestWithParam<TransformCase> {};

// dft, and for a power of two fft too, on random complex entries.
TEST_P(Transform, MatchesThePlainDft)
{
    const TransformCase& c = GetParam();
    std::mt19937_64 rng(static_cast<std::uint64_t>(c.n));
    const Vec z = vt::uniform(2 * size(c.n), -1.0, 1.0, rng);
    const LVec want = plain_dft(z, c.n, c.inverse);
    const Index len = is_power_of_two(c.n) ? c.n : velkard::fft_length(2 * c.n - 1);
    const double tol =
        kTransformTol * static_cast<double>(std::max<Index>(levels(len), 1));

    Vec work(size(velkard::dft_work_length(c.n)), kSentinel);
    velkard::dft_prepare(c.n, work.data());
    Vec got = z;
    velkard::dft(c.n, got.data(), c.inverse, work.data());
    EXPECT_LE(relative_error(got, want), tol) << "dft";

    // The tables are left as they were: a second transform with the same
    // preparation gives the same bits.
    Vec again = z;
    velkard::dft(c.n, again.data(), c.inverse, work.data());
    EXPECT_TRUE(vt::same_bits(again, got)) << "second dft";

    if (is_power_of_two(c.n)) {
        Vec tw(size(c.n), kSentinel);
        if (c.n >= 2)
            velkard::fft_twiddles(c.n, tw.data());
        Vec f = z;
        velkard::fft(c.n, f.data(), tw.data(), c.inverse);
        EXPECT_LE(relative_error(f, want), tol) << "fft";
    }
}

std::vector<TransformCase> transform_cases()
{
    std::vector<TransformCase> cases;
    for (Index n : {1, 2, 3, 4, 5, 7, 8, 12, 64, 97, 128, 1000, 1024})
        for (bool inverse : {false, true})
            cases.push_back({n, inverse});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FFT, Transform, ::testing::ValuesIn(transform_cases()),
                         [](const ::testing::TestParamInfo<TransformCase>& i) {
                             return "n" + std::to_string(i.param.n) +
                                    (i.param.inverse ? "_inverse" : "_forward");
                         });

// Every twiddle, the ones the symmetries give included, against exp(-2 pi i
// k / len) in long double.
TEST(FFT, TwiddlesMatchTheExponential)
{
    for (Index len : {2, 4, 8, 16, 1024, 4096}) {
        Vec tw(size(len), kSentinel);
        velkard::fft_twiddles(len, tw.data());
        long double worst = 0.0L;
        for (Index k = 0; k < len / 2; ++k) {
            const long double angle = kTwoPiL * k / len;
            const long double re = tw[2 * size(k)], im = tw[2 * size(k) + 1];
            worst = std::max(worst, std::fabs(re - std::cos(angle)));
            worst = std::max(worst, std::fabs(im + std::sin(angle)));
        }
        EXPECT_LE(static_cast<double>(worst), kTwiddleTol) << "len = " << len;
    }
}

TEST(FFT, LengthIsTheNextPowerOfTwo)
{
    const struct {
        Index m, len;
    } cases[] = {{1, 1}, {2, 2},       {3, 4},       {4, 4},
                 {5, 8}, {1023, 1024}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(velkard::fft_length(c.m), c.len) << "m = " << c.m;
}

// -------------------------------------------------------------- the product

enum class Shape { dense, band, upper, lower, symmetric, corners, ones };

struct ProductCase {
    std::string name;
    Index n;
    Shape shape;
    Index width;  // Shape::band: entries 1..width of r and c nonzero
    ProductMethod method;
};

void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.name; }

struct System {
    Vec r, c, b, x;
};

// r, c, b and x of the case's shape, uniform in [-1, 1]; c(1) is a NaN,
// which the product must not read.
System system_of(const ProductCase& pc)
{
    std::mt19937_64 rng(static_cast<std::uint64_t>(pc.n) * 131 +
                        static_cast<std::uint64_t>(pc.shape));
    const std::size_t n = size(pc.n);
    System s{vt::uniform(n, -1.0, 1.0, rng), vt::uniform(n, -1.0, 1.0, rng),
             vt::uniform(n, -1.0, 1.0, rng), vt::uniform(n, -1.0, 1.0, rng)};
    for (std::size_t k = 1; k < n; ++k) {
        switch (pc.shape) {
        case Shape::dense:
            break;
        case Shape::band:
            if (k >= size(pc.width))
                s.r[k] = s.c[k] = 0.0;
            break;
        case Shape::upper:
            s.c[k] = 0.0;
            break;
        case Shape::lower:
            s.r[k] = 0.0;
            break;
        case Shape::symmetric:
            s.c[k] = s.r[k];
            break;
        case Shape::corners:
            if (k + 1 < n)
                s.r[k] = s.c[k] = 0.0;
            break;
        case Shape::ones:
            s.r[k] = s.c[k] = 1.0;
            break;
        }
    }
    if (pc.shape == Shape::ones)
        s.r[0] = 1.0;
    s.c[0] = kNaN;
    return s;
}

// b - T x and ||T||_inf in long double.
struct Plain {
    LVec res;
    long double tnorm = 0.0L;
};

Plain plain_residual(const System& s)
{
    const std::size_t n = s.b.size();
    Plain p;
    p.res.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        long double sum = s.b[i], row = 0.0L;
        for (std::size_t j = 0; j < n; ++j) {
            sum -= static_cast<long double>(vt::entry(s.r, s.c, i, j)) * s.x[j];
            row += std::fabs(vt::entry(s.r, s.c, i, j));
        }
        p.res[i] = sum;
        p.tnorm = std::max(p.tnorm, row);
    }
    return p;
}

struct Product {
    Vec res;
    double eta = kSentinel;
    ProductMethod method = ProductMethod::direct;
};

// product_prepare and product_residual on exactly sized work.
Product product(const System& s)
{
    const Index n = vt::order(s.b);
    Vec work(size(velkard::product_work_length(n)), kSentinel);
    velkard::product_prepare(n, s.r.data(), s.c.data(), work.data());
    Product p;
    p.method = velkard::product_method(work.data());
    p.res.assign(size(n), kSentinel);
    p.eta = velkard::product_residual(n, s.r.data(), s.c.data(), s.b.data(),
                                      s.x.data(), work.data(), p.res.data());
    return p;
}

class ProductOf : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ProductOf, MatchesThePlainProduct)
{
    const ProductCase& pc = GetParam();
    const System s = system_of(pc);
    const Product got = product(s);
    const Plain want = plain_residual(s);
    EXPECT_EQ(got.method, pc.method);

    const double xnorm = vt::norm_inf(s.x), bnorm = vt::norm_inf(s.b);
    const double scale = static_cast<double>(want.tnorm) * xnorm + bnorm;
    const Index len = velkard::fft_length(2 * pc.n - 1);
    const double tol =
        kResidualTol * static_cast<double>(std::max<Index>(levels(len), 1));
    long double worst = 0.0L;
    for (std::size_t i = 0; i < s.b.size(); ++i)
        worst = std::max(worst, std::fabs(got.res[i] - want.res[i]));
    EXPECT_LE(static_cast<double>(worst), tol * scale);

    const double eta = vt::norm_inf(got.res) / scale;
    EXPECT_NEAR(got.eta, eta, eta_tol(pc.n) * eta);
}

// One preparation serves many residuals: a second x gives the bits that a
// fresh preparation gives.
TEST_P(ProductOf, TablesServeAnotherResidual)
{
    const ProductCase& pc = GetParam();
    const System s = system_of(pc);
    const Index n = pc.n;
    Vec work(size(velkard::product_work_length(n)), kSentinel);
    velkard::product_prepare(n, s.r.data(), s.c.data(), work.data());
    Vec res(size(n), kSentinel);
    velkard::product_residual(n, s.r.data(), s.c.data(), s.b.data(), s.x.data(),
                              work.data(), res.data());

    System other = s;
    std::mt19937_64 rng(7);
    other.x = vt::uniform(size(n), -1.0, 1.0, rng);
    Vec second(size(n), kSentinel);
    const double eta =
        velkard::product_residual(n, s.r.data(), s.c.data(), s.b.data(),
                                  other.x.data(), work.data(), second.data());
    const Product fresh = product(other);
    EXPECT_TRUE(vt::same_bits(second, fresh.res));
    EXPECT_EQ(eta, fresh.eta);
}

// Scaling T by 2^j and x by 2^k (and b by 2^(j + k)) scales res by
// 2^(j + k) bit for bit and leaves eta's bits as they are.
TEST_P(ProductOf, IsHomogeneousUnderPowersOfTwo)
{
    const ProductCase& pc = GetParam();
    const System s = system_of(pc);
    const Product base = product(s);
    const struct {
        int j, k;
    } scales[] = {{300, 0},    {-300, 0},   {0, 300},   {0, -300},
                  {300, -300}, {-300, 300}, {300, 300}, {-300, -300}};
    for (const auto& e : scales) {
        System scaled = s;
        for (double& v : scaled.r)
            v = std::ldexp(v, e.j);
        for (double& v : scaled.c)
            v = std::ldexp(v, e.j);
        for (double& v : scaled.x)
            v = std::ldexp(v, e.k);
        for (double& v : scaled.b)
            v = std::ldexp(v, e.j + e.k);
        Product got = product(scaled);
        for (double& v : got.res)
            v = std::ldexp(v, -(e.j + e.k));
        EXPECT_TRUE(vt::same_bits(got.res, base.res))
            << "2^" << e.j << " T, 2^" << e.k << " x";
        EXPECT_TRUE(vt::same_bits({got.eta}, {base.eta}))
            << "2^" << e.j << " T, 2^" << e.k << " x";
    }
}

const ProductMethod kDirect = ProductMethod::direct;
const ProductMethod kFft = ProductMethod::fft;

INSTANTIATE_TEST_SUITE_P(
    Product, ProductOf,
    ::testing::Values(
        ProductCase{"order_1", 1, Shape::dense, 0, kDirect},
        ProductCase{"order_2", 2, Shape::dense, 0, kDirect},
        ProductCase{"order_3", 3, Shape::dense, 0, kDirect},
        ProductCase{"order_17_dense_is_cheaper_directly", 17, Shape::dense, 0,
                    kDirect},
        ProductCase{"order_17_symmetric", 17, Shape::symmetric, 0, kDirect},
        ProductCase{"order_100_dense_takes_the_fft", 100, Shape::dense, 0, kFft},
        ProductCase{"order_100_band_of_20_is_cheaper_directly", 100, Shape::band,
                    20, kDirect},
        ProductCase{"order_100_upper_triangular", 100, Shape::upper, 0, kDirect},
        ProductCase{"order_1000_dense", 1000, Shape::dense, 0, kFft},
        ProductCase{"order_1000_symmetric", 1000, Shape::symmetric, 0, kFft},
        ProductCase{"order_1000_upper_triangular", 1000, Shape::upper, 0, kFft},
        ProductCase{"order_1000_lower_triangular", 1000, Shape::lower, 0, kFft},
        ProductCase{"order_1000_tridiagonal", 1000, Shape::band, 2, kDirect},
        ProductCase{"order_1000_band_of_60_takes_the_fft", 1000, Shape::band, 60,
                    kFft},
        ProductCase{"order_1000_only_diagonal_and_corners", 1000, Shape::corners, 0,
                    kDirect}),
    [](const ::testing::TestParamInfo<ProductCase>& i) { return i.param.name; });

// eta for a 2-by-2 system worked by hand: T = [2 1; -1 2], x = (1, -2),
// b = (1, 1): T x = (0, -5), res = (1, 6), ||T||_inf = 3, so eta = 6 / 7.
TEST(Product, BackwardErrorOfAWorkedExample)
{
    const System s{{2.0, 1.0}, {kNaN, -1.0}, {1.0, 1.0}, {1.0, -2.0}};
    const Product got = product(s);
    EXPECT_TRUE(vt::same_bits(got.res, {1.0, 6.0}));
    EXPECT_EQ(got.eta, 6.0 / 7.0);
}

// A non-finite entry of x or of res makes eta a NaN, on either method.
struct NonFiniteCase {
    std::string name;
    Index n;  // 5: the direct method; 1000: the FFT method
    Shape shape;
    char vector;  // 'r', 'b' or 'x': the one whose entry at is set to value;
                  // 'X': every entry of x
    std::size_t at;
    double value;
    ProductMethod method;
};

void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

class NonFinite : public ::testing::TestWithParam<NonFiniteCase> {};

TEST_P(NonFinite, GivesNaN)
{
    const NonFiniteCase& nc = GetParam();
    System s = system_of({nc.name, nc.n, nc.shape, 0, kDirect});
    if (nc.shape == Shape::upper) {
        // Only the superdiagonal: column 1 of T is zero, so x(1) meets no
        // nonzero entry and res stays finite whatever x(1) is.
        for (double& v : s.r)
            v = 0.0;
        s.r[1] = 0.5;
    }
    if (nc.vector == 'X') {
        for (double& v : s.x)
            v = nc.value;
    } else {
        Vec& v = nc.vector == 'r' ? s.r : nc.vector == 'b' ? s.b : s.x;
        v[nc.at] = nc.value;
    }
    const Product got = product(s);
    EXPECT_EQ(got.method, nc.method);
    EXPECT_TRUE(std::isnan(got.eta)) << got.eta;
}

INSTANTIATE_TEST_SUITE_P(
    Product, NonFinite,
    ::testing::Values(
        NonFiniteCase{"nan_in_x_direct", 5, Shape::dense, 'x', 2, kNaN, kDirect},
        NonFiniteCase{"inf_in_x_direct", 5, Shape::dense, 'x', 4, -kInf, kDirect},
        NonFiniteCase{"nan_in_x_fft", 1000, Shape::dense, 'x', 500, kNaN, kFft},
        NonFiniteCase{"inf_in_x_fft", 1000, Shape::dense, 'x', 0, kInf, kFft},
        NonFiniteCase{"inf_in_x_where_its_column_of_t_is_zero", 5, Shape::upper,
                      'x', 0, kInf, kDirect},
        NonFiniteCase{"inf_in_b_direct", 5, Shape::dense, 'b', 1, kInf, kDirect},
        NonFiniteCase{"inf_in_b_fft", 1000, Shape::dense, 'b', 999, kInf, kFft},
        NonFiniteCase{"nan_in_r_direct", 5, Shape::dense, 'r', 3, kNaN, kDirect},
        NonFiniteCase{"nan_in_r_fft", 1000, Shape::dense, 'r', 10, kNaN, kFft},
        // Every entry of T 1 and of x 1e308: T x overflows.
        NonFiniteCase{"t_x_overflows_direct", 5, Shape::ones, 'X', 0, 1e308,
                      kDirect},
        NonFiniteCase{"t_x_overflows_fft", 1000, Shape::ones, 'X', 0, 1e308, kFft}),
    [](const ::testing::TestParamInfo<NonFiniteCase>& i) { return i.param.name; });

// 0 / 0 counts as 0: res = 0 and ||T|| ||x|| + ||b|| = 0.
TEST(Product, ZeroOverZeroIsZero)
{
    const struct {
        const char* name;
        Index n;
        bool zero_t;  // T = 0 with x random, else x = 0 with T random
        ProductMethod method;
    } cases[] = {{"zero_t_direct", 5, true, kDirect},
                 {"zero_x_direct", 5, false, kDirect},
                 {"zero_t_order_1000_has_no_diagonal", 1000, true, kDirect},
                 {"zero_x_fft", 1000, false, kFft}};
    for (const auto& zc : cases) {
        System s = system_of({zc.name, zc.n, Shape::dense, 0, kDirect});
        for (double& v : zc.zero_t ? s.r : s.x)
            v = 0.0;
        if (zc.zero_t)
            for (std::size_t k = 1; k < s.c.size(); ++k)
                s.c[k] = 0.0;
        for (double& v : s.b)
            v = 0.0;
        const Product got = product(s);
        EXPECT_EQ(got.method, zc.method) << zc.name;
        EXPECT_EQ(vt::norm_inf(got.res), 0.0) << zc.name;
        EXPECT_EQ(got.eta, 0.0) << zc.name;
    }
}

} // namespace
