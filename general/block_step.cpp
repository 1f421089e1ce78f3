// block_step: the block step of size l of the general block look-ahead,
// from k unknowns to k + l, with the candidate of that size.
//
//   st     in/out  the recursion at order k after the search that formed
//                  the candidate of size l: ex(1..l), gy(1..l) and gz(1..l)
//                  when k + l < n, V(., 2..l), W(., 2..l), and the kept
//                  entries (l = 2) or the factors in slot l (l >= 3); on
//                  exit at order k + l with s = l, mu over ex, cy, cz set
//   l      in      block size, 2 <= l <= min(P, n - k)
//   return         false when l = 2 and M has an exactly zero determinant:
//                  nothing is changed and the caller fails the step
//
// The coefficients solve M mu = ex, M^T cy = gy and M cz = gz. x is
// corrected along y and the V(., j) reversed, y along z and the W(., j),
// z along y and the V(., j); the new y and z are staged in column P + 2,
// the old ones kept in column P + 1. delta is formed afresh. A step that
// completes the system updates x alone.
#include "block_lookahead.h"

#include "blas.h"
#include "util.h"

namespace velkard {
namespace general {

bool block_step(BlockState& st, Index l)
{
    const Index n = st.n;
    const Index p = st.p;
    const Index k = st.k;
    const bool more = k + l < n;
    const Backward x = st.x;
    double* mu = &st.ex(1);
    double* cy = &st.cy(1);
    double* cz = &st.cz(1);

    if (l == 2) {
        const double ex1 = st.ex(1);
        const double ex2 = st.ex(2);
        Index sol = 0;
        dgesl2(&st.delta, &st.m21, &st.m12, &st.m22, &ex1, &ex2, &at(mu, 1),
               &at(mu, 2), &sol);
        if (sol != 0)
            return false;
        if (more) {
            // The same determinant as the solve for mu: the status need not
            // be examined.
            const double gy1 = st.gy(1);
            const double gy2 = st.gy(2);
            const double gz1 = st.gz(1);
            const double gz2 = st.gz(2);
            dgesl2(&st.delta, &st.m12, &st.m21, &st.m22, &gy1, &gy2, &at(cy, 1),
                   &at(cy, 2), &sol);
            dgesl2(&st.delta, &st.m21, &st.m12, &st.m22, &gz1, &gz2, &at(cz, 1),
                   &at(cz, 2), &sol);
        }
    } else {
        const Index transposed = 1;
        const Index plain = 0;
        dgesl(st.slot(l), &l, &l, st.pivots(l), mu, &plain);
        if (more) {
            for (Index i = 1; i <= l; ++i) {
                at(cy, i) = st.gy(i);
                at(cz, i) = st.gz(i);
            }
            dgesl(st.slot(l), &l, &l, st.pivots(l), cy, &transposed);
            dgesl(st.slot(l), &l, &l, st.pivots(l), cz, &plain);
        }
    }

    for (Index i = 1; i <= k; ++i) {
        at(x, i) = (at(mu, 1) * st.v(k + 1 - i, 1) + at(x, i))
                   + at(mu, 2) * st.v(k + 1 - i, 2);
        if (more) {
            st.v(i, p + 1) = st.v(i, 1);
            st.w(i, p + 1) = st.w(i, 1);
            st.v(i, p + 2) = (at(cy, 1) * st.w(k + 1 - i, 1) + st.v(i, 1))
                             + at(cy, 2) * st.w(k + 1 - i, 2);
            st.w(i, p + 2) = (at(cz, 1) * st.v(k + 1 - i, 1) + st.w(i, 1))
                             + at(cz, 2) * st.v(k + 1 - i, 2);
        }
    }
    at(x, k + 1) = at(mu, 1);
    at(x, k + 2) = at(mu, 2);
    if (more) {
        st.v(k + 1, 1) = at(cy, 1);
        st.v(k + 2, 1) = at(cy, 2);
        st.w(k + 1, 1) = at(cz, 1);
        st.w(k + 2, 1) = at(cz, 2);
    }
    for (Index j = 3; j <= l; ++j) {
        for (Index i = 1; i <= k; ++i) {
            at(x, i) = at(mu, j) * st.v(k + 1 - i, j) + at(x, i);
            if (more) {
                st.v(i, p + 2) = at(cy, j) * st.w(k + 1 - i, j) + st.v(i, p + 2);
                st.w(i, p + 2) = at(cz, j) * st.v(k + 1 - i, j) + st.w(i, p + 2);
            }
        }
        at(x, k + j) = at(mu, j);
        if (more) {
            st.v(k + j, 1) = at(cy, j);
            st.w(k + j, 1) = at(cz, j);
        }
    }
    if (more) {
        for (Index i = 1; i <= k; ++i) {
            st.v(i, 1) = st.v(i, p + 2);
            st.w(i, 1) = st.w(i, p + 2);
        }
    }

    st.k = k + l;
    st.dprev = st.delta;
    if (st.k < n)
        st.delta = st.vdot(st.k, st.c + 1, 1) + at(st.r, 1);
    st.s = l;
    return true;
}

} // namespace general
} // namespace velkard
