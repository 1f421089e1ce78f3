// dsytbl: solve a symmetric Toeplitz system by the block look-ahead
// recursion, with blocks of size 1 to pmax; run by dsytep for pmax >= 3 and
// n >= 2, with nlook = 0 and info = 0 already set.
//
//   n      in      order of T (n >= 2)
//   t      in      first column (= first row) of T, n reals
//   b      in      right-hand side, n reals
//   pmax   in      largest block size P (P >= 3)
//   job    in      nonzero: fill sigma
//   work   scratch lwork - 2P reals (layout in dsytbl.h)
//   vwork  scratch n*(P + 2) reals, the n-by-(P + 2) matrix V
//   x      out     solution, n reals
//   cond1  out     ||t||_1 / (smallest step estimate); not written on failure
//   cond2  out     ||t||_1 / (estimate of the last step); not written on
//                  failure
//   nlook  out     number of steps of size 2 or more, the starting block
//                  included
//   sigma  out     per position: the step's estimate at its last position,
//                  the negated smaller estimates inside it; only when
//                  job != 0
//   info   out     0 success; 2 a step whose chosen estimate is exactly 0, or
//                  a 2-by-2 solve for x that meets an exactly zero
//                  determinant
//
// The starting block is the first of T_1 .. T_min(n, P) with the largest
// estimate. A 1-by-1 step follows while its estimate |delta| / max(my^2, 1)
// is at least a tenth of the reference sref; otherwise candidates of sizes
// 2, 3, ... are formed until one passes the same test, or, when a search
// reaches k + l = n or l = P, the first largest estimate of the search is
// taken and sref drops to it. The last unknown is reached by a 1-by-1 step
// without a test, so a zero pivot there gives non-finite x with info = 0.
// On failure x(1..k) holds the solution of the leading k unknowns, sigma is
// cleared from k + 1 and nlook counts the steps completed. y and, until the
// return, x are stored backwards (advance.h), so that the dot products of
// the 1-by-1 steps run with unit strides.
#include <algorithm>
#include <cmath>

#include "blas.h"
#include "dsytbl.h"
#include "util.h"

