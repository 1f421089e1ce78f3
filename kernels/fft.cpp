// fft_length, fft_twiddles, fft, dft_work_length, dft_prepare, dft: the
// transforms of fft.h.
//
// fft permutes z into bit-reversed order and then combines blocks: one
// radix-2 pass of trivial butterflies when log2 len is odd, then radix-4
// passes, each of which takes four transforms of length q to one of length
// 4 q with three twiddle products per four outputs. The twiddles are read
// from the table only: w^k = -w^(k - len/2) for k >= len/2.
//
// dft of a length n that is not a power of two is Bluestein's: with
// h(m) = exp(-pi i m^2 / n), j k = (j^2 + k^2 - (k - j)^2) / 2 makes
// Z(k) = h(k) sum_j (z(j) h(j)) conj(h(k - j)), a convolution, which runs
// cyclically through fft of length len >= 2n - 1. The inverse is the
// conjugate of the forward transform of the conjugate.
#include "fft.h"

#include <cmath>
#include <cstdint>

#include "cpair.h"

namespace velkard {

namespace {

const double kTwoPi = 6.283185307179586476925286766559;

// Radix-4 passes that make blocks of at most 4 kShortBlock entries sweep z
// once for each of their q twiddles: on x86-64 this was a third faster than
// block by block at length 2048, and at most 8 sweeps keep it from
// thrashing the cache at length 65536.
const Index kShortBlock = 8;

bool is_power_of_two(Index n) { return (n & (n - 1)) == 0; }

// exp(-2 pi i p / d) for 0 <= p < d with d even. The argument is reduced in
// integers to an angle of at most pi/2: p > d/2 by 2 pi - angle (the sine
// changes sign) and p > d/4 then by pi - angle (the cosine changes sign).
Cx root(std::int64_t p, std::int64_t d)
{
    const bool lower = 2 * p > d;
    if (lower)
        p = d - p;
    const bool left = 4 * p > d;
    if (left)
        p = d / 2 - p;
    const double angle = kTwoPi * (static_cast<double>(p) / static_cast<double>(d));
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    return {left ? -cosine : cosine, lower ? sine : -sine};
}

// w^k for 0 <= k < len, w = exp(-+2 pi i / len), from the table of the
// first half (half = len / 2).
template <bool Inverse>
inline Cx twiddle(const double* tw, Index half, Index k)
{
    const Cx w = k < half ? get(tw, k) : -get(tw, k - half);
    return Inverse ? conj(w) : w;
}

// v w^(len/4): -i v forward, i v inverse.
template <bool Inverse>
inline Cx quarter_turn(Cx v)
{
    return Inverse ? times_i(v) : times_minus_i(v);
}

// The radix-4 butterfly on z(p + s q), s = 0..3, with w1, w2, w3 the
// first three powers of the block's twiddle.
template <bool Inverse>
inline void butterfly(double* z, Index p, Index q, Cx w1, Cx w2, Cx w3)
{
    const Cx t0 = get(z, p);
    const Cx t2 = w2 * get(z, p + q);
    const Cx t1 = w1 * get(z, p + 2 * q);
    const Cx t3 = w3 * get(z, p + 3 * q);
    const Cx u0 = t0 + t2;
    const Cx u1 = t0 - t2;
    const Cx u2 = t1 + t3;
    const Cx u3 = quarter_turn<Inverse>(t1 - t3);
    put(z, p, u0 + u2);
    put(z, p + q, u1 + u3);
    put(z, p + 2 * q, u0 - u2);
    put(z, p + 3 * q, u1 - u3);
}

// z(i) and z(j) exchanged wherever j is i with its log2 len bits reversed.
void reverse_bits(Index len, double* z)
{
    for (Index i = 0, j = 0; i < len; ++i) {
        if (i < j) {
            const Cx zi = get(z, i);
            put(z, i, get(z, j));
            put(z, j, zi);
        }
        Index bit = len / 2;
        while (j & bit) {
            j ^= bit;
            bit /= 2;
        }
        j |= bit;
    }
}

template <bool Inverse>
void transform(Index len, double* z, const double* tw)
{
    reverse_bits(len, z);
    Index levels = 0;
    for (Index m = len; m > 1; m /= 2)
        ++levels;

    Index q = 1;
    if (levels % 2 == 1) {
        for (Index k = 0; k < len; k += 2) {
            const Cx a = get(z, k);
            const Cx b = get(z, k + 1);
            put(z, k, a + b);
            put(z, k + 1, a - b);
        }
        q = 2;
    }

    // Blocks of 4 q hold, after the passes so far, the transforms of length
    // q of the entries of their inputs that are 0, 2, 1 and 3 mod 4, in
    // that order; with w = exp(-+2 pi i / (4 q)) output j + p q is the sum
    // over s of w^(s j) f_s(j) (-+i)^(s p). Short blocks are swept once per
    // j, with its twiddles, through the whole of z; long ones one by one,
    // so that the sweeps stay in cache.
    const Index half = len / 2;
    for (; 4 * q <= len; q *= 4) {
        const Index stride = len / (4 * q);
        if (q <= kShortBlock) {
            for (Index j = 0; j < q; ++j) {
                const Cx w1 = twiddle<Inverse>(tw, half, j * stride);
                const Cx w2 = twiddle<Inverse>(tw, half, 2 * j * stride);
                const Cx w3 = twiddle<Inverse>(tw, half, 3 * j * stride);
                for (Index p = j; p < len; p += 4 * q)
                    butterfly<Inverse>(z, p, q, w1, w2, w3);
            }
        } else {
            for (Index base = 0; base < len; base += 4 * q) {
                for (Index j = 0; j < q; ++j) {
                    const Cx w1 = twiddle<Inverse>(tw, half, j * stride);
                    const Cx w2 = twiddle<Inverse>(tw, half, 2 * j * stride);
                    const Cx w3 = twiddle<Inverse>(tw, half, 3 * j * stride);
                    butterfly<Inverse>(z, base + j, q, w1, w2, w3);
                }
            }
        }
    }
}

// Where dft keeps its tables for a length n that is not a power of two:
// the twiddles of fft of length len, the chirp h(m), m = 0..n - 1, the
// transform of the cyclic conj(h) divided by len, and the convolution's
// own storage.
struct Bluestein {
    Index len;
    double* tw;      // len reals
    double* chirp;   // n complex
    double* kernel;  // len complex
    double* u;       // len complex
};

Bluestein layout(Index n, double* work)
{
    const Index len = fft_length(2 * n - 1);
    double* chirp = work + len;
    double* kernel = chirp + 2 * n;
    return {len, work, chirp, kernel, kernel + 2 * len};
}

// conj(v) when inverse, v otherwise.
inline Cx conj_if(bool inverse, Cx v) { return inverse ? conj(v) : v; }

} // namespace

Index fft_length(Index m)
{
    Index len = 1;
    while (len < m)
        len *= 2;
    return len;
}

void fft_twiddles(Index len, double* tw)
{
    const Index half = len / 2;
    const Index quarter = len / 4;
    const Index eighth = len / 8;
    for (Index k = 0; k <= eighth; ++k) {
        const double angle =
            kTwoPi * (static_cast<double>(k) / static_cast<double>(len));
        put(tw, k, {std::cos(angle), -std::sin(angle)});
    }
    // Past pi/4 the angle is pi/2 - angle(j), j = len/4 - k, and past pi/2
    // it is pi/2 + angle(j), j = k - len/4: cosine and sine exchanged.
    for (Index k = eighth + 1; k < half; ++k) {
        if (k <= quarter) {
            const Cx w = get(tw, quarter - k);
            put(tw, k, {-w.im, -w.re});
        } else {
            const Cx w = get(tw, k - quarter);
            put(tw, k, {w.im, -w.re});
        }
    }
}

void fft(Index len, double* z, const double* tw, bool inverse)
{
    if (inverse)
        transform<true>(len, z, tw);
    else
        transform<false>(len, z, tw);
}

Index dft_work_length(Index n)
{
    if (is_power_of_two(n))
        return n;
    return 5 * fft_length(2 * n - 1) + 2 * n;
}

void dft_prepare(Index n, double* work)
{
    if (is_power_of_two(n)) {
        if (n >= 2)
            fft_twiddles(n, work);
        return;
    }
    const Bluestein b = layout(n, work);
    fft_twiddles(b.len, b.tw);

    // h(m) = exp(-2 pi i (m^2 mod 2n) / 2n); m^2 < 2^62 in 64 bits.
    const std::int64_t period = 2 * static_cast<std::int64_t>(n);
    for (Index m = 0; m < n; ++m)
        put(b.chirp, m, root(static_cast<std::int64_t>(m) * m % period, period));

    // conj(h(m)) at m and at len - m, zero between; its transform / len.
    for (Index k = 0; k < b.len; ++k)
        put(b.kernel, k, {0.0, 0.0});
    put(b.kernel, 0, conj(get(b.chirp, 0)));
    for (Index m = 1; m < n; ++m) {
        put(b.kernel, m, conj(get(b.chirp, m)));
        put(b.kernel, b.len - m, conj(get(b.chirp, m)));
    }
    fft(b.len, b.kernel, b.tw, false);
    const double scale = 1.0 / static_cast<double>(b.len);
    for (Index k = 0; k < b.len; ++k)
        put(b.kernel, k, scale * get(b.kernel, k));
}

void dft(Index n, double* z, bool inverse, double* work)
{
    if (is_power_of_two(n)) {
        fft(n, z, work, inverse);
        return;
    }
    const Bluestein b = layout(n, work);
    for (Index j = 0; j < n; ++j)
        put(b.u, j, conj_if(inverse, get(z, j)) * get(b.chirp, j));
    for (Index j = n; j < b.len; ++j)
        put(b.u, j, {0.0, 0.0});
    fft(b.len, b.u, b.tw, false);
    for (Index k = 0; k < b.len; ++k)
        put(b.u, k, get(b.u, k) * get(b.kernel, k));
    fft(b.len, b.u, b.tw, true);
    for (Index k = 0; k < n; ++k)
        put(z, k, conj_if(inverse, get(b.chirp, k) * get(b.u, k)));
}

} // namespace velkard
