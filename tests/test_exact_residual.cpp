// The number-theoretic transforms and their arithmetic (ntt.h) against
// plain modular loops, and exact_residual against the residual formed
// exactly in 32-bit digits and rounded once.
//
// Every call of exact_residual gets work of exactly
// exact_residual_work_length(n) reals and vectors of exactly n entries, so
// that under AddressSanitizer any access beyond them is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "../kernels/exact_residual.h"
#include "../kernels/ntt.h"

using velkard::Montgomery;
using velkard::NttPrime;
using velkard::Word;

namespace {

using Vec = std::vector<double>;

const double kU = 0x1p-53;

std::size_t size(Index n) { return static_cast<std::size_t>(n); }

// ------------------------------------------------ plain modular arithmetic

// a b as (hi, lo) by 64 shifts and adds.
velkard::Wide shift_add_product(Word a, Word b)
{
    Word lo = 0, hi = 0;
    for (int k = 63; k >= 0; --k) {
        hi = (hi << 1) | (lo >> 63);
        lo <<= 1;
        if ((b >> k) & 1) {
            const Word t = lo + a;
            hi += t < lo;
            lo = t;
        }
    }
    return {lo, hi};
}

// a b mod p by doubling and adding, for a, b < p < 2^63.
Word mulmod(Word a, Word b, Word p)
{
    Word acc = 0;
    for (int k = 63; k >= 0; --k) {
        acc = acc >= p - acc ? acc - (p - acc) : acc + acc;
        if ((b >> k) & 1)
            acc = acc >= p - a ? acc - (p - a) : acc + a;
    }
    return acc;
}

Word powmod(Word a, Word e, Word p)
{
    Word acc = 1 % p;
    for (; e != 0; e >>= 1) {
        if (e & 1)
            acc = mulmod(acc, a, p);
        a = mulmod(a, a, p);
    }
    return acc;
}

// Miller-Rabin with the first twelve primes as bases, which decides
// primality for every n < 3.3 10^24.
bool is_prime(Word n)
{
    const Word bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    if (n < 2)
        return false;
    for (Word q : bases)
        if (n % q == 0)
            return n == q;
    Word d = n - 1;
    int s = 0;
    for (; d % 2 == 0; d /= 2)
        ++s;
    for (Word a : bases) {
        Word y = powmod(a, d, n);
        if (y == 1 || y == n - 1)
            continue;
        bool composite = true;
        for (int k = 1; k < s && composite; ++k) {
            y = mulmod(y, y, n);
            composite = y != n - 1;
        }
        if (composite)
            return false;
    }
    return true;
}

// ----------------------------------------------------- the 128-bit product

TEST(WideProduct, HalvesAndNativeMatchShiftAndAdd)
{
    const Word m = ~Word(0);
    std::vector<Word> v = {0, 1, 2, 0xffffffffu, Word(1) << 32,
                           (Word(1) << 32) + 1, Word(1) << 63, m, m - 1,
                           0x3ea0000000000001u};
    std::mt19937_64 rng(7);
    for (int k = 0; k < 200; ++k)
        v.push_back(rng() >> (rng() % 64));
    for (Word a : v)
        for (Word b : v) {
            const velkard::Wide want = shift_add_product(a, b);
            const velkard::Wide halves = velkard::mul_wide_halves(a, b);
            const velkard::Wide native = velkard::mul_wide(a, b);
            ASSERT_EQ(halves.lo, want.lo) << a << " * " << b;
            ASSERT_EQ(halves.hi, want.hi) << a << " * " << b;
            ASSERT_EQ(native.lo, want.lo) << a << " * " << b;
            ASSERT_EQ(native.hi, want.hi) << a << " * " << b;
#if defined(__SIZEOF_INT128__)
            const velkard::NativeWide t = velkard::NativeWide(a) * b;
            ASSERT_EQ(halves.lo, Word(t));
            ASSERT_EQ(halves.hi, Word(t >> 64));
#endif
        }
}

// ------------------------------------------------------------- the primes

class Prime : public ::testing::TestWithParam<int> {};

// p is prime and below 2^62, 2^log2_order divides p - 1, and g^((p-1)/2) =
// -1, so that g^((p - 1) / 2^log2_order) has order 2^log2_order exactly.
TEST_P(Prime, IsPrimeWithARootOfTheStatedOrder)
{
    const NttPrime& q = velkard::kNttPrimes[GetParam()];
    EXPECT_TRUE(is_prime(q.p));
    EXPECT_LT(q.p, Word(1) << 62);
    EXPECT_GE(q.log2_order, velkard::kNttMaxLog2);
    EXPECT_EQ((q.p - 1) % (Word(1) << q.log2_order), Word(0));
    EXPECT_EQ(powmod(q.g, (q.p - 1) / 2, q.p), q.p - 1);
    const Word w = powmod(q.g, (q.p - 1) >> q.log2_order, q.p);
    EXPECT_EQ(powmod(w, Word(1) << (q.log2_order - 1), q.p), q.p - 1);
}

// mont_mul(a, b) R = a b, and mont_mul_lazy's the same mod p from words up
// to 2p, pow_mod against plain powers, and the constants.
TEST_P(Prime, MontgomeryMatchesPlainArithmetic)
{
    const Word p = velkard::kNttPrimes[GetParam()].p;
    const Montgomery m = velkard::montgomery(p);
    const Word r1 = (Word(0) - p) % p;
    EXPECT_EQ(m.r1, r1);
    EXPECT_EQ(m.r2, mulmod(r1, r1, p));
    EXPECT_EQ(m.p * m.pinv, Word(1));
    std::mt19937_64 rng(static_cast<std::uint64_t>(GetParam()));
    std::vector<Word> v = {0, 1, 2, p - 1, p - 2, p / 2};
    for (int k = 0; k < 100; ++k)
        v.push_back(rng() % p);
    for (Word a : v)
        for (Word b : v) {
            const Word t = velkard::mont_mul(m, a, b);
            ASSERT_LT(t, p);
            ASSERT_EQ(mulmod(t, r1, p), mulmod(a, b, p)) << a << " * " << b;
            // Words in [p, 2p) stand for the same residues, lazily.
            const Word lazy = velkard::mont_mul_lazy(m, a + p, b + p);
            ASSERT_LT(lazy, 2 * p);
            ASSERT_EQ(mulmod(lazy % p, r1, p), mulmod(a, b, p)) << a << " * " << b;
        }
    for (Word a : v) {
        const Word e = rng();
        ASSERT_EQ(velkard::pow_mod(m, a, e), powmod(a, e, p));
    }
}

// The product of the primes, which the residual's integers need: > 2^185;
// and the primes within a factor 2 of each other, as the recovery assumes.
TEST(Primes, FitTheRecoveryOfTheResidual)
{
    double bits = 0.0;
    Word lo = ~Word(0), hi = 0;
    for (const NttPrime& q : velkard::kNttPrimes) {
        bits += std::log2(static_cast<double>(q.p));
        lo = std::min(lo, q.p);
        hi = std::max(hi, q.p);
    }
    EXPECT_GT(bits, 185.5);
    EXPECT_LT(hi, 2 * lo);
}

INSTANTIATE_TEST_SUITE_P(EachPrime, Prime,
                         ::testing::Range(0, velkard::kNttPrimeCount));

// ---------------------------------------------------------- the transforms

struct LengthCase {
    int prime;
    Index len;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << "prime " << c.prime << ", len " << c.len;
}

class Transform : public ::testing::TestWithParam<LengthCase> {};

Index bit_reversed(Index k, Index len)
{
    Index r = 0;
    for (Index m = 1; m < len; m *= 2) {
        r = 2 * r + (k & 1);
        k /= 2;
    }
    return r;
}

// Random residues as words in doubles, len of them.
Vec random_words(Index len, Word p, std::mt19937_64& rng)
{
    Vec v(size(len));
    for (Index k = 0; k < len; ++k)
        velkard::set_word(v.data(), k, rng() % p);
    return v;
}

// ntt_forward against the plain sum at bit-reversed positions, and
// forward, pointwise product, inverse against the plain cyclic convolution;
// the transforms' words below 2p, congruent to the sums mod p.
TEST_P(Transform, MatchesPlainSums)
{
    const LengthCase& c = GetParam();
    const NttPrime& q = velkard::kNttPrimes[c.prime];
    const Word p = q.p;
    const Montgomery m = velkard::montgomery(p);
    const Index len = c.len;
    std::mt19937_64 rng(static_cast<std::uint64_t>(len) * 3 + c.prime);
    Vec tw(size(len)), itw(size(len));
    if (len >= 2)
        velkard::ntt_tables(m, q, len, tw.data(), itw.data());
    const Word w = powmod(q.g, (p - 1) / Word(len), p);

    const Vec f = random_words(len, p, rng);
    const Vec h = random_words(len, p, rng);
    Vec ft = f, ht = h;
    velkard::ntt_forward(m, len, ft.data(), tw.data());
    velkard::ntt_forward(m, len, ht.data(), tw.data());
    for (Index k = 0; k < len; ++k) {
        Word want = 0;
        for (Index j = 0; j < len; ++j)
            want = (want + mulmod(velkard::word(f.data(), j),
                                  powmod(w, Word(j * k % len), p), p)) % p;
        const Word got = velkard::word(ft.data(), bit_reversed(k, len));
        ASSERT_LT(got, 2 * p);
        ASSERT_EQ(got % p, want) << "forward, k = " << k;
    }

    // The product's R^-1 and the inverse's factor len are taken out after.
    for (Index k = 0; k < len; ++k)
        velkard::set_word(ft.data(), k,
                          velkard::mont_mul(m, velkard::word(ft.data(), k),
                                            velkard::word(ht.data(), k)));
    velkard::ntt_inverse(m, len, ft.data(), itw.data());
    const Word undo = mulmod(m.r1, p - (p - 1) / Word(len), p);
    for (Index i = 0; i < len; ++i) {
        Word want = 0;
        for (Index j = 0; j < len; ++j)
            want = (want + mulmod(velkard::word(f.data(), j),
                                  velkard::word(h.data(), (i - j + len) % len),
                                  p)) % p;
        const Word got = velkard::word(ft.data(), i);
        ASSERT_LT(got, 2 * p);
        ASSERT_EQ(mulmod(got % p, undo, p), want) << "convolution, i = " << i;
    }
}

std::vector<LengthCase> length_cases()
{
    std::vector<LengthCase> cases;
    for (int q = 0; q < velkard::kNttPrimeCount; ++q)
        for (Index len = 1; len <= 64; len *= 2)
            cases.push_back({q, len});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, Transform,
                         ::testing::ValuesIn(length_cases()));

// ------------------------------------------------ the exact reference sum

// A sum of exact products of doubles in signed 32-bit digits: a factor v =
// +-M 2^E (M < 2^53, E >= -1126) is three digits aligned to multiples of
// 32 bits above 2^-1152, so a product of two factors lies in digit
// products at offsets above 2^-2304; every finite double and product fits.
class ExactSum {
public:
    ExactSum() : slot_(kSlots, 0) {}

