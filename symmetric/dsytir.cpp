// dsytir: solve a real symmetric Toeplitz system T x = b with the checked
// solve dsytsc and refine the solution with residuals in doubled precision.
//
//   n      in      order of T
//   t      in      first column (= first row) of T, n reals
//   b      in      right-hand side, n reals
//   pmax   in      largest block size, as for dsytep
//   work   scratch lwork = pmax*(pmax*pmax + 20)/3 + 2*pmax*pmax - 2 reals,
//                  as for dsytep
//   vwork  scratch n*(pmax + 2) reals, as for dsytep
//   rwork  scratch 3n reals: the residual, the correction, the best iterate
//   cwork  scratch 26n + 16 reals (velkard_lcwork(n)), as for dsytsc
//   x      out     solution, n reals
//   cond1  out     cond1 of the first solve (dsytep)
//   cond2  out     cond2 of the first solve
//   nlook  out     nlook of the first solve
//   berr   out     componentwise backward error of x: max over i of
//                  |b - T x|(i) / (|T| |x| + |b|)(i), a row with 0 / 0
//                  counting as 0; Inf when the checked solve's x is not
//                  finite
//   iter   out     number of refinement steps taken (0 .. 10)
//   info   out     0 success; 1 n < 1 or pmax < 1; 2 an exactly singular
//                  step of dsytep; 3 the fallback's storage could not be
//                  obtained, x and berr those of the best iterate before
//
// The first solve is dsytsc; on info 1 or 2 dsytir returns what it wrote and
// leaves berr and iter unwritten. A solution that dsytsc took from the
// look-ahead (refined or not) is refined with corrections from dsytep: r =
// b - T x is formed as dsytrr forms it (from n = 512 on from the exact
// product, residual_update.h), and each step solves T d = r, takes x + d
// and updates r by T d, until a backward error of at most 2^-53, a step
// that fails to halve it, or 5 steps. A solution from the fallback, or one whose refinement ends above
// 4 eps, is refined the same way with corrections from the fallback, whose
// storage (about 16 n^2 bytes) is obtained with malloc while it runs. x is
// the iterate of smallest backward error, and an iterate that is not finite
// is never taken. berr is NaN when the residual cannot be formed (t or b
// not finite, or an overflow). The corrections' own cond1, cond2 and nlook
// are not reported. vwork is the residual's scratch between solves, and
// cwork, after dsytsc, holds the updates' transforms.
#include "checked.h"
#include "refinement.h"
#include "residual_update.h"

using namespace velkard;

namespace velkard {

void sytir(const Index* n, const double* t, const double* b,
           const Index* pmax, double* work, double* vwork, double* rwork,
           double* cwork, double* x, double* cond1, double* cond2,
           Index* nlook, double* berr, Index* iter, Index* info,
           const Allocator& alloc)
{
    double eta = 0.0;
    Index path = 0;
    sytsc(n, t, b, pmax, work, vwork, cwork, x, cond1, cond2, nlook, &eta,
          &path, info, alloc);
    if (*info == 1 || *info == 2)
        return;

    const auto solve = [&](const double* rhs, double* d) {
        const Index job = 0;
        double c1 = 0.0, c2 = 0.0, s = 0.0;
        Index nl = 0, status = 0;
        dsytep(n, t, rhs, pmax, &job, work, vwork, d, &c1, &c2, &nl, &s,
               &status);
        return status;
    };
    RefinementResidual residual(*n, t, t, b, cwork, vwork);
    refine_checked_solution(*n, t, t, b, path, rwork, x, solve, residual,
                            alloc, berr, iter, info);
}

} // namespace velkard

extern "C" void dsytir(const Index* n, const double* t, const double* b,
                       const Index* pmax, double* work, double* vwork,
                       double* rwork, double* cwork, double* x, double* cond1,
                       double* cond2, Index* nlook, double* berr, Index* iter,
                       Index* info)
{
    sytir(n, t, b, pmax, work, vwork, rwork, cwork, x, cond1, cond2, nlook,
          berr, iter, info, kSystemAllocator);
}
