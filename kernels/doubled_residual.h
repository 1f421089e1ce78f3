// The residual of a Toeplitz system in doubled precision: the row kernel
// that dsytrr and dgetrr share, and the split of its operands. Nothing
// declared here is exported.
#ifndef VELKARD_DOUBLED_RESIDUAL_H
#define VELKARD_DOUBLED_RESIDUAL_H

#include "velkard.h"

namespace velkard {

// ah(i) := a(i) with the 27 low bits of its significand cleared, i = 1..n.
// ah(i) has at most 26 significant bits, a(i) - ah(i) is exact, and the
// product of two such high parts is exact barring underflow; clearing bits
// (not rounding) never rounds up, so no high part overflows.
void split_high(Index n, const double* a, double* ah);

// res(i) := b(i) - (T x)(i) for i = 1..n, T(i, j) = r(j - i + 1) for j >= i
// and c(i - j + 1) for i > j (c(1) is not read), and
// berr := max over i of |res(i)| / (|T| |x| + |b|)(i), a row with 0 / 0
// counting as 0 and a NaN propagating. rh, ch and xh are the high parts of
// r, c and x from split_high.
//
// Each term a x(j) of a row is taken as ah xh(j), which is exact and summed
// with an error-free two-sum, plus the cross terms a (x(j) - xh(j)) +
// (a - ah) xh(j), which are 2^-24 of the term at most and are summed with
// the two-sum errors in working precision; the denominator sums the
// rounded |a x(j)|. The partial sums run in four lanes in a fixed order,
// so that every build gives the same bits whatever vector instructions it
// uses.
void doubled_residual(Index n, const double* r, const double* rh,
                      const double* c, const double* ch, const double* b,
                      const double* x, const double* xh, double* res,
                      double* berr);

// The rows of doubled_residual compiled for the build's own instruction
// set, and (on x86, where VELKARD_RESIDUAL_AVX2 is defined) for AVX2, which
// doubled_residual takes when residual_has_avx2() says the processor has
// it. Declared so that the tests can show that both give the same bits.
void doubled_residual_portable(Index n, const double* r, const double* rh,
                               const double* c, const double* ch,
                               const double* b, const double* x,
                               const double* xh, double* res, double* berr);
#if defined(__x86_64__) || defined(__i386__)
#define VELKARD_RESIDUAL_AVX2 1
void doubled_residual_avx2(Index n, const double* r, const double* rh,
                           const double* c, const double* ch,
                           const double* b, const double* x,
                           const double* xh, double* res, double* berr);
bool residual_has_avx2();
#endif

} // namespace velkard

#endif
