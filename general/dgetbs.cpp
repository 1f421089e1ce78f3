// dgetbs: the block step of size l of the general block look-ahead, from
// k unknowns to k + l, with the candidate of that size.
//
//   l      in      block size, 2 <= l <= min(P, n - k)
//   r      in      first row of T; read up to r(k + l), and only while
//                  unknowns remain after the step
//   c      in      first column of T, the same
//   x      in/out  x(1..k) on entry, x(1..k+l) on exit, stored backwards
//   ws     in/out  the workspace after the search that formed the candidate
//                  of size l: ex(1..l), gy(1..l) and gz(1..l) when k + l <
//                  n, V(., 2..l), W(., 2..l), and the factors in slot l (l
//                  >= 3); ex(1..l) becomes mu; cy, cz, y, z and columns P + 1
//                  and P + 2 are written while unknowns remain after the
//                  step
//   st     in/out  k, s, delta, dprev are advanced; the kept entries m21,
//                  m12, m22 are read for l = 2
//   sol    out     0; 1 when l = 2 and M has an exactly zero determinant,
//                  and then nothing else is written
//
// The coefficients solve M mu = ex, M^T cy = gy and M cz = gz. x is
// corrected along y and the V(., j) reversed, y along z and the W(., j),
// z along y and the V(., j); the new y and z are staged in column P + 2,
// the old ones kept in column P + 1. delta is formed afresh. A step that
// completes the system updates x alone.
#include "dgetbl.h"

#include "blas.h"
#include "util.h"

namespace velkard {

void dgetbs(Index l, const double* r, const double* c, Backward& x,
            GeLayout& ws, GeState& st, Index& sol)
{
    const Index n = ws.n;
    const Index p = ws.p;
    const Index k = st.k;
    const bool more = k + l < n;
    double* mu = &ws.ex(1);
    double* cy = &ws.cy(1);
    double* cz = &ws.cz(1);

    sol = 0;
    if (l == 2) {
        const double ex1 = ws.ex(1);
        const double ex2 = ws.ex(2);
        dgesl2(&st.delta, &st.m21, &st.m12, &st.m22, &ex1, &ex2, &at(mu, 1),
               &at(mu, 2), &sol);
        if (sol != 0)
            return;
        if (more) {
            // The same determinant as the solve for mu: the status need not
            // be examined.
            const double gy1 = ws.gy(1);
            const double gy2 = ws.gy(2);
            const double gz1 = ws.gz(1);
            const double gz2 = ws.gz(2);
            dgesl2_again(&st.delta, &st.m12, &st.m21, &st.m22, &gy1, &gy2,
                         &at(cy, 1), &at(cy, 2));
            dgesl2_again(&st.delta, &st.m21, &st.m12, &st.m22, &gz1, &gz2,
                         &at(cz, 1), &at(cz, 2));
        }
    } else {
        const Index transposed = 1;
        const Index plain = 0;
        dgesl(ws.mat(l), &l, &l, ws.piv(l), mu, &plain);
        if (more) {
            for (Index i = 1; i <= l; ++i) {
                at(cy, i) = ws.gy(i);
                at(cz, i) = ws.gz(i);
            }
            dgesl(ws.mat(l), &l, &l, ws.piv(l), cy, &transposed);
            dgesl(ws.mat(l), &l, &l, ws.piv(l), cz, &plain);
        }
    }

    for (Index i = 1; i <= k; ++i) {
        at(x, i) = (at(mu, 1) * ws.v(k + 1 - i, 1) + at(x, i))
                   + at(mu, 2) * ws.v(k + 1 - i, 2);
        if (more) {
            ws.v(i, p + 1) = ws.v(i, 1);
            ws.w(i, p + 1) = ws.w(i, 1);
            ws.v(i, p + 2) = (at(cy, 1) * ws.w(k + 1 - i, 1) + ws.v(i, 1))
                             + at(cy, 2) * ws.w(k + 1 - i, 2);
            ws.w(i, p + 2) = (at(cz, 1) * ws.v(k + 1 - i, 1) + ws.w(i, 1))
                             + at(cz, 2) * ws.v(k + 1 - i, 2);
        }
    }
    at(x, k + 1) = at(mu, 1);
    at(x, k + 2) = at(mu, 2);
    if (more) {
        ws.v(k + 1, 1) = at(cy, 1);
        ws.v(k + 2, 1) = at(cy, 2);
        ws.w(k + 1, 1) = at(cz, 1);
        ws.w(k + 2, 1) = at(cz, 2);
    }
    for (Index j = 3; j <= l; ++j) {
        for (Index i = 1; i <= k; ++i) {
            at(x, i) = at(mu, j) * ws.v(k + 1 - i, j) + at(x, i);
            if (more) {
                ws.v(i, p + 2) = at(cy, j) * ws.w(k + 1 - i, j) + ws.v(i, p + 2);
                ws.w(i, p + 2) = at(cz, j) * ws.v(k + 1 - i, j) + ws.w(i, p + 2);
            }
        }
        at(x, k + j) = at(mu, j);
        if (more) {
            ws.v(k + j, 1) = at(cy, j);
            ws.w(k + j, 1) = at(cz, j);
        }
    }
    if (more) {
        for (Index i = 1; i <= k; ++i) {
            ws.v(i, 1) = ws.v(i, p + 2);
            ws.w(i, 1) = ws.w(i, p + 2);
        }
    }

    st.k = k + l;
    st.dprev = st.delta;
    if (st.k < n)
        st.delta = ws.vdot(st.k, c + 1, 1) + at(r, 1);
    st.s = l;
}

} // namespace velkard
