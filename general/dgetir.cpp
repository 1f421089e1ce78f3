// dgetir: solve a real general Toeplitz system T x = b with the checked
// solve dgetsc and refine the solution with residuals in doubled precision.
//
//   n      in      order of T
//   r      in      first row of T, n reals; r(1) is the diagonal
//   c      in      first column of T, n reals; c(1) enters only the norm of
//                  cond1 and cond2
//   b      in      right-hand side, n reals
//   pmax   in      largest block size, as for dgetep
//   work   scratch lwork = pmax*(pmax*pmax + 20)/3 + 2*pmax*pmax - 2 reals,
//                  as for dgetep
//   vwork  scratch n*(pmax + 2) reals, as for dgetep
//   wwork  scratch n*(pmax + 2) reals, as for dgetep
//   rwork  scratch 3n reals: the residual, the correction, the best iterate
//   cwork  scratch 26n + 16 reals (velkard_lcwork(n)), as for dgetsc
//   x      out     solution, n reals
//   cond1  out     cond1 of the first solve (dgetep)
//   cond2  out     cond2 of the first solve
//   nlook  out     nlook of the first solve
//   berr   out     componentwise backward error of x: max over i of
//                  |b - T x|(i) / (|T| |x| + |b|)(i), a row with 0 / 0
//                  counting as 0; Inf when the checked solve's x is not
//                  finite
//   iter   out     number of refinement steps taken (0 .. 10)
//   info   out     0 success; 1 n < 1 or pmax < 1; 2 an exactly singular
//                  step of dgetep; 3 the fallback's storage could not be
//                  obtained, x and berr those of the best iterate before
//
// As dsytir, with dgetsc, dgetep and dgetrr. berr is NaN when the residual
// cannot be formed (r, c(2..n) or b not finite, or an overflow).
#include "checked.h"
#include "refinement.h"
#include "residual_update.h"

using namespace velkard;

namespace velkard {

void getir(const Index* n, const double* r, const double* c, const double* b,
           const Index* pmax, double* work, double* vwork, double* wwork,
           double* rwork, double* cwork, double* x, double* cond1,
           double* cond2, Index* nlook, double* berr, Index* iter,
           Index* info, const Allocator& alloc)
{
    double eta = 0.0;
    Index path = 0;
    getsc(n, r, c, b, pmax, work, vwork, wwork, cwork, x, cond1, cond2, nlook,
          &eta, &path, info, alloc);
    if (*info == 1 || *info == 2)
        return;

    const auto solve = [&](const double* rhs, double* d) {
        const Index job = 0;
        double c1 = 0.0, c2 = 0.0, s = 0.0;
        Index nl = 0, status = 0;
        dgetep(n, r, c, rhs, pmax, &job, work, vwork, wwork, d, &c1, &c2, &nl,
               &s, &status);
        return status;
    };
    RefinementResidual residual(*n, r, c, b, cwork, vwork);
    refine_checked_solution(*n, r, c, b, path, rwork, x, solve, residual,
                            alloc, berr, iter, info);
}

} // namespace velkard

extern "C" void dgetir(const Index* n, const double* r, const double* c,
                       const double* b, const Index* pmax, double* work,
                       double* vwork, double* wwork, double* rwork,
                       double* cwork, double* x, double* cond1, double* cond2,
                       Index* nlook, double* berr, Index* iter, Index* info)
{
    getir(n, r, c, b, pmax, work, vwork, wwork, rwork, cwork, x, cond1, cond2,
          nlook, berr, iter, info, kSystemAllocator);
}