    void add_product(double a, double b)
    {
        if (a == 0.0 || b == 0.0)
            return;
        int qa, qb;
        std::uint32_t da[3], db[3];
        digits(a, &qa, da);
        digits(b, &qb, db);
        const bool negative = (a < 0.0) != (b < 0.0);
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) {
                const std::uint64_t t = std::uint64_t(da[k]) * db[l];
                const std::size_t at = std::size_t(qa + qb + k + l);
                const std::int64_t lo = std::int64_t(t & 0xffffffffu);
                const std::int64_t hi = std::int64_t(t >> 32);
                slot_[at] += negative ? -lo : lo;
                slot_[at + 1] += negative ? -hi : hi;
            }
    }

    void add(double a) { add_product(a, 1.0); }

    // The sum rounded to the nearest double, ties to even.
    double rounded() const
    {
        std::vector<std::uint32_t> d(kSlots);
        std::int64_t carry = 0;
        for (int j = 0; j < kSlots; ++j) {
            const std::int64_t v = slot_[size(j)] + carry;
            carry = v >= 0 ? v / (std::int64_t(1) << 32)
                           : -((-v + 0xffffffff) / (std::int64_t(1) << 32));
            d[size(j)] = std::uint32_t(v - carry * (std::int64_t(1) << 32));
        }
        const bool negative = carry < 0;
        if (negative) {
            std::uint64_t c = 1;
            for (auto& x : d) {
                const std::uint64_t t = std::uint64_t(std::uint32_t(~x)) + c;
                x = std::uint32_t(t);
                c = t >> 32;
            }
        }
        int top = kSlots * 32 - 1;
        while (top >= 0 && !bit(d, top))
            --top;
        if (top < 0)
            return 0.0;
        // Bit j weighs 2^(j - 2304); the last kept bit is 52 below the top
        // one, or the subnormals' 2^-1074.
        const int last = std::max(top - 52, 2304 - 1074);
        std::uint64_t mant = 0;
        for (int j = top; j >= last; --j)
            mant = 2 * mant + bit(d, j);
        bool sticky = false;
        for (int j = last - 2; j >= 0 && !sticky; --j)
            sticky = bit(d, j);
        const bool half = last >= 1 && bit(d, last - 1);
        if (half && (sticky || (mant & 1)))
            ++mant;
        const double v = std::ldexp(static_cast<double>(mant), last - 2304);
        return negative ? -v : v;
    }

private:
    static constexpr int kSlots = 140;

