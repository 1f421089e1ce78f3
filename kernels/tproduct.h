// The product with a Toeplitz matrix in working precision, for the checked
// solves' residuals: in O(n log n) through a circulant embedding and the
// FFT, or directly where that costs less (small n, a narrow band). Nothing
// declared here is exported.
#ifndef VELKARD_TPRODUCT_H
#define VELKARD_TPRODUCT_H

#include "velkard.h"

namespace velkard {

// Reals of storage that product_prepare and product_residual need for
// order n >= 1.
constexpr Index product_work_length(Index n) { return 20 * n + 16; }

// Prepares work (product_work_length(n) reals) for products with the n-by-n
// T(i, j) = r(j - i + 1) for j >= i and c(i - j + 1) for i > j (c(1) is not
// read): ||T||_inf, the method, and its tables.
void product_prepare(Index n, const double* r, const double* c, double* work);

// The two ways of forming T x: row by row over the nonzero diagonals, or
// through the circulant embedding and the FFT.
enum class ProductMethod { direct, fft };

// The method that product_prepare chose for the T whose tables work holds.
ProductMethod product_method(const double* work);

// res := b - T x for the T of product_prepare, and returns the normwise
// backward error ||res||_inf / (||T||_inf ||x||_inf + ||b||_inf): 0 when the
// quotient is 0 / 0, NaN when any entry of res or x is NaN or infinite. work
// keeps its tables, so that one preparation serves many residuals.
double product_residual(Index n, const double* r, const double* c,
                        const double* b, const double* x, double* work,
                        double* res);

} // namespace velkard

#endif
