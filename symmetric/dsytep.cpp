// dsytep: solve a real symmetric Toeplitz system T x = b, with look-ahead
// over singular or ill-conditioned leading blocks.
//
//   n      in      order of T
//   t      in      first column (= first row) of T, n reals
//   b      in      right-hand side, n reals
//   pmax   in      largest block size: 1 classical, 2 2-by-2 look-ahead,
//                  3 or more block look-ahead
//   job    in      nonzero: fill sigma
//   work   scratch lwork = pmax*(pmax*pmax + 20)/3 + 2*pmax*pmax - 2 reals;
//                  this solver uses the first lwork - 2*pmax
//   vwork  scratch n*(pmax + 2) reals, an n-by-(pmax + 2) matrix
//   x      out     solution, n reals
//   cond1  out     ||t||_1 / (smallest step estimate)
//   cond2  out     ||t||_1 / (estimate of the last step)
//   nlook  out     number of steps of size 2 or more
//   sigma  out     per-position estimates, n reals; written only when job != 0
//   info   out     0 success; 1 n < 1 or pmax < 1; 2 an exactly singular step
//
// The classical engine is passed column 2 of vwork as its ynew, which it
// does not use, and column 1 as y. For pmax >= 3 and n >= 2 the block
// look-ahead dsytbl runs; n = 1 is solved here, where cond1 = ||t||_1 / e(1)
// with ||t||_1 = |t(1)| and e(1) = |t(1)|.
#include "dsytbl.h"
#include "util.h"

using namespace velkard;

extern "C" void dsytep(const Index* n, const double* t, const double* b,
                       const Index* pmax, const Index* job, double* work,
                       double* vwork, double* x, double* cond1, double* cond2,
                       Index* nlook, double* sigma, Index* info)
{
    const Index nn = *n;
    const Index p = *pmax;
    *nlook = 0;
    if (p < 1) {
        *info = 1;
        return;
    }
    if (p == 1) {
        dsytcl(n, t, b, job, vwork + nn, vwork, x, cond1, cond2, sigma, info);
        return;
    }
    if (p == 2) {
        // Columns 3 and 4 of vwork as staging area and yold, columns 1 and 2
        // as y and v.
        dsyte2(n, t, b, job, vwork + 2 * nn, vwork, x, cond1, cond2, nlook,
               sigma, info);
        return;
    }

    *info = 0;
    if (nn < 1) {
        *info = 1;
        return;
    }
    if (nn == 1) {
        if (at(t, 1) == 0.0) {
            fail_fill(info, *job != 0, sigma, 0, 1);
            return;
        }
        at(x, 1) = at(b, 1) / at(t, 1);
        const double tnorm = std::fabs(at(t, 1)); // ||t||_1 at n = 1
        const double e1 = std::fabs(at(t, 1));
        if (*job != 0)
            sigma_fill(sigma, 0, 1, &e1);
        *cond1 = tnorm / e1;
        *cond2 = *cond1;
        return;
    }
    dsytbl(n, t, b, pmax, job, work, vwork, x, cond1, cond2, nlook, sigma,
           info);
}
