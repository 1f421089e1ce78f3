// dsyte2: solve a symmetric Toeplitz system by the Levinson-Durbin recursion
// with 2-by-2 look-ahead.
//
//   n      in      order of T
//   t      in      first column (= first row) of T, n reals; t(1) is the diagonal
//   b      in      right-hand side, n reals
//   job    in      nonzero: fill sigma
//   ynew   scratch 2n reals: ynew(1..n) staging area for updated vectors,
//                  ynew(n+1..2n) yold, y as it was before the latest step
//   y      scratch 2n reals: y(1..n) with T_k y = -(t(2), ..., t(k+1)),
//                  y(n+1..2n) v with T_k v = -(t(3), ..., t(k+2)); y and
//                  yold trade places at every 1-by-1 step
//   x      out     solution, n reals
//   cond1  out     ||t||_1 / (smallest step estimate); not written on failure
//   cond2  out     ||t||_1 / (estimate of the last step); not written on failure
//   nlook  out     number of 2-by-2 steps, the starting block included
//   sigma  out     per-position estimates, n reals; written only when job != 0
//   info   out     0 success; 1 n < 1; 2 an exactly singular step
//
// A 1-by-1 step is taken while its estimate |delta| / max(||y||_inf^2, 1) is
// at least a tenth of the reference estimate sref; otherwise the 2-by-2 step
// through the Schur complement M of T_k in T_{k+2} is also evaluated and the
// acceptable or, failing that, the better one is taken (a tie goes to 2-by-2,
// and sref drops to the better estimate). v is formed only for that
// evaluation, from y, yold and the latest pivot or the latest M. The last
// unknown is reached by a 1-by-1 step without a zero test, so a zero pivot
// there gives non-finite x with info = 0. Nothing past t(n) or b(n) is read.
// On failure sigma is cleared from the first unknown of the failing step.
// y, yold, v and, until the return, x are stored backwards (advance.h), so
// that the reversed dot products of the 1-by-1 steps run with unit strides.
// The loop is lookahead2 (lookahead.h), shared with dgete2; Sy2 holds the
// symmetric formulas: the candidates, v and the two steps.
#include <cmath>
#include <utility>

#include "advance.h"
#include "blas.h"
#include "lookahead.h"
#include "util.h"

using namespace velkard;

namespace {

// The formulas of the symmetric 2-by-2 look-ahead, in the members that
// lookahead2 (lookahead.h) runs.
struct Sy2 {
    Index n;
    const double* t;
    const double* b;
    double* ynew;
    Backward yold;
    Backward yv;
    Backward v;
    BackwardX x;
    Index k = 0;
    double delta = 0.0; // pivot of a 1-by-1 step from k
    double dprev = 0.0; // pivot of the latest step; M(1, 1) after a 2-by-2 one
    double m12 = 0.0;   // M(1, 2) = M(2, 1)
    double m22 = 0.0;   // M(2, 2)
    double ytop = 0.0;  // amax of y(1..k), as advance.h defines it
    double my = 0.0;    // |y(idamax(k, y, 1))|
    double ex1 = 0.0;   // residuals of the candidates for x
    double ex2 = 0.0;
    double g1 = 0.0;    // and for y
    double g2 = 0.0;
    StepDots dots;      // of the 1-by-1 candidate, from a 1-by-1 step's pass

    Sy2(Index n_, const double* t_, const double* b_, double* ynew_,
        double* y, double* x_)
        : n(n_), t(t_), b(b_), ynew(ynew_), yold{ynew_ + 2 * n_},
          yv{y + n_}, v{y + 2 * n_}, x(x_, n_, y)
    {
    }

    void start(double& e1, double& e2) const
    {
        const double t1 = at(t, 1);
        e1 = std::fabs(t1);
        if (n >= 2) {
            const double t2 = at(t, 2);
            e2 = dmin(std::fabs(t1 + t2), std::fabs(t1 - t2));
        }
    }

    bool first(Index l)
    {
        const double t1 = at(t, 1);
        if (l == 1) {
            at(x, 1) = at(b, 1) / t1;
            dprev = t1;
            if (n >= 2) {
                at(yv, 1) = -(at(t, 2) / t1);
                delta = at(yv, 1) * at(t, 2) + t1;
                ytop = amax(1, yv.from(1));
            }
        } else {
            const double t2 = at(t, 2);
            Index sol = 0;
            dgesl2(&t1, &t2, &t2, &t1, b, b + 1, &at(x, 1), &at(x, 2), &sol);
            if (sol != 0)
                return false;
            if (n > 2) {
                const double h1 = -t2;
                const double h2 = -at(t, 3);
                dgesl2_again(&t1, &t2, &t2, &t1, &h1, &h2, &at(yv, 1),
                             &at(yv, 2));
                delta = (t2 * at(yv, 1) + t1) + at(t, 3) * at(yv, 2);
                ytop = amax(2, yv.from(2));
            }
        }
        return true;
    }

    double candidate1()
    {
        ex1 = at(b, k + 1) - dots.x_dot(k, t, x);
        g1 = 0.0;
        if (k + 1 < n)
            g1 = -at(t, k + 2) - dots.y_dot(k, t, yv);
        dots.held = false;
        my = std::fabs(peak(at(yv, 1), ytop));
        return std::fabs(delta) / normaliser(my);
    }

