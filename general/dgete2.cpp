// dgete2: solve a general Toeplitz system by the Levinson recursion with
// 2-by-2 look-ahead.
//
//   n      in      order of T
//   r      in      first row of T, n reals; r(1) is the diagonal
//   c      in      first column of T, n reals; c(1) enters only the norm
//   b      in      right-hand side, n reals
//   job    in      nonzero: fill sigma
//   ynew   scratch 4n reals: ynew(1..n) staging area for y and v,
//                  ynew(n+1..2n) yold, ynew(2n+1..3n) staging area for z and
//                  w, ynew(3n+1..4n) zold (y and z before the latest step);
//                  y and yold, z and zold trade places at every 1-by-1 step
//   y      scratch 2n reals: y(1..n) with T_k^T y = -(r(2), ..., r(k+1)),
//                  y(n+1..2n) v with T_k^T v = -(r(3), ..., r(k+2))
//   z      scratch 2n reals: z(1..n) with T_k z = -(c(2), ..., c(k+1)),
//                  z(n+1..2n) w with T_k w = -(c(3), ..., c(k+2))
//   x      out     solution, n reals
//   cond1  out     max(||r||_1, ||c||_1) / (smallest step estimate); not
//                  written on failure
//   cond2  out     max(||r||_1, ||c||_1) / (estimate of the last step); not
//                  written on failure
//   nlook  out     number of 2-by-2 steps, the starting block included
//   sigma  out     per-position estimates, n reals; written only when job != 0
//   info   out     0 success; 1 n < 1; 2 an exactly singular step
//
// The twin of dsyte2 for a nonsymmetric T: y and v belong to T^T and are
// corrected along z and w reversed, z and w along y and v reversed, and x
// along y and v; the 2-by-2 solves for y and v use M^T. Estimates are
// normalised by max(1, my, mz, my mz). The last unknown is reached by a
// 1-by-1 step without a zero test. Nothing past r(n), c(n) or b(n) is read.
// On failure sigma is cleared from the first unknown of the failing step.
// y, v, z, w, yold, zold and, until the return, x are stored backwards
// (advance.h), so that the reversed dot products of the 1-by-1 steps run
// with unit strides. The loop is lookahead2 (lookahead.h), shared with
// dsyte2; Ge2 holds the general formulas: the candidates, v and w and the
// two steps.
#include <cmath>
#include <utility>

#include "advance.h"
#include "blas.h"
#include "lookahead.h"
#include "util.h"

using namespace velkard;

namespace {

// The formulas of the general 2-by-2 look-ahead, in the members that
// lookahead2 (lookahead.h) runs.
struct Ge2 {
    Index n;
    const double* r;
    const double* c;
    const double* b;
    double* ynew;
    double* znew;
    Backward yold;
    Backward zold;
    Backward yv;
    Backward v;
    Backward zv;
    Backward w;
    BackwardX x;
    Index k = 0;
    double delta = 0.0; // pivot of a 1-by-1 step from k
    double dprev = 0.0; // pivot of the latest step; M(1, 1) after a 2-by-2 one
    double m12 = 0.0;   // M(1, 2)
    double m21 = 0.0;   // M(2, 1)
    double m22 = 0.0;   // M(2, 2)
    double ytop = 0.0;  // amax of y(1..k) and z(1..k), as advance.h
    double ztop = 0.0;  // defines it
    double my = 0.0;    // |y(idamax(k, y, 1))| and |z(idamax(k, z, 1))|
    double mz = 0.0;
    double ex1 = 0.0;   // residuals of the candidates for x
    double ex2 = 0.0;
    double gy1 = 0.0;   // for y
    double gy2 = 0.0;
    double gz1 = 0.0;   // and for z
    double gz2 = 0.0;
    StepDots dots;      // of the 1-by-1 candidate, from a 1-by-1 step's pass

    Ge2(Index n_, const double* r_, const double* c_, const double* b_,
        double* ynew_, double* y, double* z, double* x_)
        : n(n_), r(r_), c(c_), b(b_), ynew(ynew_), znew(ynew_ + 2 * n_),
          yold{ynew_ + 2 * n_}, zold{ynew_ + 4 * n_}, yv{y + n_},
          v{y + 2 * n_}, zv{z + n_}, w{z + 2 * n_}, x(x_, n_, y)
    {
    }

    void start(double& e1, double& e2) const
    {
        const double r1 = at(r, 1);
        e1 = std::fabs(r1);
        if (n >= 2) {
            const double r2 = at(r, 2);
            const double c2 = at(c, 2);
            double s2max = 0.0;
            dgesv2(&r1, &r2, &c2, &r1, &s2max, &e2);
        }
    }

