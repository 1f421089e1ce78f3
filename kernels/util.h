// Small helpers shared by the core: 1-based accessors and the sign transfer.
#ifndef VELKARD_UTIL_H
#define VELKARD_UTIL_H

#include <cmath>

#include "velkard.h"

namespace velkard {

// v(i) with 1-based i.
inline double& at(double* v, Index i) { return v[i - 1]; }
inline double at(const double* v, Index i) { return v[i - 1]; }

// a(i, j) of a column-major matrix with leading dimension lda, 1-based.
inline double& at(double* a, Index lda, Index i, Index j)
{
    return a[(i - 1) + (j - 1) * lda];
}
inline double at(const double* a, Index lda, Index i, Index j)
{
    return a[(i - 1) + (j - 1) * lda];
}

// sign(x, y): |x| with the sign bit of y, so sign(1, -0.0) = -1.
inline double sign(double x, double y) { return std::copysign(x, y); }

// The larger of a and b; a NaN in either argument is returned, so that it
// propagates instead of being dropped.
inline double dmax(double a, double b)
{
    return (a > b || std::isnan(a)) ? a : b;
}

// The smaller of a and b, propagating a NaN in either argument like dmax.
inline double dmin(double a, double b)
{
    return (a < b || std::isnan(a)) ? a : b;
}

} // namespace velkard

#endif
