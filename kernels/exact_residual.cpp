// exact_residual: b - T x for a Toeplitz T from the exact product of the
// truncated T and x, by number-theoretic transforms.
//
// Row i of T x is the correlation sum_j a(j - i) x(j), a(k) = r(k + 1) for
// k >= 0 and c(1 - k) for k < 0, which is the circular convolution of x
// (padded with zeros to N >= 2n - 1) with g(k) = a(-k): g(0) = r(1),
// g(k) = c(k + 1) and g(N - k) = r(k + 1) for k = 1..n - 1, zeros between.
// As N >= 2n - 1, the 2n - 1 offsets j - i of a row fall on distinct
// residues mod N and nothing wraps. Each prime takes one forward transform
// of g, one of x, a pointwise product and one inverse transform; the three
// results of a row give its integer by Garner's form of the Chinese
// remainder theorem, and the integer and b(i) are combined in 256-bit
// integers and rounded once.
#include "exact_residual.h"

#include <cmath>
#include <cstdint>

#include "fft.h"
#include "ntt.h"
#include "util.h"

namespace velkard {

namespace {

// Integers below 2^256 in magnitude: four words, least significant first.
struct Int256 {
    Word w[4];
};

Int256 int256(Word v) { return {{v, 0, 0, 0}}; }

Int256 add(const Int256& a, const Int256& b)
{
    Int256 s;
    Word carry = 0;
    for (int k = 0; k < 4; ++k) {
        const Word t = a.w[k] + carry;
        const Word c1 = t < carry;
        s.w[k] = t + b.w[k];
        carry = c1 + (s.w[k] < t);
    }
    return s;
}

// a - b for a >= b.
Int256 sub(const Int256& a, const Int256& b)
{
    Int256 d;
    Word borrow = 0;
    for (int k = 0; k < 4; ++k) {
        const Word t = a.w[k] - borrow;
        const Word b1 = a.w[k] < borrow;
        d.w[k] = t - b.w[k];
        borrow = b1 + (t < b.w[k]);
    }
    return d;
}

// a v, for a product below 2^256.
Int256 mul(const Int256& a, Word v)
{
    Int256 s = int256(0);
    Word carry = 0;
    for (int k = 0; k < 4; ++k) {
        const Wide t = mul_wide(a.w[k], v);
        s.w[k] = t.lo + carry;
        carry = t.hi + (s.w[k] < carry);
    }
    return s;
}

int compare(const Int256& a, const Int256& b)
{
    for (int k = 3; k >= 0; --k)
        if (a.w[k] != b.w[k])
            return a.w[k] < b.w[k] ? -1 : 1;
    return 0;
}

Int256 half(const Int256& a)
{
    Int256 h;
    for (int k = 0; k < 4; ++k)
        h.w[k] = (a.w[k] >> 1) | (k < 3 ? a.w[k + 1] << 63 : 0);
    return h;
}

bool bit(const Int256& a, int k) { return (a.w[k / 64] >> (k % 64)) & 1; }

// Whether any of bits 0 .. k - 1 of a is set.
bool any_below(const Int256& a, int k)
{
    for (int l = 0; l < k / 64; ++l)
        if (a.w[l] != 0)
            return true;
    return k % 64 != 0 && (a.w[k / 64] & ((Word(1) << (k % 64)) - 1)) != 0;
}

int bit_length(const Int256& a)
{
    for (int k = 3; k >= 0; --k)
        if (a.w[k] != 0) {
            int t = 64;
            while (!((a.w[k] >> (t - 1)) & 1))
                --t;
            return 64 * k + t;
        }
    return 0;
}

// Bits k .. k + 63 of a.
Word bits_from(const Int256& a, int k)
{
    const int l = k / 64;
    const int o = k % 64;
    Word v = a.w[l] >> o;
    if (o != 0 && l < 3)
        v |= a.w[l + 1] << (64 - o);
    return v;
}

// |v| for an integer-valued double v with |v| < 2^240.
Int256 magnitude(double v)
{
    int e;
    const double f = std::frexp(std::fabs(v), &e);
    if (e <= 53)
        return int256(Word(std::fabs(v)));
    // |v| = m 2^(e - 53) with m < 2^53.
    const Word m = Word(std::ldexp(f, 53));
    const int shift = e - 53;
    Int256 s = int256(0);
    s.w[shift / 64] = m << (shift % 64);
    if (shift % 64 != 0 && shift / 64 < 3)
        s.w[shift / 64 + 1] = m >> (64 - shift % 64);
    return s;
}

// A signed integer: its sign and magnitude.
struct Signed {
    bool negative;
    Int256 mag;
};

// a - b.
Signed difference(const Signed& a, const Signed& b)
{
    if (a.negative != b.negative)
        return {a.negative, add(a.mag, b.mag)};
    if (compare(a.mag, b.mag) >= 0)
        return {a.negative, sub(a.mag, b.mag)};
    return {!a.negative, sub(b.mag, a.mag)};
}

// The nearest double to b - y 2^s (ties to even), for an integer y with
// |y| < 2^186 and -700 < s < 400; two_s = 2^s, two_minus_s = 2^-s.
//
// b = bq 2^s + bl with bq an integer and |bl| < 2^s, both exact; z = bq -
// y, and b - y 2^s = z 2^s + bl. Where |z| <= 2^53, z 2^s is a double and
// one addition rounds the sum; above, the result's last place is 2^(s + 1)
// or coarser and bl only tips a tie: z less one toward bl, plus a fraction
// in (0, 1), is rounded as an integer with a sticky bit.
double round_difference(double b, const Signed& y, int s, double two_s,
                        double two_minus_s)
{
    // b 2^-s is exact but where it underflows, and then below 1.
    const double bq = std::trunc(b * two_minus_s);
    // |y 2^s| < 2^(s + 186) is below a quarter of b's last place: b is the
    // nearest double.
    if (std::fabs(bq) >= 0x1p240)
        return b;
    const double bl = b - bq * two_s;
    const Signed z = difference({bq < 0, magnitude(bq)}, y);
    if (compare(z.mag, int256(Word(1) << 53)) <= 0) {
        const double zd = double(z.mag.w[0]);
        return (z.negative ? -zd : zd) * two_s + bl;
    }
    Int256 w = z.mag;
    const bool sticky = bl != 0.0;
    if (sticky && (bl < 0.0) != z.negative)
        w = sub(w, int256(1));
    const int shift = bit_length(w) - 53;
    Word m = bits_from(w, shift) & ((Word(1) << 53) - 1);
    if (bit(w, shift - 1) && (sticky || any_below(w, shift - 1) || (m & 1)))
        ++m;
    const double v = std::ldexp(double(m), shift + s);
    return z.negative ? -v : v;
}

// The residue mod p of trunc(v scale), scale a power of two with |v scale|
// < 2^92: the integer as hi 2^32 + lo, both exact in doubles and in 64-bit
// integers. two32 is 2^32 R mod p, so that mont_mul(hi, two32) = hi 2^32.
Word residue(const Montgomery& m, Word two32, double v, double scale)
{
    const double d = std::trunc(v * scale);
    const double hi = std::trunc(d * 0x1p-32);
    const double lo = d - hi * 0x1p32;
    const std::int64_t ih = std::int64_t(hi);
    const std::int64_t il = std::int64_t(lo);
    const Word uh = ih < 0 ? m.p - Word(-ih) : Word(ih);
    const Word ul = il < 0 ? m.p - Word(-il) : Word(il);
    return add_mod(mont_mul(m, uh, two32), ul, m.p);
}

// v mod p for v < 2p: the primes of kNttPrimes are within a factor 2 of
// each other, so a residue of one is below twice any other.
Word below(Word v, Word p) { return wrap(v - p, p); }

int ceil_log2(Index n)
{
    int l = 0;
    while ((Index(1) << l) < n)
        ++l;
    return l;
}

} // namespace

Index exact_residual_work_length(Index n)
{
    return 4 * fft_length(2 * n - 1) + 3 * n;
}

double exact_residual(Index n, const double* r, const double* c,
                      const double* b, const double* x, double* work,
                      double* res)
{
    if (n < 1)
        return 0.0;
    if (n > kExactResidualMaxOrder)
        return -1.0;

    double amax = std::fabs(at(r, 1));
    double xmax = std::fabs(at(x, 1));
    for (Index k = 2; k <= n; ++k) {
        amax = dmax(amax, dmax(std::fabs(at(r, k)), std::fabs(at(c, k))));
        xmax = dmax(xmax, std::fabs(at(x, k)));
    }
    if (amax == 0.0 || xmax == 0.0) {
        for (Index i = 1; i <= n; ++i)
            at(res, i) = at(b, i);
        return 0.0;
    }

    const Index len = fft_length(2 * n - 1);
    const int nbits = (184 - ceil_log2(n)) / 2;
    int ea, ex;
    std::frexp(amax, &ea);
    std::frexp(xmax, &ex);
    const double ascale = std::ldexp(1.0, nbits - ea);
    const double xscale = std::ldexp(1.0, nbits - ex);

    double* g = work;
    double* xt = g + len;
    double* tw = xt + len;
    double* itw = tw + len;
    double* rows = itw + len;

    Montgomery mont[kNttPrimeCount];
    for (int q = 0; q < kNttPrimeCount; ++q) {
        const Montgomery& m = mont[q] = montgomery(kNttPrimes[q].p);
        const Word p = m.p;
        const Word two32 = to_mont(m, (Word(1) << 32) % p);
        if (len >= 2)
            ntt_tables(m, kNttPrimes[q], len, tw, itw);

        set_word(g, 0, residue(m, two32, at(r, 1), ascale));
        for (Index k = 1; k < n; ++k) {
            set_word(g, k, residue(m, two32, at(c, k + 1), ascale));
            set_word(g, len - k, residue(m, two32, at(r, k + 1), ascale));
        }
        for (Index k = n; k <= len - n; ++k)
            set_word(g, k, 0);
        for (Index j = 0; j < n; ++j)
            set_word(xt, j, residue(m, two32, x[j], xscale));
        for (Index j = n; j < len; ++j)
            set_word(xt, j, 0);

        ntt_forward(m, len, g, tw);
        ntt_forward(m, len, xt, tw);
        for (Index k = 0; k < len; ++k)
            set_word(g, k, mont_mul(m, word(g, k), word(xt, k)));
        ntt_inverse(m, len, g, itw);

        // The product and the inverse transform left len y(i) R^-1; one
        // multiplication by len^-1 R^2 gives y(i) mod p.
        const Word unscale = to_mont(m, to_mont(m, p - (p - 1) / Word(len)));
        for (Index i = 0; i < n; ++i)
            set_word(rows, q * n + i, mont_mul(m, word(g, i), unscale));
    }

    // y = y1 + p1 (y2 + p2 y3) with y1 = v1 mod p1, y2 = (v2 - y1) / p1
    // mod p2, y3 = ((v3 - y1) / p1 - y2) / p2 mod p3, in [0, p1 p2 p3);
    // the upper half of that range stands for the negative integers.
    const Montgomery& m1 = mont[0];
    const Montgomery& m2 = mont[1];
    const Montgomery& m3 = mont[2];
    const Word p1 = m1.p, p2 = m2.p, p3 = m3.p;
    const Word inv12 = to_mont(m2, pow_mod(m2, p1 % p2, p2 - 2));
    const Word inv13 = to_mont(m3, pow_mod(m3, p1 % p3, p3 - 2));
    const Word inv23 = to_mont(m3, pow_mod(m3, p2 % p3, p3 - 2));
    const Int256 p12 = mul(int256(p1), p2);
    const Int256 modulus = mul(p12, p3);
    const Int256 top = half(modulus);
    const int s = ea + ex - 2 * nbits;
    const double two_s = std::ldexp(1.0, s);
    const double two_minus_s = std::ldexp(1.0, -s);
    for (Index i = 0; i < n; ++i) {
        const Word y1 = word(rows, i);
        const Word y2 = mont_mul(m2, sub_mod(word(rows, n + i), below(y1, p2), p2), inv12);
        const Word t3 = mont_mul(m3, sub_mod(word(rows, 2 * n + i), below(y1, p3), p3), inv13);
        const Word y3 = mont_mul(m3, sub_mod(t3, below(y2, p3), p3), inv23);
        const Int256 y = add(add(int256(y1), mul(int256(p1), y2)), mul(p12, y3));
        const Signed sy = compare(y, top) > 0 ? Signed{true, sub(modulus, y)}
                                               : Signed{false, y};
        res[i] = round_difference(b[i], sy, s, two_s, two_minus_s);
    }

    const double e = std::ldexp(xmax, ea - nbits) + std::ldexp(amax, ex - nbits);
    return double(n) * e * (1.0 + 0x1p-50);
}

} // namespace velkard
