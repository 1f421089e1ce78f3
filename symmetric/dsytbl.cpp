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
    SyLayout ws{nn, p, work, vwork};
    SyState st;
    Backward y = ws.y(); // follows y when a 1-by-1 step flips its storage
    const BackwardX xv(x, nn, vwork);
    double ytop = 0.0; // amax of y(1..k), as advance.h defines it
    StepDots dots;     // of the 1-by-1 candidate, from a 1-by-1 step's pass

    const auto fail = [&]() {
        fail_fill(info, fill, sigma, st.k, nn);
        xv.finish(st.k);
        ws.settle();
    };

    // Estimates of the leading blocks, the factors of T_3 .. T_m kept.
    const Index m = std::min(nn, p);
    const double t1 = at(t, 1);
    const double t2 = at(t, 2);
    ws.e(1) = std::fabs(t1);
    ws.e(2) = dmin(std::fabs(t1 + t2), std::fabs(t1 - t2));
    const Index lstart = start_block(ws, m, t, t);

    // The starting block.
    double sref = ws.e(lstart);
    if (sref == 0.0) {
        fail();
        return;
    }
    if (fill)
        sigma_fill(sigma, 0, lstart, work);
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
        double* stage = ws.vcol(p + 2);
        start_solve(ws.mat(lstart), ws.piv(lstart), lstart, 0, b, false, stage,
                    xv);
        if (nn > lstart)
            start_solve(ws.mat(lstart), ws.piv(lstart), lstart, 0, t + 1, true,
                        stage, y);
        *nlook = 1;
    }
    st.k = lstart;
    st.s = lstart;
    double smin = ws.e(lstart);
    double slast = ws.e(lstart);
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
        ws.ex(1) = at(b, k + 1) - dots.x_dot(k, t, xv);
        if (more)
            ws.gy(1) = -at(t, k + 2) - dots.y_dot(k, t, y);
        dots.held = false;
        st.my = std::fabs(peak(at(y, 1), ytop));
        ws.e(1) = std::fabs(st.delta) / normaliser(st.my);
        const double thr = threshold(sref);

        // The size of the step: 1 when the 1-by-1 candidate passes or one
        // unknown remains; otherwise the size block_search picks.
        Index step = 1;
        if (!passes(ws.e(1), thr) && more) {
            double myl = 0.0;
            step = block_search(
                k, nn, p, work, thr, sref,
                [&](Index l) { dsytcd(l, t, b, xv, ws, st, myl); },
                [&]() { st.my = myl; });
            if (step == 0) {
                fail();
                return;
            }
        }

        xv.claim(k, step);
        if (step == 1) {
            dsytus(t, xv, threshold(sref), ws, st, ytop, dots);
            y = ws.y();
        } else {
            Index sol = 0;
            dsytbs(step, t, xv, ws, st, sol);
            if (sol != 0) {
                fail();
                return;
            }
            if (st.k < nn)
                ytop = amax(st.k, y.from(st.k));
            *nlook = *nlook + 1;
        }

        step_taken(work, k, step, fill, sigma, smin, slast);
    }

    xv.finish(nn);
    ws.settle();

    const double a = dasum(nn, t, 1);
    *cond1 = a / smin;
    *cond2 = a / slast;
}

} // namespace velkard