    static void digits(double v, int* q, std::uint32_t d[3])
    {
        int e;
        const double f = std::frexp(std::fabs(v), &e);
        const std::uint64_t mant = std::uint64_t(std::ldexp(f, 53));
        const int t = e - 53 + 1152;
        *q = t / 32;
        const int rr = t % 32;
        const std::uint64_t lo = mant << rr;
        const std::uint64_t hi = rr == 0 ? 0 : mant >> (64 - rr);
        d[0] = std::uint32_t(lo);
        d[1] = std::uint32_t(lo >> 32);
        d[2] = std::uint32_t(hi);
    }

    static bool bit(const std::vector<std::uint32_t>& d, int j)
    {
        return (d[size(j / 32)] >> (j % 32)) & 1;
    }

    std::vector<std::int64_t> slot_;
};

// RN(b(i) - (T x)(i)) for every i.
Vec rounded_residual(Index n, const Vec& r, const Vec& c, const Vec& b,
                     const Vec& x)
{
    Vec want(size(n));
    for (Index i = 0; i < n; ++i) {
        ExactSum s;
        s.add(b[size(i)]);
        for (Index j = 0; j < n; ++j) {
            const double t = j >= i ? r[size(j - i)] : c[size(i - j)];
            s.add_product(-t, x[size(j)]);
        }
        want[size(i)] = s.rounded();
    }
    return want;
}

