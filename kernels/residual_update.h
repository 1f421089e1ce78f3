// The residuals of a refinement: the first from an exact integer product,
// each later one updated from the one before through the FFT, both in
// O(n log n). Nothing declared here is exported.
#ifndef VELKARD_RESIDUAL_UPDATE_H
#define VELKARD_RESIDUAL_UPDATE_H

#include "velkard.h"

namespace velkard {

// Orders below this form every residual row by row: there the O(n^2) rows
// cost less than the transforms.
constexpr Index kUpdateMin = 512;

// Reals of work that RefinementResidual needs for order n >= 1: the rows'
// denominators and, from kUpdateMin on, the transforms (5 N reals, N the
// power of two fft_length(2n - 1), or exact_residual's work where that is
// more); at most 21 n.
Index refinement_residual_length(Index n);

// The residuals b - T x of a refinement for the n-by-n T(i, j) = r(j - i + 1)
// for j >= i and c(i - j + 1) for i > j (c(1) is not read), n >= 1. Each
// row's error is held to that of doubled_residual's rows, n 2^-76 of the
// row's denominator (|T| |x| + |b|)(i) beside the final rounding, a row
// that cannot be shown to meet it being formed by the rows (all rows, when
// more than n/8 fail). Both return the largest |res(i)| / den(i), a row
// with 0 / 0 counting as 0. Below kUpdateMin, or when r, c or b is not
// finite, both are the rows; first is too when the largest magnitude of T,
// b or x is outside [2^-256, 2^256] (and not 0).
//
// first(x) forms the residual of x exactly but for exact_residual's
// normwise bound E, and the denominators through the FFT, within Ed of
// each (a bound as below): a row keeps both where Ed is at most 2^-20 of
// its denominator and E at most half the rows' error.
//
// next(before, x), with res the residual of before, takes T (x - before)
// off res: the difference is small, so its product in working precision
// through the FFT adds at most E = 2 (34 log2 N + 4) u ||a||_2 sqrt(n)
// max|x - before| to each row (a bound of Percival's form for a
// convolution by radix-2 transforms with twiddles within 8u, with a margin
// of 2; a the 2n - 1 entries of r and c). A row keeps the update where E is
// within the rows' error and the updated row lies above E, so that an
// exact 0 stays 0; it keeps the denominator of before, within
// ||a||_2 ||x - before||_2 of x's.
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
    void prepare(bool magnitudes);
    template <class Entry>
    void convolve(int scale, Entry entry);
    template <class Kept>
    double settle(const double* x, double* res, Index failed, Kept kept);
    double product_bound(double vmax) const;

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
    bool exact_ = false;
    bool prepared_ = false;
    bool twiddled_ = false;
};

} // namespace velkard

#endif