namespace velkard {

void dsytbl(const Index* n, const double* t, const double* b,
            const Index* pmax, const Index* job, double* work, double* vwork,
            double* x, double* cond1, double* cond2, Index* nlook,
            double* sigma, Index* info)
{
    const Index nn = *n;
    const Index p = *pmax;
    const bool fill = *job != 0;
    SyLayout w{nn, p, work, vwork};
    SyState st;
    Backward y = w.y(); // follows y when a 1-by-1 step flips its storage
    const BackwardX xv(x, nn, vwork);
    double ytop = 0.0; // amax of y(1..k), as advance.h defines it

    const auto fail = [&]() {
        *info = 2;
        if (fill)
            for (Index i = st.k + 1; i <= nn; ++i)
                at(sigma, i) = 0.0;
        xv.finish(st.k);
        w.settle();
    };

    // Estimates of the leading blocks; slots 3..m keep the factors of T_j.
    const Index m = std::min(nn, p);
    const double t1 = at(t, 1);
    const double t2 = at(t, 2);
    w.e(1) = std::fabs(t1);
    w.e(2) = dmin(std::fabs(t1 + t2), std::fabs(t1 - t2));
    for (Index j = 3; j <= m; ++j) {
        dtplz(&j, t, t, w.mat(j));
        dgesm(w.mat(j), &j, &j, w.piv(j), &w.e(j), w.scratch());
    }

    // The starting block.
    const Index lstart = iamax(m, work);
    double sref = w.e(lstart);
    if (sref == 0.0) {
        fail();
        return;
    }
    if (fill) {
        for (Index j = 1; j <= lstart - 1; ++j)
            at(sigma, j) = -w.e(j);
        at(sigma, lstart) = w.e(lstart);
    }
    xv.claim(0, lstart);
    if (lstart == 1) {
        st.dprev = t1;
        at(xv, 1) = at(b, 1) / t1;
        at(y, 1) = -(t2 / t1);
    } else if (lstart == 2) {
        Index sol = 0;
        dgesl2(&t1, &t2, &t2, &t1, b, b + 1, &at(xv, 1), &at(xv, 2), &sol);
        if (sol != 0) {
            fail();
            return;
        }
        if (nn > 2) {
            const double r1 = -t2;
            const double r2 = -at(t, 3);
            dgesl2(&t1, &t2, &t2, &t1, &r1, &r2, &at(y, 1), &at(y, 2), &sol);
        }
        *nlook = 1;
    } else {
        // dgesl solves in place forwards: in column P + 2, copied out.
        const Index solve = 0;
        double* s = w.col(p + 2);
        for (Index i = 1; i <= lstart; ++i)
            at(s, i) = at(b, i);
        dgesl(w.mat(lstart), &lstart, &lstart, w.piv(lstart), s, &solve);
        for (Index i = 1; i <= lstart; ++i)
            at(xv, i) = at(s, i);
        if (nn > lstart) {
            for (Index i = 1; i <= lstart; ++i)
                at(s, i) = -at(t, i + 1);
            dgesl(w.mat(lstart), &lstart, &lstart, w.piv(lstart), s, &solve);
            for (Index i = 1; i <= lstart; ++i)
                at(y, i) = at(s, i);
        }
        *nlook = 1;
    }
    st.k = lstart;
    st.s = lstart;
    double smin = w.e(lstart);
    double slast = w.e(lstart);
    if (st.k < nn) {
        st.delta = t1;
        for (Index i = 1; i <= st.k; ++i)
            st.delta = st.delta + at(t, i + 1) * at(y, i);
        ytop = amax(st.k, y.from(st.k));
    }

    while (st.k < nn) {
        const Index k = st.k;
        const bool more = k + 1 < nn;

        // The 1-by-1 candidate.
        w.ex(1) = at(b, k + 1) - ddot(k, t + 1, 1, xv.from(k), 1);
        if (more)
            w.gy(1) = -at(t, k + 2) - ddot(k, t + 1, 1, y.from(k), 1);
        st.my = std::fabs(peak(at(y, 1), ytop));
        w.e(1) = std::fabs(st.delta) / dmax(st.my * st.my, 1.0);
        const double thr = sref * 0.1;

        // The size of the step: 1 when the 1-by-1 candidate passes or one
        // unknown remains; otherwise the first candidate that passes, or the
        // first largest estimate of the search.
        Index step = 1;
        if (!(w.e(1) >= thr) && more) {
            for (Index l = 2;; ++l) {
                double myl = 0.0;
                dsytcd(l, t, b, xv, w, st, myl);
                if (w.e(l) >= thr) {
                    step = l;
                    break;
                }
                if (k + l < nn) {
                    st.my = myl;
                    if (l < p)
                        continue;
                }
                step = iamax(l, work);
                if (w.e(step) == 0.0) {
                    fail();
                    return;
                }
                sref = dmin(w.e(step), sref);
                break;
            }
        }

        if (step == 1) {
            const double mu = w.ex(1) / st.delta;
            double cy1 = 0.0;
            if (more) {
                cy1 = w.gy(1) / st.delta;
                w.cy(1) = cy1;
            }
            if (more) {
                // y before this step is kept (the new y is written over y
                // before the latest step, which then holds the old y) unless
                // the next step, with the bound on the new y, surely passes.
                const double dnext = st.delta - w.gy(1) * cy1;
                const double mb = amax_bound(ytop, cy1, ytop);
                const bool keep
                    = k + 2 < nn
                      && !(std::fabs(dnext) / dmax(mb * mb, 1.0) >= sref * 0.1);
                if (keep) {
                    ytop = advance_sy(k, mu, cy1, xv.from(k), y.from(k),
                                      w.yold().from(k));
                    w.flip();
                    y = w.y();
                } else {
                    ytop = advance_sy(k, mu, cy1, xv.from(k), y.from(k),
                                      y.from(k));
                }
            } else {
                advance_x(k, mu, xv.from(k), y.from(k));
            }
            xv.claim(k, 1);
            st.k = k + 1;
            at(xv, st.k) = mu;
            if (st.k < nn) {
                at(y, st.k) = cy1;
                ytop = amax_join(ytop, cy1);
                st.dprev = st.delta;
                st.delta = st.delta - w.gy(1) * cy1;
            }
        } else {
            Index sol = 0;
            xv.claim(k, step);
            dsytbs(step, t, xv, w, st, sol);
            if (sol != 0) {
                fail();
                return;
            }
            if (st.k < nn)
                ytop = amax(st.k, y.from(st.k));
            *nlook = *nlook + 1;
        }

        st.s = step;
        smin = dmin(w.e(step), smin);
        slast = w.e(step);
        if (fill) {
            for (Index j = 1; j <= step - 1; ++j)
                at(sigma, k + j) = -w.e(j);
            at(sigma, k + step) = w.e(step);
        }
    }

    xv.finish(nn);
    w.settle();

    const double a = dasum(nn, t, 1);
    *cond1 = a / smin;
    *cond2 = a / slast;
}

} // namespace velkard
