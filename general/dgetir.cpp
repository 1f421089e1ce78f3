// dgetir: solve a real general Toeplitz system T x = b with dgetep and
// refine the solution with residuals in doubled precision.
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
//   x      out     solution, n reals
//   cond1  out     cond1 of the first solve (dgetep)
//   cond2  out     cond2 of the first solve
//   nlook  out     nlook of the first solve
//   berr   out     componentwise backward error of x: max over i of
//                  |b - T x|(i) / (|T| |x| + |b|)(i), a row with 0 / 0
//                  counting as 0; Inf when the first solve's x is not finite
//   iter   out     number of refinement steps taken (0 .. 5)
//   info   out     info of the first solve: 0 success; 1 n < 1 or pmax < 1;
//                  2 an exactly singular step
//
// The first solve is dgetep with job = 0; on failure (info > 0) dgetir
// returns what dgetep wrote (x, cond1 and cond2 as dgetep's rules for that
// failure say) and leaves berr and iter unwritten. On success every step
// forms r = b - T x with dgetrr, solves T d = r with dgetep and the same
// pmax, and takes x + d; refinement stops at a backward error of at most
// 2^-53, when a step fails to halve it, or after 5 steps, and x is the
// iterate of smallest backward error, never worse than the first solution.
// An iterate that is not finite is never taken, and a first x that is not
// finite (T exactly singular in floating point) is returned as it is with
// berr = Inf and iter = 0. berr is NaN when the residual of the first
// solution cannot be formed (r, c(2..n) or b not finite, or an overflow);
// x is then the first solution and iter 0. The corrections' own cond1,
// cond2 and nlook are not reported. vwork is the residual's scratch between
// solves.
#include "refinement.h"

using namespace velkard;

extern "C" void dgetir(const Index* n, const double* r, const double* c,
                       const double* b, const Index* pmax, double* work,
                       double* vwork, double* wwork, double* rwork, double* x,
                       double* cond1, double* cond2, Index* nlook,
                       double* berr, Index* iter, Index* info)
{
    const Index job = 0;
    double sigma = 0.0;
    dgetep(n, r, c, b, pmax, &job, work, vwork, wwork, x, cond1, cond2, nlook,
           &sigma, info);
    if (*info != 0)
        return;

    const auto solve = [&](const double* rhs, double* d) {
        double c1 = 0.0, c2 = 0.0, s = 0.0;
        Index nl = 0, status = 0;
        dgetep(n, r, c, rhs, pmax, &job, work, vwork, wwork, d, &c1, &c2, &nl,
               &s, &status);
        return status;
    };
    const auto residual = [&](const double* v, double* res) {
        double be = 0.0;
        dgetrr(n, r, c, b, v, vwork, res, &be);
        return be;
    };
    refine(*n, rwork, x, solve, residual, berr, iter);
}