    double candidate2(Index lprev)
    {
        if (lprev == 1)
            v_after1();
        else if (k == 2)
            v_start2();
        else
            v_after2();

        m12 = at(t, 2) + ddot(k, t + 2, 1, yv.from(k), -1);
        m22 = at(t, 1) + ddot(k, t + 2, 1, v.from(k), -1);
        double bigm = 0.0;
        double smallm = 0.0;
        dsysv2(&delta, &m12, &m22, &bigm, &smallm);
        ex2 = at(b, k + 2) - ddot(k, t + 2, 1, x.from(k), 1);
        g2 = 0.0;
        if (k + 2 < n)
            g2 = -at(t, k + 3) - ddot(k, t + 2, 1, yv.from(k), 1);
        const double mv = std::fabs(peak(at(v, 1), amax(k, v.from(k))));
        return smallm / normaliser(dmax(mv, my));
    }

    void step1(double thr)
    {
        const double mu = ex1 / delta;
        double gamma = 0.0;
        if (k + 1 < n) {
            gamma = g1 / delta;
            // The old y becomes yold (the new y is written where yold was)
            // unless the next step surely passes and so evaluates no 2-by-2
            // step.
            const double dnext = delta - g1 * gamma;
            if (keep_old(k, n, dnext, ytop, gamma, thr)) {
                ytop = advance_sy(k, mu, gamma, x.from(k), yv.from(k),
                                  yold.from(k), t, dots);
                std::swap(yv, yold);
            } else {
                ytop = advance_sy(k, mu, gamma, x.from(k), yv.from(k),
                                  yv.from(k), t, dots);
            }
        } else {
            advance_x(k, mu, x.from(k), yv.from(k));
        }
        x.claim(k, 1);
        k = k + 1;
        at(x, k) = mu;
        if (k < n) {
            at(yv, k) = gamma;
            ytop = amax_join(ytop, gamma);
            dprev = delta;
            delta = delta - g1 * gamma;
        }
    }

    bool step2()
    {
        double mu1 = 0.0;
        double mu2 = 0.0;
        Index sol = 0;
        dgesl2(&delta, &m12, &m12, &m22, &ex1, &ex2, &mu1, &mu2, &sol);
        if (sol != 0)
            return false;
        for (Index i = 1; i <= k; ++i) {
            at(yold, i) = at(yv, i);
            at(x, i) = (at(yv, k + 1 - i) * mu1 + at(x, i))
                       + at(v, k + 1 - i) * mu2;
        }
        double gamma1 = 0.0;
        double gamma2 = 0.0;
        if (k + 2 < n) {
            dgesl2_again(&delta, &m12, &m12, &m22, &g1, &g2, &gamma1,
                         &gamma2);
            for (Index i = 1; i <= k; ++i)
                at(ynew, i) = (at(yv, k + 1 - i) * gamma1 + at(yv, i))
                              + at(v, k + 1 - i) * gamma2;
            for (Index i = 1; i <= k; ++i)
                at(yv, i) = at(ynew, i);
        }
        x.claim(k, 2);
        k = k + 2;
        at(x, k - 1) = mu1;
        at(x, k) = mu2;
        if (k < n) {
            at(yv, k - 1) = gamma1;
            at(yv, k) = gamma2;
            dprev = delta;
            delta = at(t, 1) + ddot(k, t + 1, 1, yv.from(k), -1);
            ytop = amax(k, yv.from(k));
        }
        return true;
    }

    double norm() const { return dasum(n, t, 1); }

private:
    // v of order k after a 1-by-1 step, from y, yold and dprev.
    void v_after1()
    {
        const double q = g1 / dprev;
        for (Index i = 1; i <= k - 1; ++i)
            at(v, i) = (at(yv, i + 1) - at(yv, 1) * at(yv, i))
                       + at(yold, k - i) * q;
        at(v, k) = q - at(yv, 1) * at(yv, k);
    }

    // v of order 2 after the starting block T_2, with T_2.
    void v_start2()
    {
        const double t1 = at(t, 1);
        const double t2 = at(t, 2);
        const double h1 = -at(t, 3);
        const double h2 = -at(t, 4);
        dgesl2_again(&t1, &t2, &t2, &t1, &h1, &h2, &at(v, 1), &at(v, 2));
    }

    // v of order k after a 2-by-2 step, through the M kept from it.
    void v_after2()
    {
        const double h1
            = -at(t, k + 1) - ddot(k - 2, t + 1, 1, v.from(k - 2), 1);
        const double h2
            = -at(t, k + 2) - ddot(k - 2, t + 2, 1, v.from(k - 2), 1);
        double u1 = 0.0;
        double u2 = 0.0;
        dgesl2_again(&dprev, &m12, &m12, &m22, &h1, &h2, &u1, &u2);
        for (Index i = 1; i <= k - 2; ++i)
            at(ynew, i) = (at(yold, k - 1 - i) * u1 + at(v, i))
                          + at(v, k - 1 - i) * u2;
        for (Index i = 1; i <= k - 2; ++i)
            at(v, i) = at(ynew, i);
        at(v, k - 1) = u1;
        at(v, k) = u2;
    }
};

} // namespace

extern "C" void dsyte2(const Index* n, const double* t, const double* b,
                       const Index* job, double* ynew, double* y, double* x,
                       double* cond1, double* cond2, Index* nlook,
                       double* sigma, Index* info)
{
    const Index nn = *n;
    *nlook = 0;
    if (no_order(nn, info))
        return;
    Sy2 en(nn, t, b, ynew, y, x);
    lookahead2(en, nn, *job != 0, sigma, cond1, cond2, nlook, info);
}
