// dgetep: solve a real general Toeplitz system T x = b, with look-ahead over
// singular or ill-conditioned leading blocks.
//
//   n      in      order of T
//   r      in      first row of T, n reals; r(1) is the diagonal
//   c      in      first column of T, n reals; c(1) enters only the norm
//   b      in      right-hand side, n reals
//   pmax   in      largest block size: 1 classical, 2 2-by-2 look-ahead,
//                  3 or more block look-ahead
//   job    in      nonzero: fill sigma
//   work   scratch lwork = pmax*(pmax*pmax + 20)/3 + 2*pmax*pmax - 2 reals
//   vwork  scratch n*(pmax + 2) reals, an n-by-(pmax + 2) matrix
//   wwork  scratch n*(pmax + 2) reals, the same shape
//   x      out     solution, n reals
//   cond1  out     max(||r||_1, ||c||_1) / (smallest step estimate)
//   cond2  out     max(||r||_1, ||c||_1) / (estimate of the last step)
//   nlook  out     number of steps of size 2 or more
//   sigma  out     per-position estimates, n reals; written only when job != 0
//   info   out     0 success; 1 n < 1 or pmax < 1; 2 an exactly singular step
//
// The classical engine is passed wwork as its ynew, which it does not use,
// and columns 1 and 2 of vwork as y and z. For pmax >= 3 and n >= 2 the
// block look-ahead dgetbl runs; n = 1 is solved here.
#include <cmath>

#include "dgetbl.h"
#include "util.h"

using namespace velkard;

extern "C" void dgetep(const Index* n, const double* r, const double* c,
                       const double* b, const Index* pmax, const Index* job,
                       double* work, double* vwork, double* wwork, double* x,
                       double* cond1, double* cond2, Index* nlook,
                       double* sigma, Index* info)
{
    const Index nn = *n;
    const Index p = *pmax;
    *nlook = 0;
    if (p < 1) {
        *info = 1;
        return;
    }
    if (p == 1) {
        dgetcl(n, r, c, b, job, wwork, vwork, vwork + nn, x, cond1, cond2,
               sigma, info);
        return;
    }
    if (p == 2) {
        // wwork (4n reals) as staging areas with yold and zold, columns 3
        // and 4 of vwork as y and v, columns 1 and 2 as z and w.
        dgete2(n, r, c, b, job, wwork, vwork + 2 * nn, vwork, x, cond1, cond2,
               nlook, sigma, info);
        return;
    }

    *info = 0;
    if (nn < 1) {
        *info = 1;
        return;
    }
    if (nn == 1) {
        if (at(r, 1) == 0.0) {
            fail_fill(info, *job != 0, sigma, 0, 1);
            return;
        }
        at(x, 1) = at(b, 1) / at(r, 1);
        const double e1 = std::fabs(at(r, 1));
        if (*job != 0)
            sigma_fill(sigma, 0, 1, &e1);
        *cond1 = dmax(std::fabs(at(r, 1)), std::fabs(at(c, 1))) / e1;
        *cond2 = *cond1;
        return;
    }

    dgetbl(n, r, c, b, pmax, job, work, vwork, wwork, x, cond1, cond2, nlook,
           sigma, info);
}