    bool first(Index l)
    {
        const double r1 = at(r, 1);
        if (l == 1) {
            at(x, 1) = at(b, 1) / r1;
            dprev = r1;
            if (n >= 2) {
                at(yv, 1) = -(at(r, 2) / r1);
                at(zv, 1) = -(at(c, 2) / r1);
                delta = at(c, 2) * at(yv, 1) + r1;
                ytop = amax(1, yv.from(1));
                ztop = amax(1, zv.from(1));
            }
        } else {
            const double r2 = at(r, 2);
            const double c2 = at(c, 2);
            Index sol = 0;
            dgesl2(&r1, &c2, &r2, &r1, b, b + 1, &at(x, 1), &at(x, 2), &sol);
            if (sol != 0)
                return false;
            if (n > 2) {
                const double hy1 = -r2;
                const double hy2 = -at(r, 3);
                dgesl2_again(&r1, &r2, &c2, &r1, &hy1, &hy2, &at(yv, 1),
                             &at(yv, 2));
                const double hz1 = -c2;
                const double hz2 = -at(c, 3);
                dgesl2_again(&r1, &c2, &r2, &r1, &hz1, &hz2, &at(zv, 1),
                             &at(zv, 2));
                delta = (c2 * at(yv, 1) + r1) + at(c, 3) * at(yv, 2);
                ytop = amax(2, yv.from(2));
                ztop = amax(2, zv.from(2));
            }
        }
        return true;
    }

    double candidate1()
    {
        ex1 = at(b, k + 1) - dots.x_dot(k, c, x);
        gy1 = 0.0;
        gz1 = 0.0;
        if (k + 1 < n) {
            gy1 = -at(r, k + 2) - dots.y_dot(k, r, yv);
            gz1 = -at(c, k + 2) - dots.z_dot(k, c, zv);
        }
        dots.held = false;
        my = std::fabs(peak(at(yv, 1), ytop));
        mz = std::fabs(peak(at(zv, 1), ztop));
        return std::fabs(delta) / normaliser(my, mz);
    }

    double candidate2(Index lprev)
    {
        if (lprev == 1)
            vw_after1();
        else if (k == 2)
            vw_start2();
        else
            vw_after2();

        // dgesv2 is given M^T row by row.
        m12 = at(r, 2) + ddot(k, c + 1, 1, v.from(k), -1);
        m21 = at(c, 2) + ddot(k, c + 2, 1, yv.from(k), -1);
        m22 = at(r, 1) + ddot(k, c + 2, 1, v.from(k), -1);
        double bigm = 0.0;
        double smallm = 0.0;
        dgesv2(&delta, &m21, &m12, &m22, &bigm, &smallm);
        ex2 = at(b, k + 2) - ddot(k, c + 2, 1, x.from(k), 1);
        gy2 = 0.0;
        gz2 = 0.0;
        if (k + 2 < n) {
            gy2 = -at(r, k + 3) - ddot(k, r + 2, 1, yv.from(k), 1);
            gz2 = -at(c, k + 3) - ddot(k, c + 2, 1, zv.from(k), 1);
        }
        const double mv = std::fabs(peak(at(v, 1), amax(k, v.from(k))));
        const double mw = std::fabs(peak(at(w, 1), amax(k, w.from(k))));
        return smallm / normaliser(dmax(mv, my), dmax(mz, mw));
    }

    void step1(double thr)
    {
        const double mu = ex1 / delta;
        double cy = 0.0;
        double cz = 0.0;
        if (k + 1 < n) {
            cy = gy1 / delta;
            cz = gz1 / delta;
            // The old y and z become yold and zold (the new ones are written
            // where those were) unless the next step surely passes and so
            // evaluates no 2-by-2 step.
            const double dnext = delta - gy1 * cz;
            if (keep_old(k, n, dnext, ytop, ztop, cy, cz, thr)) {
                advance_ge(k, mu, cy, cz, x.from(k), yv.from(k), zv.from(k),
                           yold.from(k), zold.from(k), r, c, ytop, ztop,
                           dots);
                std::swap(yv, yold);
                std::swap(zv, zold);
            } else {
                advance_ge(k, mu, cy, cz, x.from(k), yv.from(k), zv.from(k),
                           yv.from(k), zv.from(k), r, c, ytop, ztop, dots);
            }
        } else {
            advance_x(k, mu, x.from(k), yv.from(k));
        }
        x.claim(k, 1);
        k = k + 1;
        at(x, k) = mu;
        if (k < n) {
            at(yv, k) = cy;
            at(zv, k) = cz;
            ytop = amax_join(ytop, cy);
            ztop = amax_join(ztop, cz);
            dprev = delta;
            delta = delta - gy1 * cz;
        }
    }

