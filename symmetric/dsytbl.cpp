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
// the 1-by-1 steps run with unit strides. The loop is block_lookahead
// (lookahead.h), shared with dgetbl; SyBlock holds the symmetric formulas.
#include <algorithm>
#include <cmath>

#include "blas.h"
#include "dsytbl.h"
#include "util.h"

namespace velkard {

namespace {

// The formulas of the symmetric block look-ahead, in the members that
// block_lookahead (lookahead.h) runs.
struct SyBlock {
    const double* t;
    const double* b;
    SyLayout ws;
    SyState st;
    BackwardX x;
    double ytop = 0.0; // amax of y(1..k), as advance.h defines it
    double myl = 0.0;  // the maximum of the search's latest candidate
    StepDots dots;     // of the 1-by-1 candidate, from a 1-by-1 step's pass

    SyBlock(Index n, Index p, const double* t_, const double* b_,
            double* work, double* vwork, double* x_)
        : t(t_), b(b_), ws(n, p, work, vwork), x(x_, n, vwork)
    {
    }

    Index start()
    {
        const Index m = std::min(ws.n, ws.p);
        const double t1 = at(t, 1);
        const double t2 = at(t, 2);
        ws.e(1) = std::fabs(t1);
        ws.e(2) = dmin(std::fabs(t1 + t2), std::fabs(t1 - t2));
        return start_block(ws, m, t, t);
    }

    bool first(Index l)
    {
        const Index n = ws.n;
        const double t1 = at(t, 1);
        const double t2 = at(t, 2);
        Backward y = ws.y();
        if (l == 1) {
            st.dprev = t1;
            at(x, 1) = at(b, 1) / t1;
            at(y, 1) = -(t2 / t1);
        } else if (l == 2) {
            Index sol = 0;
            dgesl2(&t1, &t2, &t2, &t1, b, b + 1, &at(x, 1), &at(x, 2), &sol);
            if (sol != 0)
                return false;
            if (n > 2) {
                const double r1 = -t2;
                const double r2 = -at(t, 3);
                dgesl2_again(&t1, &t2, &t2, &t1, &r1, &r2, &at(y, 1),
                             &at(y, 2));
            }
        } else {
            double* stage = ws.vcol(ws.p + 2);
            start_solve(ws.mat(l), ws.piv(l), l, 0, b, false, stage, x);
            if (n > l)
                start_solve(ws.mat(l), ws.piv(l), l, 0, t + 1, true, stage,
                            y);
        }
        return true;
    }

    void pivot()
    {
        const Backward y = ws.y();
        st.delta = at(t, 1);
        for (Index i = 1; i <= st.k; ++i)
            st.delta = st.delta + at(t, i + 1) * at(y, i);
        ytop = amax(st.k, y.from(st.k));
    }

    void candidate1()
    {
        const Index k = st.k;
        const Backward y = ws.y();
        ws.ex(1) = at(b, k + 1) - dots.x_dot(k, t, x);
        if (k + 1 < ws.n)
            ws.gy(1) = -at(t, k + 2) - dots.y_dot(k, t, y);
        dots.held = false;
        st.my = std::fabs(peak(at(y, 1), ytop));
        ws.e(1) = std::fabs(st.delta) / normaliser(st.my);
    }

    void candidate(Index l) { dsytcd(l, t, b, x, ws, st, myl); }
    void widen() { st.my = myl; }

    void step1(double thr) { dsytus(t, x, thr, ws, st, ytop, dots); }

    bool step(Index l)
    {
        Index sol = 0;
        dsytbs(l, t, x, ws, st, sol);
        if (sol != 0)
            return false;
        if (st.k < ws.n)
            ytop = amax(st.k, ws.y().from(st.k));
        return true;
    }

    double norm() const { return dasum(ws.n, t, 1); }
};

} // namespace

void dsytbl(const Index* n, const double* t, const double* b,
            const Index* pmax, const Index* job, double* work, double* vwork,
            double* x, double* cond1, double* cond2, Index* nlook,
            double* sigma, Index* info)
{
    const Index nn = *n;
    SyBlock en(nn, *pmax, t, b, work, vwork, x);
    block_lookahead(en, nn, *pmax, *job != 0, sigma, cond1, cond2, nlook,
                    info);
}

} // namespace velkard
