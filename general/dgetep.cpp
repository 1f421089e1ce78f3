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
//   cond1  out     max(||r||_1, ||c||_1) / (smallest step estimate); the
//                  look-ahead engines raise it to cond2 when that is larger
//   cond2  out     max(||r||_1, ||c||_1) / (estimate of the last step)
//   nlook  out     number of steps of size 2 or more
//   sigma  out     per-position estimates, n reals; written only when job != 0
//   info   out     0 success; 1 n < 1 or pmax < 1; 2 an exactly singular step
//
// The classical engine gets wwork as staging area and columns 1 and 2 of
// vwork as its two auxiliary vectors. For pmax >= 3 the block look-ahead
// runs here: it starts with the leading block of largest estimate among
// T_1 .. T_min(n, pmax), then takes 1-by-1 steps while their estimate passes
// a tenth of a reference, and block steps of up to pmax unknowns otherwise.
// It carries y (for T^T) and z (for T) in column 1 of vwork and wwork, and
// the shifted columns of each search in columns 2 .. pmax. Every step's
// estimate enters sigma; inner positions of a block get the negated
// estimates of the smaller sizes. A 2-by-2 solve for x with an exactly zero
// determinant fails the step like an estimate of exactly zero. y, z and,
// until the return, x are stored backwards (advance.h), so that the dot
// products of the 1-by-1 steps run with unit strides.
#include <cmath>

