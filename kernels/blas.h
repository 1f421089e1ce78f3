// The five level-1 BLAS routines the core calls, through the Fortran
// interface. Integer arguments have the width of Index, so the core must be
// linked against a BLAS built with integers of that width.
#ifndef VELKARD_BLAS_H
#define VELKARD_BLAS_H

#include "velkard.h"

extern "C" {
double dasum_(const Index* n, const double* x, const Index* incx);
void daxpy_(const Index* n, const double* a, const double* x,
            const Index* incx, double* y, const Index* incy);
double ddot_(const Index* n, const double* x, const Index* incx,
             const double* y, const Index* incy);
void dscal_(const Index* n, const double* a, double* x, const Index* incx);
Index idamax_(const Index* n, const double* x, const Index* incx);
}

namespace velkard {

// Value-taking wrappers so that call sites read like the formulas.
inline double dasum(Index n, const double* x, Index incx)
{
    return dasum_(&n, x, &incx);
}

inline void daxpy(Index n, double a, const double* x, Index incx, double* y,
                  Index incy)
{
    daxpy_(&n, &a, x, &incx, y, &incy);
}

inline double ddot(Index n, const double* x, Index incx, const double* y,
                   Index incy)
{
    return ddot_(&n, x, &incx, y, &incy);
}

inline void dscal(Index n, double a, double* x, Index incx)
{
    dscal_(&n, &a, x, &incx);
}

inline Index idamax(Index n, const double* x, Index incx)
{
    return idamax_(&n, x, &incx);
}

} // namespace velkard

#endif
