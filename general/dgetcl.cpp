// dgetcl: solve a general Toeplitz system by the classical Levinson
// recursion, without look-ahead.
//
//   n      in      order of T
//   r      in      first row of T, n reals; r(1) is the diagonal
//   c      in      first column of T, n reals; c(1) enters only the norm
//   b      in      right-hand side, n reals
//   job    in      nonzero: fill sigma
//   ynew   scratch 2n reals; not used: y and z are updated in place, pair by pair
//   y      scratch n reals, T_k^T y = -(r(2), ..., r(k+1)), stored backwards
//   z      scratch n reals, T_k z = -(c(2), ..., c(k+1)), stored backwards
//   x      out     solution, n reals
//   cond1  out     max(||r||_1, ||c||_1) / (smallest step estimate)
//   cond2  out     max(||r||_1, ||c||_1) / (estimate of the last step)
//   sigma  out     per-position estimates, n reals; written only when job != 0
//   info   out     0 success; 1 n < 1; 2 an exactly zero pivot
//
// y corrects itself along z reversed and z along y reversed; x is corrected
// along y reversed. The step estimate |delta| / max(my, 1, mz, my*mz) reduces
// to the symmetric one when y = z. The last step advances x alone and never
// reads r(n + 1) or c(n + 1). On a zero pivot x(1..k) keeps the last solved
// subsystem and every sigma entry is cleared. y, z and, until the return, x
// are stored backwards (advance.h), so that the reversed dot products of
// every step run with unit strides.
#include "advance.h"
#include "blas.h"
#include "lookahead.h"
#include "util.h"

using namespace velkard;

extern "C" void dgetcl(const Index* n, const double* r, const double* c,
                       const double* b, const Index* job, double* ynew,
                       double* y, double* z, double* x, double* cond1,
                       double* cond2, double* sigma, Index* info)
{
    (void)ynew; // the pairwise update of y and z needs no staging area
    const Index nn = *n;
    if (no_order(nn, info))
        return;

    Backward yv{y + nn};
    Backward zv{z + nn};
    BackwardX xv(x, nn, y);
    Index k = 0;

    const auto fail = [&]() {
        fail_fill(info, *job != 0, sigma, 0, nn);
        xv.finish(k);
    };

    if (at(r, 1) == 0.0) {
        fail();
        return;
    }
    xv.claim(0, 1);
    at(xv, 1) = at(b, 1) / at(r, 1);
    double e1 = std::fabs(at(r, 1));
    double smin = e1;
    if (*job != 0)
        at(sigma, 1) = e1;
    k = 1;

    if (nn > 1) {
        at(yv, 1) = -(at(r, 2) / at(r, 1));
        at(zv, 1) = -(at(c, 2) / at(r, 1));
        double delta = at(c, 2) * at(yv, 1) + at(r, 1);
        // amax of y(1..k) and z(1..k), kept by the pass
        double ytop = amax(1, yv.from(1));
        double ztop = amax(1, zv.from(1));
        StepDots dots;
        while (k < nn) {
            const double my = std::fabs(peak(at(yv, 1), ytop));
            const double mz = std::fabs(peak(at(zv, 1), ztop));
            // The arguments swapped keep the NaN this estimate has always
            // taken when my and mz are both NaN, that of my (lookahead.h).
            e1 = std::fabs(delta) / normaliser(mz, my);
            // passes over a NaN estimate (lookahead.h)
            if (e1 < smin)
                smin = e1;

            const bool more = k + 1 < nn;
            const double ex = at(b, k + 1) - dots.x_dot(k, c, xv);
            double gy = 0.0;
            double gz = 0.0;
            if (more) {
                gy = -at(r, k + 2) - dots.y_dot(k, r, yv);
                gz = -at(c, k + 2) - dots.z_dot(k, c, zv);
            }
            dots.held = false;
            if (delta == 0.0) {
                fail();
                return;
            }

            const double mu = ex / delta;
            double cy = 0.0;
            double cz = 0.0;
            if (more) {
                cy = gy / delta;
                cz = gz / delta;
            }
            if (more)
                advance_ge(k, mu, cy, cz, xv.from(k), yv.from(k), zv.from(k),
                           yv.from(k), zv.from(k), r, c, ytop, ztop, dots);
            else
                advance_x(k, mu, xv.from(k), yv.from(k));

            xv.claim(k, 1);
            k = k + 1;
            at(xv, k) = mu;
            if (k < nn) {
                at(yv, k) = cy;
                at(zv, k) = cz;
                ytop = amax_join(ytop, cy);
                ztop = amax_join(ztop, cz);
                delta = delta - gy * cz;
            }
            if (*job != 0)
                at(sigma, k) = e1;
        }
    }
    xv.finish(nn);

    const double a = dmax(dasum(nn, r, 1), dasum(nn, c, 1));
    *cond1 = a / smin;
    *cond2 = a / e1;
}