TEST(ExactSum, RoundsTiesToEvenAndSubnormals)
{
    struct Case {
        const char* name;
        std::vector<double> terms;
        double want;
    };
    const std::vector<Case> cases = {
        {"tie, to even below", {1.0, 0x1p-53}, 1.0},
        {"tie, to even above", {1.0 + 0x1p-52, 0x1p-53}, 1.0 + 0x1p-51},
        {"just above a tie", {1.0, 0x1p-53, 0x1p-300}, 1.0 + 0x1p-52},
        {"just below a tie", {1.0, 0x1p-53, -0x1p-300}, 1.0},
        {"cancellation to a subnormal", {0x1p-1000, -0x1p-1000, 0x1p-1070}, 0x1p-1070},
        {"negative sum", {-3.0, 0.5}, -2.5},
        {"zero", {2.0, -2.0}, 0.0},
    };
    for (const Case& c : cases) {
        ExactSum s;
        for (double t : c.terms)
            s.add(t);
        EXPECT_EQ(s.rounded(), c.want) << c.name;
    }
}

// ---------------------------------------------------------- exact_residual

enum class Data {
    integers,  // integers below 2^53: every truncation is exact
    random,    // 53-bit entries within 2^-20 of the largest: exact too
    wide,      // x and the matrix over 2^-150 .. 2^150: truncations err
    cancel,    // b the rounded T x: res of the size of b's last place
    b_above,   // b near 2^250 over a product near 2^-200
    b_below,   // b near 2^-250 under a product near 2^100
};

const char* name(Data d)
{
    switch (d) {
    case Data::integers: return "integers";
    case Data::random: return "random";
    case Data::wide: return "wide";
    case Data::cancel: return "cancel";
    case Data::b_above: return "b_above";
    case Data::b_below: return "b_below";
    }
    return "?";
}

struct ResidualCase {
    Index n;
    Data data;
    bool symmetric;
};

void PrintTo(const ResidualCase& c, std::ostream* os)
{
    *os << "n = " << c.n << ", " << name(c.data)
        << (c.symmetric ? ", r == c" : ", r != c");
}

class Residual : public ::testing::TestWithParam<ResidualCase> {};