#include "advance.h"
#include "blas.h"
#include "block_lookahead.h"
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
            *info = 2;
            if (*job != 0)
                at(sigma, 1) = 0.0;
            return;
        }
        at(x, 1) = at(b, 1) / at(r, 1);
        if (*job != 0)
            at(sigma, 1) = std::fabs(at(r, 1));
        *cond1 = dmax(std::fabs(at(r, 1)), std::fabs(at(c, 1)))
                 / std::fabs(at(r, 1));
        *cond2 = *cond1;
        return;
    }

    // Block look-ahead. A: estimates of the leading blocks T_1 .. T_m, with
    // the factors of T_3 .. T_m kept in their slots.
    const BackwardX xv(x, nn, vwork);
    general::BlockState st{nn, p, r, c, b, xv, work, vwork, wwork};
    const bool fill = *job != 0;
    const Index m = nn < p ? nn : p;
    const double r1 = at(r, 1);
    st.e(1) = std::fabs(r1);
    {
        double smax = 0.0;
        dgesv2(&r1, r + 1, c + 1, &r1, &smax, &st.e(2));
    }
    for (Index j = 3; j <= m; ++j) {
        dtplz(&j, r, c, st.slot(j));
        dgesm(st.slot(j), &j, &j, st.pivots(j), &st.e(j), &st.cy(1));
    }

    // A step whose estimate is exactly zero, or whose 2-by-2 solve for x
    // meets an exactly zero determinant, fails: x(1..k) keeps the leading
    // solution and sigma is cleared from k + 1.
    const auto fail = [&]() {
        *info = 2;
        if (fill)
            for (Index i = st.k + 1; i <= nn; ++i)
                at(sigma, i) = 0.0;
        xv.finish(st.k);
        st.settle();
    };

    // B: the starting block, the first leading block of largest estimate.
    const Index lstart = iamax(m, work);
    double sref = st.e(lstart);
    if (st.e(lstart) == 0.0) {
        fail();
        return;
    }
    if (fill) {
        for (Index j = 1; j <= lstart - 1; ++j)
            at(sigma, j) = -st.e(j);
        at(sigma, lstart) = st.e(lstart);
    }
    // y and z, followed when a 1-by-1 step flips their storage.
    Backward y = st.y();
    Backward z = st.z();
    xv.claim(0, lstart);
    if (lstart == 1) {
        at(xv, 1) = at(b, 1) / r1;
        st.dprev = r1;
        at(y, 1) = -(at(r, 2) / r1);
        at(z, 1) = -(at(c, 2) / r1);
    } else if (lstart == 2) {
        const double r2 = at(r, 2);
        const double c2 = at(c, 2);
        Index sol = 0;
        dgesl2(&r1, &c2, &r2, &r1, b, b + 1, &at(xv, 1), &at(xv, 2),
               &sol);
        if (sol != 0) {
            fail();
            return;
        }
        if (nn > 2) {
            const double fy1 = -r2;
            const double fy2 = -at(r, 3);
            const double fz1 = -c2;
            const double fz2 = -at(c, 3);
            dgesl2(&r1, &r2, &c2, &r1, &fy1, &fy2, &at(y, 1), &at(y, 2), &sol);
            dgesl2(&r1, &c2, &r2, &r1, &fz1, &fz2, &at(z, 1), &at(z, 2), &sol);
        }
        *nlook = 1;
    } else {
        // dgesl solves in place forwards: in the columns P + 2, copied out.
        const Index transposed = 1;
        const Index plain = 0;
        double* sv = st.vcol(p + 2);
        double* sw = st.wcol(p + 2);
        for (Index i = 1; i <= lstart; ++i)
            at(sv, i) = at(b, i);
        dgesl(st.slot(lstart), &lstart, &lstart, st.pivots(lstart), sv,
              &plain);
        for (Index i = 1; i <= lstart; ++i)
            at(xv, i) = at(sv, i);
        if (nn > lstart) {
            for (Index i = 1; i <= lstart; ++i) {
                at(sv, i) = -at(r, i + 1);
                at(sw, i) = -at(c, i + 1);
            }
            dgesl(st.slot(lstart), &lstart, &lstart, st.pivots(lstart), sv,
                  &transposed);
            dgesl(st.slot(lstart), &lstart, &lstart, st.pivots(lstart), sw,
                  &plain);
            for (Index i = 1; i <= lstart; ++i) {
                at(y, i) = at(sv, i);
                at(z, i) = at(sw, i);
            }
        }
        *nlook = 1;
    }
    st.k = lstart;
    st.s = lstart;
    double smin = st.e(lstart);
    double slast = st.e(lstart);
    // amax of y(1..k) and z(1..k), as advance.h defines it: from the pass
    // after a 1-by-1 step, from one pass over y and z otherwise.
    double ytop = 0.0;
    double ztop = 0.0;
    if (st.k < nn) {
        st.delta = r1;
        for (Index i = 1; i <= st.k; ++i)
            st.delta = st.delta + at(c, i + 1) * at(y, i);
        ytop = amax(st.k, y.from(st.k));
        ztop = amax(st.k, z.from(st.k));
    }

    // C: one step per pass, 1-by-1 while its estimate passes a tenth of
    // sref, else the first passing candidate of size 2, 3, ..., else the
    // first best of those examined (which lowers sref).
    while (st.k < nn) {
        const Index k = st.k;
        st.ex(1) = at(b, k + 1) - ddot(k, c + 1, 1, xv.from(k), 1);
        if (k + 1 < nn) {
            st.gy(1) = -at(r, k + 2) - ddot(k, r + 1, 1, y.from(k), 1);
            st.gz(1) = -at(c, k + 2) - ddot(k, c + 1, 1, z.from(k), 1);
        }
        double my = std::fabs(peak(at(y, 1), ytop));
        double mz = std::fabs(peak(at(z, 1), ztop));
        st.e(1) = std::fabs(st.delta) / dmax(dmax(mz, dmax(my, 1.0)), my * mz);
        const double thr = 0.1 * sref;

        Index step = 1;
        if (!(st.e(1) >= thr) && k + 1 < nn) {
            for (Index l = 2;; ++l) {
                double myl = 0.0;
                double mzl = 0.0;
                general::block_candidate(st, l, my, mz, myl, mzl);
                if (st.e(l) >= thr) {
                    step = l;
                    break;
                }
                Index lbest = 0;
                if (k + l == nn) {
                    lbest = iamax(l, work);
                } else {
                    my = myl;
                    mz = mzl;
                    if (l < p)
                        continue;
                    lbest = iamax(p, work);
                }
                if (st.e(lbest) == 0.0) {
                    fail();
                    return;
                }
                sref = dmin(st.e(lbest), sref);
                step = lbest;
                break;
            }
        }

        xv.claim(k, step);
        if (step == 1) {
            general::unit_step(st, 0.1 * sref, ytop, ztop);
            y = st.y();
            z = st.z();
            smin = dmin(st.e(1), smin);
            slast = st.e(1);
            if (fill)
                at(sigma, st.k) = st.e(1);
        } else {
            if (!general::block_step(st, step)) {
                fail();
                return;
            }
            if (st.k < nn) {
                ytop = amax(st.k, y.from(st.k));
                ztop = amax(st.k, z.from(st.k));
            }
            *nlook = *nlook + 1;
            smin = dmin(st.e(step), smin);
            slast = st.e(step);
            if (fill) {
                for (Index j = 1; j <= step - 1; ++j)
                    at(sigma, k + j) = -st.e(j);
                at(sigma, k + step) = st.e(step);
            }
        }
    }

    xv.finish(nn);
    st.settle();

    // D: the norm counts c(1); cond1 is raised to cond2 when that is larger.
    const double a = dmax(dasum(nn, r, 1), dasum(nn, c, 1));
    double c1 = a / smin;
    const double c2 = a / slast;
    if (c2 > c1)
        c1 = c2;
    *cond1 = c1;
    *cond2 = c2;
}
