// dsytcl: solve a symmetric Toeplitz system by the classical Levinson-Durbin
// recursion, without look-ahead.
//
//   n      in      order of T
//   t      in      first column (= first row) of T, n reals; t(1) is the diagonal
//   b      in      right-hand side, n reals
//   job    in      nonzero: fill sigma
//   ynew   scratch n reals; not used: y is updated in place, pair by pair
//   y      scratch n reals, T_k y = -(t(2), ..., t(k+1))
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
// every sigma entry is cleared.
#include "blas.h"
#include "util.h"

using namespace velkard;

namespace {

// x(i) := mu*y(k+1-i) + x(i) and y(i) := gamma*y(k+1-i) + y(i) for
// i = 1..k, every y(i) formed from the old y. Positions i and k+1-i read
// each other, so the loop takes them in pairs and updates both ends of a
// pair from the old values: one pass over x and y, no staging copy, and
// every entry gets exactly the product and the sum written above. x and y
// are distinct arrays (restrict), which lets the compiler vectorise the pass.
void advance(Index k, double mu, double gamma, double* __restrict x,
             double* __restrict y)
{
    const Index half = k / 2;
    for (Index m = 0; m < half; ++m) {
        const Index j = k - 1 - m; // 0-based partner of m
        const double ya = y[m];
        const double yb = y[j];
        x[m] = mu * yb + x[m];
        x[j] = mu * ya + x[j];
        y[m] = gamma * yb + ya;
        y[j] = gamma * ya + yb;
    }
    if (k % 2 != 0) {
        const double ym = y[half];
        x[half] = mu * ym + x[half];
        y[half] = gamma * ym + ym;
    }
}

} // namespace

extern "C" void dsytcl(const Index* n, const double* t, const double* b,
                       const Index* job, double* ynew, double* y, double* x,
                       double* cond1, double* cond2, double* sigma,
                       Index* info)
{
    (void)ynew; // the pairwise update of y needs no staging area
    const Index nn = *n;
    *info = 0;
    if (nn < 1) {
        *info = 1;
        return;
    }

    const auto fail = [&]() {
        *info = 2;
        if (*job != 0)
            for (Index i = 1; i <= nn; ++i)
                at(sigma, i) = 0.0;
    };

    if (at(t, 1) == 0.0) {
        fail();
        return;
    }
    at(x, 1) = at(b, 1) / at(t, 1);
    double e1 = std::fabs(at(t, 1));
    double smin = e1;
    if (*job != 0)
        at(sigma, 1) = e1;
    Index k = 1;

    if (nn > 1) {
        at(y, 1) = -(at(t, 2) / at(t, 1));
        double delta = at(y, 1) * at(t, 2) + at(t, 1);
        while (k < nn) {
            const Index imax = idamax(k, y, 1);
            e1 = std::fabs(delta) / dmax(at(y, imax) * at(y, imax), 1.0);
            if (e1 < smin)
                smin = e1;

            const bool more = k + 1 < nn;
            const double ex = at(b, k + 1) - ddot(k, t + 1, 1, x, -1);
            double g = 0.0;
            if (more)
                g = -at(t, k + 2) - ddot(k, t + 1, 1, y, -1);
            if (delta == 0.0) {
                fail();
                return;
            }

            const double mu = ex / delta;
            double gamma = 0.0;
            if (more)
                gamma = g / delta;
            if (more)
                advance(k, mu, gamma, x, y);
            else
                for (Index i = 1; i <= k; ++i)
                    at(x, i) = mu * at(y, k + 1 - i) + at(x, i);

            k = k + 1;
            at(x, k) = mu;
            if (k < nn) {
                at(y, k) = gamma;
                delta = delta - g * gamma;
            }
            if (*job != 0)
                at(sigma, k) = e1;
        }
    }

    const double a = dasum(nn, t, 1);
    *cond1 = a / smin;
    *cond2 = a / e1;
}
