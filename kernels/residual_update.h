// The residuals of a refinement: the first in doubled precision row by row,
// each later one updated from the one before through the FFT. Nothing
// declared here is exported.
#ifndef VELKARD_RESIDUAL_UPDATE_H
#define VELKARD_RESIDUAL_UPDATE_H

#include "velkard.h"

namespace velkard {

// Orders below this form every residual row by row: there the O(n^2) rows
// cost less than the transforms.
constexpr Index kUpdateMin = 256;

// Reals of work that RefinementResidual needs for order n >= 1: the rows'
// denominators and, from kUpdateMin on, the transforms (5 N reals, N the
// power of two fft_length(2n - 1)); at most 21 n.
Index refinement_residual_length(Index n);

// The residuals b - T x of a refinement for the n-by-n T(i, j) = r(j - i + 1)
// for j >= i and c(i - j + 1) for i > j (c(1) is not read), n >= 1.
//
// first(x) forms the residual of x with doubled_residual's rows and keeps
// the rows' denominators (|T| |x| + |b|)(i). next(before, x), with res the
// residual of before, takes T (x - before) off res: the difference is
// small, so its product in working precision through the FFT adds an error
// of at most E = 2 (34 log2 N + 4) u ||a||_2 sqrt(n) max|x - before| to
// each row (a bound of Percival's form for a convolution by radix-2
// transforms with twiddles within 8u, a margin of 2; a the 2n - 1 entries
// of r and c). A row keeps that update where E is at most n 2^-76 of its
// denominator, which is as much as the row kernel's own error, and is
// formed again by the rows otherwise (all rows, when more than n/8 fail);
// an updated row keeps the denominator of before, within
// ||a||_2 ||x - before||_2 of x's. Both return the largest |res(i)| /
// den(i), a row with 0 / 0 counting as 0. Below kUpdateMin, or when r, c
// or b is not finite, next is first.
class RefinementResidual {
public:
    // work: refinement_residual_length(n) reals, xr: n reals; both are
    // scratch that the object owns while it is used.
    RefinementResidual(Index n, const double* r, const double* c,
                       const double* b, double* work, double* xr);

    double first(const double* x, double* res);
    double next(const double* before, const double* x, double* res);

private:
    double rows(const double* x, double* res);
    void prepare();

    Index n_, len_ = 0, levels_ = 0;
    const double* r_;
    const double* c_;
    const double* b_;
    double* den_;
    double* g_ = nullptr;
    double* d_ = nullptr;
    double* tw_ = nullptr;
    double* xr_;
    int gscale_ = 0;
    double gnorm_ = 0.0;
    bool fast_ = false;
    bool prepared_ = false;
};

} // namespace velkard

#endif
