// The residual of a Toeplitz system from an exact integer product, in
// O(n log n): a kernel for the refined solves. Nothing declared here is
// exported.
#ifndef VELKARD_EXACT_RESIDUAL_H
#define VELKARD_EXACT_RESIDUAL_H

#include "velkard.h"

namespace velkard {

// The largest order exact_residual takes: 2^52 (its transforms are at most
// 2^53 long), or 2^27 where Index has 32 bits, so that the work length
// below fits Index.
constexpr Index kExactResidualMaxOrder =
    sizeof(Index) >= 8 ? Index(Index(1) << 26) << 26 : Index(1) << 27;

// Reals of work that exact_residual needs for order n, 1 <= n <=
// kExactResidualMaxOrder: 4 N + 3 n, N the power of two
// fft_length(2 n - 1) < 4 n, so at most 19 n.
Index exact_residual_work_length(Index n);

// res(i) := b(i) - (T x)(i), i = 1..n, T(i, j) = r(j - i + 1) for j >= i
// and c(i - j + 1) for i > j (c(1) not read), returning a bound E with
// |res(i) - (b - T x)(i)| <= u |res(i)| + E for every i (u = 2^-53).
//
//   n     in   order, n >= 1; n < 1 returns 0 and writes nothing, n >
//              kExactResidualMaxOrder returns -1 and writes nothing
//   r, c  in   n reals each, finite (c(1) not read)
//   b, x  in   n reals each, finite
//   work  out  exact_residual_work_length(n) reals, overwritten
//   res   out  n reals
//
// The largest magnitudes of (r, c(2..n)), of b and of x must each be zero
// or within [2^-256, 2^256].
//
// With a the entries of r and c(2..n), a and x are scaled by powers of two
// to below 2^B in magnitude and truncated to integers, B =
// floor((184 - ceil(log2 n)) / 2) (B = 82 at n = 2^20, 85 at n = 10^4).
// Each row of the truncated product is then an integer below n 2^(2B) <=
// 2^184 in magnitude, formed exactly modulo three primes of about 2^62 by
// one convolution each and recovered by the Chinese remainder theorem;
// b(i) less it is rounded once, correctly. So only the truncations err:
//
//   E = n 2^-B (2^ea max |x| + 2^ex max |a|) (1 + 2^-50)
//     <= 2^(2 - B) n max |a| max |x| (1 + 2^-50),
//
// 2^ea and 2^ex the powers of two with max |a| < 2^ea <= 2 max |a| and
// max |x| < 2^ex <= 2 max |x|, and E = 0 when a or x is zero; so E <=
// 2^-80 (1 + 2^-50) n max |a| max |x| for n <= 2^20.
double exact_residual(Index n, const double* r, const double* c,
                      const double* b, const double* x, double* work,
                      double* res);

} // namespace velkard

#endif
