// dsytcl: solve a symmetric Toeplitz system by the classical Levinson-Durbin
// recursion, without look-ahead.
//
//   n      in      order of T
//   t      in      first column (= first row) of T, n reals; t(1) is the diagonal
//   b      in      right-hand side, n reals
//   job    in      nonzero: fill sigma
//   ynew   scratch n reals; not used: y is updated in place, pair by pair
//   y      scratch n reals, T_k y = -(t(2), ..., t(k+1)), stored backwards
//   x      out     solution, n reals
//   cond1  out     ||t||_1 / (smallest step estimate)
//   cond2  out     ||t||_1 / (estimate of the last step)
//   sigma  out     per-position estimates, n reals; written only when job != 0
//   info   out     0 success; 1 n < 1; 2 an exactly zero pivot
//
// Each step estimates the smallest singular value of T_{k+1} by
// |delta| / max(||y||_inf^2, 1). The pivot delta is formed once and then only
// carried forward by its update. The last step advances x alone and never
// reads t(n + 1). On a zero pivot x(1..k) keeps the last solved subsystem and
// every sigma entry is cleared. y and, until the return, x are stored
// backwards (advance.h), so that the reversed dot products of every step
// run with unit strides.
#include "advance.h"
#include "blas.h"
#include "lookahead.h"
#include "util.h"

using namespace velkard;

extern "C" void dsytcl(const Index* n, const double* t, const double* b,
                       const Index* job, double* ynew, double* y, double* x,
                       double* cond1, double* cond2, double* sigma,
                       Index* info)
{
    (void)ynew; // the pairwise update of y needs no staging area
    const Index nn = *n;
    if (no_order(nn, info))
        return;

    Backward yv{y + nn};
    BackwardX xv(x, nn, y);
    Index k = 0;

    const auto fail = [&]() {
        fail_fill(info, *job != 0, sigma, 0, nn);
        xv.finish(k);
    };

    if (at(t, 1) == 0.0) {
        fail();
        return;
    }
    xv.claim(0, 1);
    at(xv, 1) = at(b, 1) / at(t, 1);
    double e1 = std::fabs(at(t, 1));
    double smin = e1;
    if (*job != 0)
        at(sigma, 1) = e1;
    k = 1;

    if (nn > 1) {
        at(yv, 1) = -(at(t, 2) / at(t, 1));
        double delta = at(yv, 1) * at(t, 2) + at(t, 1);
        double ytop = amax(1, yv.from(1)); // amax of y(1..k), kept by the pass
        StepDots dots;
        while (k < nn) {
            const double ym = peak(at(yv, 1), ytop); // y(idamax(k, y, 1))
            e1 = std::fabs(delta) / normaliser(ym);
            // passes over a NaN estimate (lookahead.h)
            if (e1 < smin)
                smin = e1;

            const bool more = k + 1 < nn;
            const double ex = at(b, k + 1) - dots.x_dot(k, t, xv);
            double g = 0.0;
            if (more)
                g = -at(t, k + 2) - dots.y_dot(k, t, yv);
            dots.held = false;
            if (delta == 0.0) {
                fail();
                return;
            }

            const double mu = ex / delta;
            double gamma = 0.0;
            if (more)
                gamma = g / delta;
            if (more)
                ytop = advance_sy(k, mu, gamma, xv.from(k), yv.from(k),
                                  yv.from(k), t, dots);
            else
                advance_x(k, mu, xv.from(k), yv.from(k));

            xv.claim(k, 1);
            k = k + 1;
            at(xv, k) = mu;
            if (k < nn) {
                at(yv, k) = gamma;
                ytop = amax_join(ytop, gamma);
                delta = delta - g * gamma;
            }
            if (*job != 0)
                at(sigma, k) = e1;
        }
    }
    xv.finish(nn);

    const double a = dasum(nn, t, 1);
    *cond1 = a / smin;
    *cond2 = a / e1;
}
