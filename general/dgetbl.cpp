// dgetbl: solve a general Toeplitz system by the block look-ahead
// recursion, with blocks of size 1 to pmax; run by dgetep for pmax >= 3 and
// n >= 2, with nlook = 0 and info = 0 already set.
//
//   n      in      order of T (n >= 2)
//   r      in      first row of T, n reals; r(1) is the diagonal
//   c      in      first column of T, n reals; c(1) enters only the norm
//   b      in      right-hand side, n reals
//   pmax   in      largest block size P (P >= 3)
//   job    in      nonzero: fill sigma
//   work   scratch lwork reals (layout in dgetbl.h)
//   vwork  scratch n*(P + 2) reals, the n-by-(P + 2) matrix V
//   wwork  scratch n*(P + 2) reals, the n-by-(P + 2) matrix W
//   x      out     solution, n reals
//   cond1  out     max(||r||_1, ||c||_1) / (smallest step estimate); not
//                  written on failure
//   cond2  out     max(||r||_1, ||c||_1) / (estimate of the last step); not
//                  written on failure
//   nlook  out     number of steps of size 2 or more, the starting block
//                  included
//   sigma  out     per position: the step's estimate at its last position,
//                  the negated smaller estimates inside it; only when
//                  job != 0
//   info   out     0 success; 2 a step whose chosen estimate is exactly 0, or
//                  a 2-by-2 solve for x that meets an exactly zero
//                  determinant
//
// The twin of dsytbl for a nonsymmetric T: it carries y (for T^T) next to
// z (for T), solves with transposed blocks for y, normalises the estimates
// by max(1, my, mz, my mz). The starting
// block is the first of T_1 .. T_min(n, P) with the largest estimate; then
// 1-by-1 steps while their estimate passes a tenth of the reference sref,
// block steps of the size block_search picks otherwise. The last unknown is
// reached by a 1-by-1 step without a test. On failure x(1..k) holds the
// solution of the leading k unknowns, sigma is cleared from k + 1 and nlook
// counts the steps completed. y, z and, until the return, x are stored
// backwards (advance.h), so that the dot products of the 1-by-1 steps run
// with unit strides.
#include <algorithm>
#include <cmath>

#include "blas.h"
#include "dgetbl.h"
#include "util.h"

namespace velkard {

void dgetbl(const Index* n, const double* r, const double* c, const double* b,
            const Index* pmax, const Index* job, double* work, double* vwork,
            double* wwork, double* x, double* cond1, double* cond2,
            Index* nlook, double* sigma, Index* info)
{
    const Index nn = *n;
    const Index p = *pmax;
    const bool fill = *job != 0;
    GeLayout ws{nn, p, work, vwork, wwork};
    GeState st;
    // y and z, followed when a 1-by-1 step flips their storage.
    Backward y = ws.y();
    Backward z = ws.z();
    const BackwardX xv(x, nn, vwork);
    double ytop = 0.0; // amax of y(1..k) and z(1..k), as advance.h
    double ztop = 0.0; // defines it
    StepDots dots;     // of the 1-by-1 candidate, from a 1-by-1 step's pass

    const auto fail = [&]() {
        fail_fill(info, fill, sigma, st.k, nn);
        xv.finish(st.k);
        ws.settle();
    };

    // Estimates of the leading blocks, the factors of T_3 .. T_m kept.
    const Index m = std::min(nn, p);
    const double r1 = at(r, 1);
    const double r2 = at(r, 2);
    const double c2 = at(c, 2);
    ws.e(1) = std::fabs(r1);
    {
        double smax = 0.0;
        dgesv2(&r1, &r2, &c2, &r1, &smax, &ws.e(2));
    }
    const Index lstart = start_block(ws, m, r, c);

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
        at(xv, 1) = at(b, 1) / r1;
        st.dprev = r1;
        at(y, 1) = -(r2 / r1);
        at(z, 1) = -(c2 / r1);
    } else if (lstart == 2) {
        Index sol = 0;
        dgesl2(&r1, &c2, &r2, &r1, b, b + 1, &at(xv, 1), &at(xv, 2), &sol);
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
        start_solve(ws.mat(lstart), ws.piv(lstart), lstart, 0, b, false,
                    ws.vcol(p + 2), xv);
        if (nn > lstart) {
            start_solve(ws.mat(lstart), ws.piv(lstart), lstart, 1, r + 1, true,
                        ws.vcol(p + 2), y);
            start_solve(ws.mat(lstart), ws.piv(lstart), lstart, 0, c + 1, true,
                        ws.wcol(p + 2), z);
        }
        *nlook = 1;
    }
    st.k = lstart;
    st.s = lstart;
    double smin = ws.e(lstart);
    double slast = ws.e(lstart);
    if (st.k < nn) {
        st.delta = r1;
        for (Index i = 1; i <= st.k; ++i)
            st.delta = st.delta + at(c, i + 1) * at(y, i);
        ytop = amax(st.k, y.from(st.k));
        ztop = amax(st.k, z.from(st.k));
    }

    while (st.k < nn) {
        const Index k = st.k;
        const bool more = k + 1 < nn;

        // The 1-by-1 candidate.
        ws.ex(1) = at(b, k + 1) - dots.x_dot(k, c, xv);
        if (more) {
            ws.gy(1) = -at(r, k + 2) - dots.y_dot(k, r, y);
            ws.gz(1) = -at(c, k + 2) - dots.z_dot(k, c, z);
        }
        dots.held = false;
        st.my = std::fabs(peak(at(y, 1), ytop));
        st.mz = std::fabs(peak(at(z, 1), ztop));
        ws.e(1) = std::fabs(st.delta) / normaliser(st.my, st.mz);
        const double thr = threshold(sref);

        // The size of the step: 1 when the 1-by-1 candidate passes or one
        // unknown remains; otherwise the size block_search picks.
        Index step = 1;
        if (!passes(ws.e(1), thr) && more) {
            double myl = 0.0;
            double mzl = 0.0;
            step = block_search(
                k, nn, p, work, thr, sref,
                [&](Index l) { dgetcd(l, r, c, b, xv, ws, st, myl, mzl); },
                [&]() {
                    st.my = myl;
                    st.mz = mzl;
                });
            if (step == 0) {
                fail();
                return;
            }
        }

        xv.claim(k, step);
        if (step == 1) {
            dgetus(r, c, xv, threshold(sref), ws, st, ytop, ztop, dots);
            y = ws.y();
            z = ws.z();
        } else {
            Index sol = 0;
            dgetbs(step, r, c, xv, ws, st, sol);
            if (sol != 0) {
                fail();
                return;
            }
            if (st.k < nn) {
                ytop = amax(st.k, y.from(st.k));
                ztop = amax(st.k, z.from(st.k));
            }
            *nlook = *nlook + 1;
        }

        step_taken(work, k, step, fill, sigma, smin, slast);
    }

    xv.finish(nn);
    ws.settle();

    // The norm counts c(1).
    const double a = dmax(dasum(nn, r, 1), dasum(nn, c, 1));
    *cond1 = a / smin;
    *cond2 = a / slast;
}

} // namespace velkard
