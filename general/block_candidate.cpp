// block_candidate: form the candidate of size l of a general block
// look-ahead search at order k.
//
//   st     in/out  the recursion at order k; writes columns l of vwork and
//                  wwork (with shifted_columns), row and column l of M,
//                  ex(l), gy(l) and gz(l), e(l), and for l = 2 the kept
//                  entries m21, m12, m22 and the matrix of slot 2, for
//                  l >= 3 the factors and pivots of M(1..l, 1..l) in slot l
//   l      in      candidate size, 2 <= l <= min(P, n - k), in increasing
//                  order within one search
//   my     in      largest magnitude in y and V(., 2..l-1) of this search
//   mz     in      largest magnitude in z and W(., 2..l-1) of this search
//   myl    out     my extended by V(., l)
//   mzl    out     mz extended by W(., l)
//
// M(p, q) = T(p, q) + sum_i c(p+i) V(i, q), the Schur complement of T_k in
// T_{k+l}, with M(1, 1) the carried delta. Its smallest singular value is
// exact for l = 2 and the estimate of dgesm for l >= 3; e(l) divides it by
// max(1, myl, mzl, myl mzl) as the 1-by-1 estimate is divided. gy(l) and
// gz(l) are formed only while k + l < n, so nothing past r(n), c(n) or b(n)
// is read.
#include "block_lookahead.h"

#include <cmath>

#include "blas.h"
#include "util.h"

namespace velkard {
namespace general {

void block_candidate(BlockState& st, Index l, double my, double mz,
                     double& myl, double& mzl)
{
    shifted_columns(st, l);

    const Index n = st.n;
    const Index k = st.k;
    const double* r = st.r;
    const double* c = st.c;
    const Backward y = st.y();
    const Backward z = st.z();
    const double* vl = st.vcol(l);
    const double* wl = st.wcol(l);

    double smin = 0.0;
    if (l == 2) {
        st.m21 = at(c, 2) + st.vdot(k, c + 2, 1);
        st.m12 = at(r, 2) + ddot(k, c + 1, 1, vl, 1);
        st.m22 = at(r, 1) + ddot(k, c + 2, 1, vl, 1);
        st.m(1, 1) = st.delta;
        st.m(2, 1) = st.m21;
        st.m(1, 2) = st.m12;
        st.m(2, 2) = st.m22;
        double* a = st.slot(2);
        a[0] = st.delta;
        a[1] = st.m21;
        a[2] = st.m12;
        a[3] = st.m22;
        double smax = 0.0;
        dgesv2(&st.delta, &st.m12, &st.m21, &st.m22, &smax, &smin);
    } else {
        for (Index q = 1; q <= l - 1; ++q) {
            st.m(l, q) = at(c, l - q + 1) + st.vdot(k, c + l, q);
            st.m(q, l) = at(r, l - q + 1) + ddot(k, c + q, 1, vl, 1);
        }
        st.m(l, l) = at(r, 1) + ddot(k, c + l, 1, vl, 1);
        double* a = st.slot(l);
        for (Index j = 1; j <= l; ++j)
            for (Index i = 1; i <= l; ++i)
                at(a, l, i, j) = st.m(i, j);
        dgesm(a, &l, &l, st.pivots(l), &smin, &st.cy(1));
    }

    st.ex(l) = at(st.b, k + l) - ddot(k, c + l, 1, st.x.from(k), 1);
    if (k + l < n) {
        st.gy(l) = -at(r, k + l + 1) - ddot(k, r + l, 1, y.from(k), 1);
        st.gz(l) = -at(c, k + l + 1) - ddot(k, c + l, 1, z.from(k), 1);
    }

    myl = dmax(std::fabs(peak(at(vl, 1), amax(k, vl))), my);
    mzl = dmax(mz, std::fabs(peak(at(wl, 1), amax(k, wl))));
    st.e(l) = smin / dmax(dmax(mzl, dmax(myl, 1.0)), myl * mzl);
}

} // namespace general
} // namespace velkard
