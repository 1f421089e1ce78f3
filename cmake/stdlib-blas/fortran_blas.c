/* The Fortran BLAS interface that the core calls (kernels/blas.h), over the
 * C routines of stdlib's BLAS packages (c_dasum, c_daxpy, c_ddot, c_dscal,
 * c_idamax). This file only translates the calling convention; every
 * operation on the data is stdlib's.
 *
 *   - Integers come by reference and have the width of Index; the stdlib
 *     sources are compiled with CBLAS_INT of that same width.
 *   - A negative increment starts the vector at its last element and walks
 *     it backwards, in the C routines as in the Fortran BLAS: they place the
 *     start at (1 - n) * inc, which is Fortran's (-n + 1) * inc + 1 counted
 *     from 0. ddot and daxpy therefore pass increments through unchanged.
 *   - For an increment of 0 or less the Fortran dasum returns 0, dscal
 *     leaves the vector alone and idamax returns 0, whereas the C routines
 *     would walk the vector backwards; those cases are answered here.
 *   - idamax counts from 1 (0 for an empty vector); c_idamax counts from 0.
 */
#include "velkard.h"

#include "stdlib/blas/base/dasum.h"
#include "stdlib/blas/base/daxpy.h"
#include "stdlib/blas/base/ddot.h"
#include "stdlib/blas/base/dscal.h"
#include "stdlib/blas/base/idamax.h"

_Static_assert(sizeof(Index) == sizeof(CBLAS_INT),
               "the stdlib sources must be compiled with CBLAS_INT as wide as Index");

double dasum_(const Index* n, const double* x, const Index* incx)
{
    if (*incx <= 0)
        return 0.0;
    return c_dasum(*n, x, *incx);
}

void daxpy_(const Index* n, const double* a, const double* x, const Index* incx,
            double* y, const Index* incy)
{
    c_daxpy(*n, *a, x, *incx, y, *incy);
}

double ddot_(const Index* n, const double* x, const Index* incx,
             const double* y, const Index* incy)
{
    return c_ddot(*n, x, *incx, y, *incy);
}

void dscal_(const Index* n, const double* a, double* x, const Index* incx)
{
    if (*incx <= 0)
        return;
    c_dscal(*n, *a, x, *incx);
}

Index idamax_(const Index* n, const double* x, const Index* incx)
{
    if (*n < 1 || *incx <= 0)
        return 0;
    return c_idamax(*n, x, *incx) + 1;
}
