// The residual of a Toeplitz system in doubled precision: the row kernel
// that dsytrr and dgetrr share. Nothing declared here is exported.
#ifndef VELKARD_DOUBLED_RESIDUAL_H
#define VELKARD_DOUBLED_RESIDUAL_H

#include <cmath>

#include "simd.h"
#include "velkard.h"

namespace velkard {

// a with the 27 low bits of its significand cleared: at most 26
// significant bits, a - high_part(a) is exact, and the product of two such
// high parts is exact barring underflow. Clearing bits (not rounding) never
// rounds up, so no high part overflows.
double high_part(double a);

// res(i) := b(i) - (T x)(i) for i = 1..n, T(i, j) = r(j - i + 1) for j >= i
// and c(i - j + 1) for i > j (c(1) is not read), and
// berr := max over i of |res(i)| / (|T| |x| + |b|)(i), a row with 0 / 0
// counting as 0 and a NaN propagating. work (n reals) receives x reversed.
//
// Each term a x(j) of a row is taken as an exact product summed with an
// error-free two-sum, plus the rest of a x(j), summed with the two-sum
// errors in working precision: on the fma path of the vector layer
// (simd.h), the rounded product and its error from a fused multiply-add,
// exact; on the others, the product of the high parts of a and x(j), and
// the cross terms a (x(j) - xh) + (a - ah) xh, which are 2^-24 of the term
// at most. Either way the error of a row is at most n 2^-76 of its
// |T| |x|, plus the final rounding of res(i). The denominator sums the
// rounded |a x(j)|. The partial sums run in four lanes in a fixed order,
// so that every path but fma gives the same bits.
void doubled_residual(Index n, const double* r, const double* c,
                      const double* b, const double* x, double* work,
                      double* res, double* berr, Simd path = simd_path());

// |res| / den, the backward error of one row: 0 for 0 / 0, NaN propagating.
inline double backward_ratio(double res, double den)
{
    return (res == 0.0 && den == 0.0) ? 0.0 : std::fabs(res) / den;
}

// xr(m) := x(n + 1 - m), m = 1..n.
void reverse_into(Index n, const double* x, double* xr);

// Rows first..last (1 <= first, last <= n) of doubled_residual, with xr
// holding x reversed: writes res(i) and, where den is not null, the row's
// denominator (|T| |x| + |b|)(i) to den(i), and returns the largest
// backward error of those rows (0 when there are none).
double doubled_residual_rows(Index n, const double* r, const double* c,
                             const double* b, const double* x,
                             const double* xr, Index first, Index last,
                             double* res, double* den,
                             Simd path = simd_path());

} // namespace velkard

#endif
