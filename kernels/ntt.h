// Number-theoretic transforms for exact integer convolution: arithmetic
// modulo primes p < 2^62 by Montgomery multiplication, and radix-2
// transforms of power-of-two length over them. Residues are 64-bit words
// kept in arrays of doubles (the callers' workspace), read and written only
// through word() and set_word(). Every table is computed into the caller's
// storage by each call that needs it. Nothing declared here is exported.
#ifndef VELKARD_NTT_H
#define VELKARD_NTT_H

#include <cstdint>
#include <cstring>

#include "velkard.h"

namespace velkard {

using Word = std::uint64_t;

// v[k] (0-based) read and written as a 64-bit word: the bytes are copied,
// never reinterpreted through a pointer.
inline Word word(const double* v, Index k)
{
    Word w;
    std::memcpy(&w, v + k, sizeof w);
    return w;
}
inline void set_word(double* v, Index k, Word w)
{
    std::memcpy(v + k, &w, sizeof w);
}

// The 128-bit product of two words, hi 2^64 + lo.
struct Wide {
    Word lo, hi;
};

// The product from four 32-by-32-bit products: the path of targets without
// a 128-bit integer type (32-bit x86, MSVC), compiled everywhere so that it
// is tested against the native one.
inline Wide mul_wide_halves(Word a, Word b)
{
    const Word mask = 0xffffffffu;
    const Word a0 = a & mask, a1 = a >> 32;
    const Word b0 = b & mask, b1 = b >> 32;
    const Word p00 = a0 * b0;
    const Word p01 = a0 * b1;
    const Word p10 = a1 * b0;
    const Word p11 = a1 * b1;
    // Bits 32..95 of the product before the carries into the high word: at
    // most 3 (2^32 - 1), so no sum here wraps.
    const Word mid = (p00 >> 32) + (p01 & mask) + (p10 & mask);
    return {(mid << 32) | (p00 & mask),
            p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32)};
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 NativeWide;
#endif

inline Wide mul_wide(Word a, Word b)
{
#if defined(__SIZEOF_INT128__)
    const NativeWide t = NativeWide(a) * b;
    return {Word(t), Word(t >> 64)};
#else
    return mul_wide_halves(a, b);
#endif
}

// Arithmetic modulo an odd p < 2^62 with R = 2^64.
struct Montgomery {
    Word p;    // the modulus
    Word pinv; // p^-1 mod 2^64
    Word r1;   // R mod p, the Montgomery form of 1
    Word r2;   // R^2 mod p
};

Montgomery montgomery(Word p);

// d + p where d, taken as signed, is negative, and d where it is not, for
// |d| < 2^63: a mask instead of a branch, which the transforms' data would
// mispredict half the time.
inline Word wrap(Word d, Word p)
{
    return d + (p & (Word(0) - (d >> 63)));
}

// a + b and a - b mod p, for a, b in [0, p) and p < 2^62.
inline Word add_mod(Word a, Word b, Word p) { return wrap(a + b - p, p); }
inline Word sub_mod(Word a, Word b, Word p) { return wrap(a - b, p); }

// A word congruent to a b R^-1 mod p in (0, 2p), for a b < p 2^64 (a, b <
// 2p, say). With q = (a b mod 2^64) p^-1 mod 2^64, a b - q p is a multiple
// of 2^64, and its high word hi(a b) - hi(q p) lies in (-p, p).
inline Word mont_mul_lazy(const Montgomery& m, Word a, Word b)
{
    const Wide t = mul_wide(a, b);
    const Word q = t.lo * m.pinv;
    return t.hi - mul_wide(q, m.p).hi + m.p;
}

// a b R^-1 mod p in [0, p), for a b < p 2^64.
inline Word mont_mul(const Montgomery& m, Word a, Word b)
{
    const Wide t = mul_wide(a, b);
    const Word q = t.lo * m.pinv;
    return wrap(t.hi - mul_wide(q, m.p).hi, m.p);
}

// a R mod p and a R^-1 mod p, for a in [0, p).
inline Word to_mont(const Montgomery& m, Word a) { return mont_mul(m, a, m.r2); }
inline Word from_mont(const Montgomery& m, Word a) { return mont_mul(m, a, 1); }

// a^e mod p, for a in [0, p).
Word pow_mod(const Montgomery& m, Word a, Word e);

// A prime p < 2^62 with 2^log2_order dividing p - 1, and a quadratic
// non-residue g mod p: g^((p - 1) / len) is a primitive len-th root of unity
// for every power of two len <= 2^log2_order.
struct NttPrime {
    Word p;
    int log2_order;
    Word g;
};

// The primes of the transforms: 501 2^53 + 1, 471 2^53 + 1, 29 2^57 + 1,
// whose product exceeds 2^185.
constexpr int kNttPrimeCount = 3;
constexpr NttPrime kNttPrimes[kNttPrimeCount] = {
    {0x3ea0000000000001u, 53, 7},
    {0x3ae0000000000001u, 53, 11},
    {0x3a00000000000001u, 57, 3},
};

// The longest transform over every prime of kNttPrimes: 2^53.
constexpr int kNttMaxLog2 = 53;

// The twiddle tables (len words each, word 0 unused) of transforms of a
// power of two length len, 2 <= len <= 2^kNttMaxLog2, modulo q.p: words
// h .. 2h - 1 of tw hold w^j R mod p, j = 0 .. h - 1, for w the primitive
// 2h-th root g^((p - 1) / 2h), those of itw the same for w^-1.
void ntt_tables(const Montgomery& m, const NttPrime& q, Index len, double* tw,
                double* itw);

// a(k) := sum_j a(j) w^(j k) mod p, w = g^((p - 1) / len), in place, for a
// power of two len >= 1: natural order in, bit-reversed order out
// (decimation in frequency). Words in [0, 2p) in and out, each standing
// for its residue mod p. tw from ntt_tables.
void ntt_forward(const Montgomery& m, Index len, double* a, const double* tw);

// a(j) := sum_k a(k) w^(-j k) mod p, in place: bit-reversed order in,
// natural order out (decimation in time), unnormalised, so that it undoes
// ntt_forward times len. Words in [0, 2p) in and out, as for ntt_forward.
// itw from ntt_tables.
void ntt_inverse(const Montgomery& m, Index len, double* a, const double* itw);

} // namespace velkard

#endif
