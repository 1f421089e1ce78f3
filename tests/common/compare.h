// The comparisons and the Toeplitz product that every suite shares: the
// core's tests, the MEX files' suite and the fuzz targets. Plain C++ with no
// LAPACK and no GoogleTest, so that it builds for every target, the 32-bit
// Windows one included, and in the fuzz build.
#ifndef VELKARD_TESTS_COMPARE_H
#define VELKARD_TESTS_COMPARE_H

#include <cstddef>
#include <vector>

namespace vt {

using Vec = std::vector<double>;

// True when a and b hold the same bits: a NaN equals only a NaN of the same
// sign and payload, and 0 differs from -0. The bits are compared as
// integers, not with memcmp, which libFuzzer intercepts and would learn the
// compared values from.
bool same_bits(double a, double b);
bool same_bits(const double* a, const double* b, std::size_t n);
// Equal sizes, and same_bits entry by entry.
bool same_bits(const Vec& a, const Vec& b);

// ||x - y||_inf / ||y||_inf; NaN when some x(i) - y(i) is NaN, +inf when the
// sizes differ.
double relative_error(const Vec& x, const Vec& y);

// T(i, j), 0-based, of the Toeplitz T with first row r and first column c:
// r(j - i) for j >= i, c(i - j) for i > j; c(0) is not read. c = r gives the
// symmetric T.
inline double entry(const Vec& r, const Vec& c, std::size_t i, std::size_t j)
{
    return j >= i ? r[j - i] : c[i - j];
}

// T x in working precision, each entry summed over j = 0 .. n - 1 in order.
Vec toeplitz_times(const Vec& r, const Vec& c, const Vec& x);

// ||T x - b||_inf / (||T||_inf ||x||_inf): 0 when T x - b is exactly 0, NaN
// when a row of T x - b is NaN, so that a NaN in x fails every bound.
double residual(const Vec& r, const Vec& c, const Vec& x, const Vec& b);

// True when berr, the backward error that a refined solve of order n
// reports after iter steps, is that of its x as dsytrr and dgetrr form it
// row by row (direct): the same bits below order 512, where every residual
// is formed by rows; from 512 on, where the residuals come from the exact
// product and from updates through the FFT, within their error (n 2^-76 a
// step in each row's ratio) and that of their denominators (a relative
// n 2^-29 a step).
bool refined_berr_agrees(double berr, double direct, long long n,
                         long long iter);

} // namespace vt

#endif
