// The residual of a Toeplitz system in doubled precision: the row kernel
// that dsytrr and dgetrr share. Nothing declared here is exported.
#ifndef VELKARD_DOUBLED_RESIDUAL_H
#define VELKARD_DOUBLED_RESIDUAL_H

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
// Each term a x(j) of a row is taken as the product of the high parts of a
// and x(j), which is exact and summed with an error-free two-sum, plus the
// cross terms a (x(j) - xh) + (a - ah) xh, which are 2^-24 of the term at
// most and are summed with the two-sum errors in working precision; the
// denominator sums the rounded |a x(j)|. The partial sums run in four
// lanes in a fixed order, so that every build gives the same bits whatever
// vector instructions it uses.
void doubled_residual(Index n, const double* r, const double* c,
                      const double* b, const double* x, double* work,
                      double* res, double* berr);

// The rows of doubled_residual compiled for the build's own instruction
// set, and (on x86, where VELKARD_RESIDUAL_AVX2 is defined) for AVX2, which
// doubled_residual takes when residual_has_avx2() says the processor has
// it. Declared so that the tests can show that both give the same bits.
void doubled_residual_portable(Index n, const double* r, const double* c,
                               const double* b, const double* x, double* work,
                               double* res, double* berr);
#if defined(__x86_64__) || defined(__i386__)
#define VELKARD_RESIDUAL_AVX2 1
void doubled_residual_avx2(Index n, const double* r, const double* c,
                           const double* b, const double* x, double* work,
                           double* res, double* berr);
bool residual_has_avx2();
#endif

} // namespace velkard

#endif