// A 53-bit random significand in [1, 2) with a random sign, times 2^e.
double random_entry(std::mt19937_64& rng, int e)
{
    const double f = 1.0 + std::ldexp(double(rng() >> 12), -52);
    return std::ldexp(rng() & 1 ? -f : f, e);
}

// The truncation bound of exact_residual.h for order n and maxima amax,
// xmax: 2^(2 - B) n amax xmax (1 + 2^-50).
double bound(Index n, double amax, double xmax)
{
    int l = 0;
    while ((Index(1) << l) < n)
        ++l;
    const int bits = (184 - l) / 2;
    return std::ldexp(double(n) * amax * xmax, 2 - bits) * (1.0 + 0x1p-50);
}

// res against RN(b - T x) formed exactly: bit for bit where the truncations
// are exact (every case but wide), else within u (|res| + |RN|) + E, the
// rounding of each and the returned E; E itself within the header's bound.
TEST_P(Residual, MatchesTheExactResidual)
{
    const ResidualCase& c = GetParam();
    const Index n = c.n;
    std::mt19937_64 rng(static_cast<std::uint64_t>(n) * 8 + unsigned(c.data));
    Vec r(size(n)), cc(size(n)), b(size(n)), x(size(n));
    auto fill = [&](Vec& v, int lo, int hi) {
        for (double& t : v) {
            if (c.data == Data::integers)
                t = std::ldexp(double(std::int64_t(rng() >> 11) - (std::int64_t(1) << 52)), lo);
            else
                t = random_entry(rng, lo + int(rng() % unsigned(hi - lo + 1)));
        }
    };
    switch (c.data) {
    case Data::integers:
        fill(r, 0, 0), fill(cc, 0, 0), fill(x, 0, 0), fill(b, 20, 20);
        break;
    case Data::random:
    case Data::cancel:
        fill(r, -20, 0), fill(cc, -20, 0), fill(x, -20, 0), fill(b, -20, 0);
        break;
    case Data::wide:
        fill(r, -150, 150), fill(cc, -150, 150), fill(x, -150, 150), fill(b, -10, 10);
        for (Index k = 0; k < n; k += 5)
            x[size(k)] = 0.0;
        break;
    case Data::b_above:
        fill(r, -100, -100), fill(cc, -100, -100), fill(x, -100, -100), fill(b, 250, 250);
        break;
    case Data::b_below:
        fill(r, 50, 50), fill(cc, 50, 50), fill(x, 50, 50), fill(b, -250, -250);
        break;
    }
    if (c.symmetric)
        cc = r;
    if (c.data == Data::cancel) {
        const Vec zero(size(n), 0.0);
        b = rounded_residual(n, r, cc, zero, x);
        for (double& t : b)
            t = -t;
    }

    const Vec want = rounded_residual(n, r, cc, b, x);
    Vec work(size(velkard::exact_residual_work_length(n)));
    Vec res(size(n));
    const double e = velkard::exact_residual(n, r.data(), cc.data(), b.data(),
                                             x.data(), work.data(), res.data());

    double amax = 0.0, xmax = 0.0;
    for (Index k = 0; k < n; ++k) {
        amax = std::max(amax, std::fabs(r[size(k)]));
        if (k > 0)
            amax = std::max(amax, std::fabs(cc[size(k)]));
        xmax = std::max(xmax, std::fabs(x[size(k)]));
    }
    EXPECT_GE(e, 0.0);
    EXPECT_LE(e, bound(n, amax, xmax));
    bool tiny = true;
    for (Index i = 0; i < n; ++i) {
        const double got = res[size(i)], w = want[size(i)];
        if (c.data == Data::wide) {
            ASSERT_LE(std::fabs(got - w),
                      (kU * (std::fabs(got) + std::fabs(w)) + e) * (1.0 + 0x1p-50))
                << "row " << i + 1 << ": " << got << " against " << w << ", E = " << e;
        } else {
            ASSERT_EQ(got, w) << "row " << i + 1;
        }
        tiny = tiny && std::fabs(w) <= 0x1p-50 * std::fabs(b[size(i)]);
    }
    if (c.data == Data::cancel) {
        EXPECT_TRUE(tiny) << "the residual should be of the size of b's last place";
    }
}

