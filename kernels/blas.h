// The five level-1 BLAS routines the core calls, through the Fortran
// interface. Integer arguments have the width of Index, so the core must be
// linked against a BLAS built with integers of that width.
#ifndef VELKARD_BLAS_H
#define VELKARD_BLAS_H

#include "velkard.h"

// The Fortran names carry a trailing underscore (ddot_) on Linux and macOS;
// MATLAB's BLAS on Windows exports them without it (ddot), which
// VELKARD_BLAS_NO_UNDERSCORE selects.
#if defined(VELKARD_BLAS_NO_UNDERSCORE)
#define VELKARD_FORTRAN(name) name
#else
#define VELKARD_FORTRAN(name) name##_
#endif

extern "C" {
double VELKARD_FORTRAN(dasum)(const Index* n, const double* x,
                              const Index* incx);
void VELKARD_FORTRAN(daxpy)(const Index* n, const double* a, const double* x,
                            const Index* incx, double* y, const Index* incy);
double VELKARD_FORTRAN(ddot)(const Index* n, const double* x,
                             const Index* incx, const double* y,
                             const Index* incy);
void VELKARD_FORTRAN(dscal)(const Index* n, const double* a, double* x,
                            const Index* incx);
Index VELKARD_FORTRAN(idamax)(const Index* n, const double* x,
                              const Index* incx);
}

namespace velkard {

// Value-taking wrappers so that call sites read like the formulas.
inline double dasum(Index n, const double* x, Index incx)
{
    return ::VELKARD_FORTRAN(dasum)(&n, x, &incx);
}

inline void daxpy(Index n, double a, const double* x, Index incx, double* y,
                  Index incy)
{
    ::VELKARD_FORTRAN(daxpy)(&n, &a, x, &incx, y, &incy);
}

inline double ddot(Index n, const double* x, Index incx, const double* y,
                   Index incy)
{
    return ::VELKARD_FORTRAN(ddot)(&n, x, &incx, y, &incy);
}

inline void dscal(Index n, double a, double* x, Index incx)
{
    ::VELKARD_FORTRAN(dscal)(&n, &a, x, &incx);
}

inline Index idamax(Index n, const double* x, Index incx)
{
    return ::VELKARD_FORTRAN(idamax)(&n, x, &incx);
}

} // namespace velkard

#endif
