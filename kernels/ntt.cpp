// ntt: Montgomery arithmetic modulo the transform primes, and the radix-2
// transforms over it.
//
// The forward transform runs the levels of half-length h = len/2 .. 1
// (Gentleman-Sande butterflies: u + v, and (u - v) w^j), the inverse the
// levels h = 1 .. len/2 (Cooley-Tukey: u + v w^j, u - v w^j), so that
// neither needs a bit-reversal pass and a pointwise product between them
// sees both operands in the same order. A twiddle is held as w^j R, so that
// a Montgomery product with it multiplies by w^j. Words stay in [0, 2p)
// (p < 2^62, so 4p fits a word): a sum or difference of two, in [0, 4p),
// is brought back by one conditional subtraction of 2p, and the lazy
// Montgomery product of a word below 4p and a twiddle below p lands in
// (0, 2p) unreduced.
#include "ntt.h"

namespace velkard {

Montgomery montgomery(Word p)
{
    // p^-1 mod 2^64 by Newton's iteration x := x (2 - p x), which doubles
    // the bits that are right; p p = 1 mod 8 gives the first three.
    Word inv = p;
    for (int k = 0; k < 5; ++k)
        inv = inv * (2 - p * inv);
    // R mod p = (2^64 - p) mod p, and R^2 mod p by 64 doublings of it.
    const Word r1 = (Word(0) - p) % p;
    Word r2 = r1;
    for (int k = 0; k < 64; ++k)
        r2 = add_mod(r2, r2, p);
    return {p, inv, r1, r2};
}

Word pow_mod(const Montgomery& m, Word a, Word e)
{
    Word base = to_mont(m, a);
    Word acc = m.r1;
    for (; e != 0; e >>= 1) {
        if (e & 1)
            acc = mont_mul(m, acc, base);
        base = mont_mul(m, base, base);
    }
    return from_mont(m, acc);
}

void ntt_tables(const Montgomery& m, const NttPrime& q, Index len, double* tw,
                double* itw)
{
    const Index half = len / 2;
    const Word w = pow_mod(m, q.g, (q.p - 1) / Word(len));
    const Word wm = to_mont(m, w);
    const Word iwm = to_mont(m, pow_mod(m, w, Word(len) - 1));
    Word f = m.r1;
    Word b = m.r1;
    for (Index j = 0; j < half; ++j) {
        set_word(tw, half + j, f);
        set_word(itw, half + j, b);
        f = mont_mul(m, f, wm);
        b = mont_mul(m, b, iwm);
    }
    // The 2h-th root is the square of the 4h-th: level h takes every other
    // twiddle of level 2h.
    for (Index h = half / 2; h >= 1; h /= 2)
        for (Index j = 0; j < h; ++j) {
            set_word(tw, h + j, word(tw, 2 * h + 2 * j));
            set_word(itw, h + j, word(itw, 2 * h + 2 * j));
        }
}

namespace {

// The level of butterflies on neighbours, whose only twiddle is 1: the
// forward transform's last and the inverse's first.
void unit_level(Index len, double* a, Word p2)
{
    for (Index s = 0; s + 1 < len; s += 2) {
        const Word u = word(a, s);
        const Word v = word(a, s + 1);
        set_word(a, s, wrap(u + v - p2, p2));
        set_word(a, s + 1, wrap(u - v, p2));
    }
}

} // namespace

void ntt_forward(const Montgomery& m, Index len, double* a, const double* tw)
{
    const Word p2 = 2 * m.p;
    for (Index h = len / 2; h >= 2; h /= 2)
        for (Index s = 0; s < len; s += 2 * h)
            for (Index j = 0; j < h; ++j) {
                const Word u = word(a, s + j);
                const Word v = word(a, s + j + h);
                set_word(a, s + j, wrap(u + v - p2, p2));
                set_word(a, s + j + h,
                         mont_mul_lazy(m, u + p2 - v, word(tw, h + j)));
            }
    // The last level's only twiddle is 1.
    unit_level(len, a, p2);
}

void ntt_inverse(const Montgomery& m, Index len, double* a, const double* itw)
{
    const Word p2 = 2 * m.p;
    unit_level(len, a, p2);
    for (Index h = 2; h < len; h *= 2)
        for (Index s = 0; s < len; s += 2 * h)
            for (Index j = 0; j < h; ++j) {
                const Word u = word(a, s + j);
                const Word v =
                    mont_mul_lazy(m, word(a, s + j + h), word(itw, h + j));
                set_word(a, s + j, wrap(u + v - p2, p2));
                set_word(a, s + j + h, wrap(u - v, p2));
            }
}

} // namespace velkard
