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
// with unit strides. The loop is block_lookahead (lookahead.h), shared
// with dsytbl; GeBlock holds the general formulas.
#include <algorithm>
#include <cmath>

#include "blas.h"
#include "dgetbl.h"
#include "util.h"

namespace velkard {

namespace {

// The formulas of the general block look-ahead, in the members that
// block_lookahead (lookahead.h) runs.
struct GeBlock {
    const double* r;
    const double* c;
    const double* b;
    GeLayout ws;
    GeState st;
    BackwardX x;
    double ytop = 0.0; // amax of y(1..k) and z(1..k), as advance.h
    double ztop = 0.0; // defines it
    double myl = 0.0;  // the maxima of the search's latest candidate
    double mzl = 0.0;
    StepDots dots;     // of the 1-by-1 candidate, from a 1-by-1 step's pass

    GeBlock(Index n, Index p, const double* r_, const double* c_,
            const double* b_, double* work, double* vwork, double* wwork,
            double* x_)
        : r(r_), c(c_), b(b_), ws(n, p, work, vwork, wwork), x(x_, n, vwork)
    {
    }

    Index start()
    {
        const Index m = std::min(ws.n, ws.p);
        const double r1 = at(r, 1);
        const double r2 = at(r, 2);
        const double c2 = at(c, 2);
        ws.e(1) = std::fabs(r1);
        double smax = 0.0;
        dgesv2(&r1, &r2, &c2, &r1, &smax, &ws.e(2));
        return start_block(ws, m, r, c);
    }

    bool first(Index l)
    {
        const Index n = ws.n;
        const double r1 = at(r, 1);
        const double r2 = at(r, 2);
        const double c2 = at(c, 2);
        Backward y = ws.y();
        Backward z = ws.z();
        if (l == 1) {
            at(x, 1) = at(b, 1) / r1;
            st.dprev = r1;
            at(y, 1) = -(r2 / r1);
            at(z, 1) = -(c2 / r1);
        } else if (l == 2) {
            Index sol = 0;
            dgesl2(&r1, &c2, &r2, &r1, b, b + 1, &at(x, 1), &at(x, 2), &sol);
            if (sol != 0)
                return false;
            if (n > 2) {
                const double fy1 = -r2;
                const double fy2 = -at(r, 3);
                const double fz1 = -c2;
                const double fz2 = -at(c, 3);
                dgesl2_again(&r1, &r2, &c2, &r1, &fy1, &fy2, &at(y, 1),
                             &at(y, 2));
                dgesl2_again(&r1, &c2, &r2, &r1, &fz1, &fz2, &at(z, 1),
                             &at(z, 2));
            }
        } else {
            start_solve(ws.mat(l), ws.piv(l), l, 0, b, false, ws.vcol(ws.p + 2),
                        x);
            if (n > l) {
                start_solve(ws.mat(l), ws.piv(l), l, 1, r + 1, true,
                            ws.vcol(ws.p + 2), y);
                start_solve(ws.mat(l), ws.piv(l), l, 0, c + 1, true,
                            ws.wcol(ws.p + 2), z);
            }
        }
        return true;
    }

    void pivot()
    {
        const Backward y = ws.y();
        st.delta = at(r, 1);
        for (Index i = 1; i <= st.k; ++i)
            st.delta = st.delta + at(c, i + 1) * at(y, i);
        tops();
    }

    void candidate1()
    {
        const Index k = st.k;
        const Backward y = ws.y();
        const Backward z = ws.z();
        ws.ex(1) = at(b, k + 1) - dots.x_dot(k, c, x);
        if (k + 1 < ws.n) {
            ws.gy(1) = -at(r, k + 2) - dots.y_dot(k, r, y);
            ws.gz(1) = -at(c, k + 2) - dots.z_dot(k, c, z);
        }
        dots.held = false;
        st.my = std::fabs(peak(at(y, 1), ytop));
        st.mz = std::fabs(peak(at(z, 1), ztop));
        ws.e(1) = std::fabs(st.delta) / normaliser(st.my, st.mz);
    }

    void candidate(Index l) { dgetcd(l, r, c, b, x, ws, st, myl, mzl); }
    void widen()
    {
        st.my = myl;
        st.mz = mzl;
    }

    void step1(double thr)
    {
        dgetus(r, c, x, thr, ws, st, ytop, ztop, dots);
    }

    bool step(Index l)
    {
        Index sol = 0;
        dgetbs(l, r, c, x, ws, st, sol);
        if (sol != 0)
            return false;
        if (st.k < ws.n)
            tops();
        return true;
    }

    // The norm counts c(1).
    double norm() const
    {
        return dmax(dasum(ws.n, r, 1), dasum(ws.n, c, 1));
    }

private:
    void tops()
    {
        ytop = amax(st.k, ws.y().from(st.k));
        ztop = amax(st.k, ws.z().from(st.k));
    }
};

} // namespace

void dgetbl(const Index* n, const double* r, const double* c, const double* b,
            const Index* pmax, const Index* job, double* work, double* vwork,
            double* wwork, double* x, double* cond1, double* cond2,
            Index* nlook, double* sigma, Index* info)
{
    const Index nn = *n;
    GeBlock en(nn, *pmax, r, c, b, work, vwork, wwork, x);
    block_lookahead(en, nn, *pmax, *job != 0, sigma, cond1, cond2, nlook,
                    info);
}

} // namespace velkard