    bool step2()
    {
        double mu1 = 0.0;
        double mu2 = 0.0;
        Index sol = 0;
        dgesl2(&delta, &m21, &m12, &m22, &ex1, &ex2, &mu1, &mu2, &sol);
        if (sol != 0)
            return false;
        for (Index i = 1; i <= k; ++i) {
            at(yold, i) = at(yv, i);
            at(zold, i) = at(zv, i);
            at(x, i) = (at(yv, k + 1 - i) * mu1 + at(x, i))
                       + at(v, k + 1 - i) * mu2;
        }
        double cy1 = 0.0;
        double cy2 = 0.0;
        double cz1 = 0.0;
        double cz2 = 0.0;
        if (k + 2 < n) {
            dgesl2_again(&delta, &m12, &m21, &m22, &gy1, &gy2, &cy1, &cy2);
            dgesl2_again(&delta, &m21, &m12, &m22, &gz1, &gz2, &cz1, &cz2);
            for (Index i = 1; i <= k; ++i) {
                at(ynew, i) = (at(zv, k + 1 - i) * cy1 + at(yv, i))
                              + at(w, k + 1 - i) * cy2;
                at(znew, i) = (at(yv, k + 1 - i) * cz1 + at(zv, i))
                              + at(v, k + 1 - i) * cz2;
            }
            for (Index i = 1; i <= k; ++i) {
                at(yv, i) = at(ynew, i);
                at(zv, i) = at(znew, i);
            }
        }
        x.claim(k, 2);
        k = k + 2;
        at(x, k - 1) = mu1;
        at(x, k) = mu2;
        if (k < n) {
            at(yv, k - 1) = cy1;
            at(yv, k) = cy2;
            at(zv, k - 1) = cz1;
            at(zv, k) = cz2;
            dprev = delta;
            delta = at(r, 1) + ddot(k, c + 1, 1, yv.from(k), -1);
            ytop = amax(k, yv.from(k));
            ztop = amax(k, zv.from(k));
        }
        return true;
    }

    double norm() const { return dmax(dasum(n, r, 1), dasum(n, c, 1)); }

private:
    // v and w of order k after a 1-by-1 step, from y, z, yold, zold and
    // dprev.
    void vw_after1()
    {
        const double qy = gy1 / dprev;
        const double qz = gz1 / dprev;
        for (Index i = 1; i <= k - 1; ++i) {
            at(v, i) = (at(yv, i + 1) - at(yv, 1) * at(yv, i))
                       + at(zold, k - i) * qy;
            at(w, i) = (at(zv, i + 1) - at(zv, 1) * at(zv, i))
                       + qz * at(yold, k - i);
        }
        at(v, k) = qy - at(yv, 1) * at(yv, k);
        at(w, k) = qz - at(zv, 1) * at(zv, k);
    }

    // v and w of order 2 after the starting block T_2, with T_2^T and T_2.
    void vw_start2()
    {
        const double r1 = at(r, 1);
        const double r2 = at(r, 2);
        const double c2 = at(c, 2);
        const double hv1 = -at(r, 3);
        const double hv2 = -at(r, 4);
        dgesl2_again(&r1, &r2, &c2, &r1, &hv1, &hv2, &at(v, 1), &at(v, 2));
        const double hw1 = -at(c, 3);
        const double hw2 = -at(c, 4);
        dgesl2_again(&r1, &c2, &r2, &r1, &hw1, &hw2, &at(w, 1), &at(w, 2));
    }

    // v and w of order k after a 2-by-2 step, through the M kept from it.
    void vw_after2()
    {
        const double hv1
            = -at(r, k + 1) - ddot(k - 2, r + 1, 1, v.from(k - 2), 1);
        const double hv2
            = -at(r, k + 2) - ddot(k - 2, r + 2, 1, v.from(k - 2), 1);
        double uv1 = 0.0;
        double uv2 = 0.0;
        dgesl2_again(&dprev, &m12, &m21, &m22, &hv1, &hv2, &uv1, &uv2);
        const double hw1
            = -at(c, k + 1) - ddot(k - 2, c + 1, 1, w.from(k - 2), 1);
        const double hw2
            = -at(c, k + 2) - ddot(k - 2, c + 2, 1, w.from(k - 2), 1);
        double uw1 = 0.0;
        double uw2 = 0.0;
        dgesl2_again(&dprev, &m21, &m12, &m22, &hw1, &hw2, &uw1, &uw2);
        for (Index i = 1; i <= k - 2; ++i) {
            at(ynew, i) = (at(zold, k - 1 - i) * uv1 + at(v, i))
                          + at(w, k - 1 - i) * uv2;
            at(znew, i) = (at(yold, k - 1 - i) * uw1 + at(w, i))
                          + at(v, k - 1 - i) * uw2;
        }
        for (Index i = 1; i <= k - 2; ++i) {
            at(v, i) = at(ynew, i);
            at(w, i) = at(znew, i);
        }
        at(v, k - 1) = uv1;
        at(v, k) = uv2;
        at(w, k - 1) = uw1;
        at(w, k) = uw2;
    }
};

} // namespace

extern "C" void dgete2(const Index* n, const double* r, const double* c,
                       const double* b, const Index* job, double* ynew,
                       double* y, double* z, double* x, double* cond1,
                       double* cond2, Index* nlook, double* sigma,
                       Index* info)
{
    const Index nn = *n;
    *nlook = 0;
    if (no_order(nn, info))
        return;
    Ge2 en(nn, r, c, b, ynew, y, z, x);
    lookahead2(en, nn, *job != 0, sigma, cond1, cond2, nlook, info);
}