std::vector<ResidualCase> residual_cases()
{
    const Index sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 32, 33, 100,
                           255, 256, 257, 1000, 1023, 1024, 1025};
    std::vector<ResidualCase> cases;
    for (Data d : {Data::integers, Data::random, Data::wide, Data::cancel,
                   Data::b_above, Data::b_below})
        for (Index n : sizes)
            for (bool symmetric : {false, true})
                cases.push_back({n, d, symmetric});
    for (Data d : {Data::random, Data::wide, Data::cancel})
        cases.push_back({3000, d, false});
    cases.push_back({2048, Data::integers, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Orders, Residual,
                         ::testing::ValuesIn(residual_cases()));

// Rows on both sides of a tie between doubles. With r = (1, 2^-53) and x =
// (1 + 2^-52, 1), row 1 of T x is 1 + 2^-52 + 2^-53, halfway between 1 +
// 2^-52 and 1 + 2^-51 and far above 2^-200, so a b(1) of +-2^-200, all
// below the product's last bit, decides the rounding, and b(1) = 0 leaves
// the tie to the even 1 + 2^-51; with x = (1, 1) the tie 1 + 2^-53 has the
// even neighbour below. The last case is a tie of integers.
TEST(ExactResidual, RoundsTiesOnTheFractionOfB)
{
    struct Case {
        const char* name;
        Vec r, x;
        double b1, want1;
    };
    const double up = 1.0 + 0x1p-52;
    const std::vector<Case> cases = {
        {"tie, to even", {1.0, 0x1p-53}, {up, 1.0}, 0.0, -(1.0 + 0x1p-51)},
        {"b past the tie", {1.0, 0x1p-53}, {up, 1.0}, -0x1p-200, -(1.0 + 0x1p-51)},
        {"b short of the tie", {1.0, 0x1p-53}, {up, 1.0}, 0x1p-200, -up},
        {"positive, b short of the tie", {1.0, 0x1p-53}, {-up, -1.0}, -0x1p-200, up},
        {"positive, b past the tie", {1.0, 0x1p-53}, {-up, -1.0}, 0x1p-200, 1.0 + 0x1p-51},
        {"tie, to even below", {1.0, 0x1p-53}, {1.0, 1.0}, 0.0, -1.0},
        {"b past a tie, even below", {1.0, 0x1p-53}, {1.0, 1.0}, -0x1p-200, -up},
        {"integers, tie to even", {0x1p53 + 2.0, 0.0}, {1.0, 0.0}, -1.0, -(0x1p53 + 4.0)},
    };
    for (const Case& c : cases) {
        const Vec cc = {0.0, 0.0}, b = {c.b1, 0.0};
        Vec work(size(velkard::exact_residual_work_length(2))), res(2);
        velkard::exact_residual(2, c.r.data(), cc.data(), b.data(), c.x.data(),
                                work.data(), res.data());
        EXPECT_EQ(res[0], c.want1) << c.name;
        EXPECT_EQ(res, rounded_residual(2, c.r, cc, b, c.x)) << c.name;
    }
}

// Zero data give b exactly with E = 0; orders outside the range write
// nothing; the work length fits Index and stays within 19 n.
TEST(ExactResidual, EdgesOfItsDomain)
{
    const Index n = 5;
    const Vec r = {0.0, 0.0, 0.0, 0.0, 0.0}, b = {1.0, -2.0, 0x1p-1074, 3.0, 0.0};
    const Vec x = {1.0, 2.0, 3.0, 4.0, 5.0};
    Vec work(size(velkard::exact_residual_work_length(n))), res(size(n), -7.0);
    EXPECT_EQ(velkard::exact_residual(n, r.data(), r.data(), b.data(), x.data(),
                                      work.data(), res.data()), 0.0);
    EXPECT_EQ(res, b);
    EXPECT_EQ(velkard::exact_residual(0, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr), 0.0);
    EXPECT_EQ(velkard::exact_residual(velkard::kExactResidualMaxOrder + 1,
                                      nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr), -1.0);
    for (Index m : {Index(1), Index(2), Index(3), Index(1000), Index(1025),
                    velkard::kExactResidualMaxOrder}) {
        // In doubles: 24 n overflows a 32-bit Index at the largest order.
        const Index len = velkard::exact_residual_work_length(m);
        EXPECT_GT(len, 0) << m;
        EXPECT_LE(double(len), 19.0 * double(m)) << m;
    }
}

} // namespace
