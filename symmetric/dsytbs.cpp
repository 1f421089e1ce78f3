// dsytbs: the block step of size l of the symmetric block look-ahead, from
// k to k + l unknowns, with the candidate of size l of the search just made.
//
//   l      in      step size, 2 <= l <= pmax, k + l <= n
//   t      in      first column of T; read up to t(k + l), and only while
//                  unknowns remain after the step
//   x      in/out  x(1..k) on entry, x(1..k+l) on exit, stored backwards
//   ws     in/out  workspace: ex(1..l) becomes mu; cy(1..l), y (V(., 1)),
//                  V(., P+1) (y before the step) and V(., P+2) (staging)
//                  are written while unknowns remain after the step
//   st     in/out  k, s, delta, dprev are advanced
//   sol    out     0; 1 when the 2-by-2 solve for mu meets an exactly zero
//                  determinant, and then nothing else is written
//
// The coefficients solve the candidate matrix against the residuals ex and
// gy: by Cramer's rule for l = 2 (m(1, 1) is delta), with the factors in
// slot l otherwise. x and y are then updated from y and the shifted columns
// V(., 2..l), read in reverse order; the new y is staged in V(., P+2) so that
// it is formed from the old one. A step that completes the system updates x
// alone, and delta is formed afresh only while unknowns remain.
#include "blas.h"
#include "dsytbl.h"
#include "util.h"

namespace velkard {

void dsytbs(Index l, const double* t, Backward& x, SyLayout& ws,
            SyState& st, Index& sol)
{
    const Index n = ws.n;
    const Index p = ws.p;
    const Index k = st.k;
    const bool more = k + l < n;
    Backward y = ws.y();
    const auto V = [&](Index i, Index j) -> double& { return ws.v(i, j); };

    sol = 0;
    if (l == 2) {
        // The right-hand sides are copied: dgesl2 writes its solution over
        // the positions they came from.
        const double r1 = ws.ex(1);
        const double r2 = ws.ex(2);
        Index info = 0;
        dgesl2(&st.delta, &ws.m(2, 1), &ws.m(2, 1), &ws.m(2, 2), &r1, &r2,
               &ws.ex(1), &ws.ex(2), &info);
        if (info != 0) {
            sol = 1;
            return;
        }
        if (more) {
            const double g1 = ws.gy(1);
            const double g2 = ws.gy(2);
            dgesl2_again(&st.delta, &ws.m(2, 1), &ws.m(2, 1), &ws.m(2, 2), &g1,
                         &g2, &ws.cy(1), &ws.cy(2));
        }
    } else {
        const Index job = 0;
        dgesl(ws.mat(l), &l, &l, ws.piv(l), &ws.ex(1), &job);
        if (more) {
            for (Index i = 1; i <= l; ++i)
                ws.cy(i) = ws.gy(i);
            dgesl(ws.mat(l), &l, &l, ws.piv(l), &ws.cy(1), &job);
        }
    }

    const double mu1 = ws.ex(1);
    const double mu2 = ws.ex(2);
    const double cy1 = more ? ws.cy(1) : 0.0;
    const double cy2 = more ? ws.cy(2) : 0.0;
    for (Index i = 1; i <= k; ++i) {
        at(x, i) = (mu1 * at(y, k + 1 - i) + at(x, i)) + mu2 * V(k + 1 - i, 2);
        if (more) {
            V(i, p + 1) = at(y, i);
            V(i, p + 2) = (cy1 * at(y, k + 1 - i) + at(y, i))
                          + cy2 * V(k + 1 - i, 2);
        }
    }
    at(x, k + 1) = mu1;
    at(x, k + 2) = mu2;
    if (more) {
        at(y, k + 1) = cy1;
        at(y, k + 2) = cy2;
    }

    for (Index j = 3; j <= l; ++j) {
        const double muj = ws.ex(j);
        const double cyj = more ? ws.cy(j) : 0.0;
        for (Index i = 1; i <= k; ++i) {
            at(x, i) = muj * V(k + 1 - i, j) + at(x, i);
            if (more)
                V(i, p + 2) = cyj * V(k + 1 - i, j) + V(i, p + 2);
        }
        at(x, k + j) = muj;
        if (more)
            at(y, k + j) = cyj;
    }
    if (more)
        for (Index i = 1; i <= k; ++i)
            at(y, i) = V(i, p + 2);

    st.k = k + l;
    st.s = l;
    st.dprev = st.delta;
    if (st.k < n)
        st.delta = ws.vdot(st.k, t + 1, 1) + at(t, 1);
}

} // namespace velkard
