// dgetcl: solve a general Toeplitz system by the classical Levinson
// recursion, without look-ahead.
//
//   n      in      order of T
//   r      in      first row of T, n reals; r(1) is the diagonal
//   c      in      first column of T, n reals; c(1) enters only the norm
//   b      in      right-hand side, n reals
//   job    in      nonzero: fill sigma
//   ynew   scratch 2n reals; not used: y and z are updated in place, pair by pair
//   y      scratch n reals, T_k^T y = -(r(2), ..., r(k+1))
//   z      scratch n reals, T_k z = -(c(2), ..., c(k+1))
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
// subsystem and every sigma entry is cleared.
#include "blas.h"
#include "util.h"

using namespace velkard;

namespace {

// x(i) := mu*y(k+1-i) + x(i), y(i) := cy*z(k+1-i) + y(i) and
// z(i) := cz*y(k+1-i) + z(i) for i = 1..k, all formed from the old y and z.
// Positions i and k+1-i read each other, so the loop takes them in pairs and
// updates both ends of a pair from the old values: one pass over x, y and z,
// no staging copy, and every entry gets exactly the product and the sum
// written above. x, y and z are distinct arrays (restrict), which lets the
// compiler vectorise the pass.
void advance(Index k, double mu, double cy, double cz, double* __restrict x,
             double* __restrict y, double* __restrict z)
{
    const Index half = k / 2;
    for (Index m = 0; m < half; ++m) {
        const Index j = k - 1 - m; // 0-based partner of m
        const double ya = y[m];
        const double yb = y[j];
        const double za = z[m];
        const double zb = z[j];
        x[m] = mu * yb + x[m];
        x[j] = mu * ya + x[j];
        y[m] = cy * zb + ya;
        y[j] = cy * za + yb;
        z[m] = cz * yb + za;
        z[j] = cz * ya + zb;
    }
    if (k % 2 != 0) {
        const double ym = y[half];
        const double zm = z[half];
        x[half] = mu * ym + x[half];
        y[half] = cy * zm + ym;
        z[half] = cz * ym + zm;
    }
}

} // namespace

extern "C" void dgetcl(const Index* n, const double* r, const double* c,
                       const double* b, const Index* job, double* ynew,
                       double* y, double* z, double* x, double* cond1,
                       double* cond2, double* sigma, Index* info)
{
    (void)ynew; // the pairwise update of y and z needs no staging area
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

    if (at(r, 1) == 0.0) {
        fail();
        return;
    }
    at(x, 1) = at(b, 1) / at(r, 1);
    double e1 = std::fabs(at(r, 1));
    double smin = e1;
    if (*job != 0)
        at(sigma, 1) = e1;
    Index k = 1;

    if (nn > 1) {
        at(y, 1) = -(at(r, 2) / at(r, 1));
        at(z, 1) = -(at(c, 2) / at(r, 1));
        double delta = at(c, 2) * at(y, 1) + at(r, 1);
        while (k < nn) {
            const double my = std::fabs(at(y, idamax(k, y, 1)));
            const double mz = std::fabs(at(z, idamax(k, z, 1)));
            e1 = std::fabs(delta) / dmax(dmax(dmax(my, 1.0), mz), my * mz);
            if (e1 < smin)
                smin = e1;

            const bool more = k + 1 < nn;
            const double ex = at(b, k + 1) - ddot(k, c + 1, 1, x, -1);
            double gy = 0.0;
            double gz = 0.0;
            if (more) {
                gy = -at(r, k + 2) - ddot(k, r + 1, 1, y, -1);
                gz = -at(c, k + 2) - ddot(k, c + 1, 1, z, -1);
            }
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
                advance(k, mu, cy, cz, x, y, z);
            else
                for (Index i = 1; i <= k; ++i)
                    at(x, i) = mu * at(y, k + 1 - i) + at(x, i);

            k = k + 1;
            at(x, k) = mu;
            if (k < nn) {
                at(y, k) = cy;
                at(z, k) = cz;
                delta = delta - gy * cz;
            }
            if (*job != 0)
                at(sigma, k) = e1;
        }
    }

    const double a = dmax(dasum(nn, r, 1), dasum(nn, c, 1));
    *cond1 = a / smin;
    *cond2 = a / e1;
}
