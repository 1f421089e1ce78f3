// dgetcd: the candidate of size l of a general block look-ahead search,
// with k unknowns solved.
//
//   l      in      candidate size, 2 <= l, k + l <= n; the sizes of a search
//                  come in the order 2, 3, ...
//   r      in      first row of T; read up to r(k + l), and r(k + l + 1)
//                  only when k + l < n
//   c      in      first column of T, the same
//   b      in      right-hand side; b(k + l) is read
//   x      in      the solution of T_k x = b(1..k), stored backwards
//   ws     in/out  workspace: writes V(., l) and W(., l) (through dgetsh),
//                  row and column l of the candidate matrix m, for l = 2
//                  the matrix of slot 2, for l >= 3 slot l (the factors of
//                  m(1..l, 1..l)), ex(l), gy(l) and gz(l) when k + l < n,
//                  and e(l)
//   st     in/out  k, s, delta, dprev, and my, mz, the largest magnitudes in
//                  y and V(., 2..l-1), z and W(., 2..l-1); for l = 2 the
//                  kept entries m21, m12, m22 are written
//   myl    out     max(my, largest magnitude in V(., l))
//   mzl    out     max(mz, largest magnitude in W(., l))
//
// M(p, q) = T(p, q) + sum_i c(p+i) V(i, q), the Schur complement of T_k in
// T_{k+l}, with M(1, 1) the carried delta. Its smallest singular value is
// exact for l = 2 and the estimate of dgesm for l >= 3; e(l) divides it by
// max(1, myl, mzl, myl mzl) as the 1-by-1 estimate is divided. gy(l) and
// gz(l) are formed only while k + l < n, so nothing past r(n), c(n) or b(n)
// is read.
#include "dgetbl.h"

#include <cmath>

#include "blas.h"
#include "util.h"

namespace velkard {

void dgetcd(Index l, const double* r, const double* c, const double* b,
            const Backward& x, GeLayout& ws, GeState& st, double& myl,
            double& mzl)
{
    dgetsh(l, r, c, ws, st);

    const Index n = ws.n;
    const Index k = st.k;
    const Backward y = ws.y();
    const Backward z = ws.z();
    const double* vl = ws.vcol(l);
    const double* wl = ws.wcol(l);

    double smin = 0.0;
    if (l == 2) {
        st.m21 = at(c, 2) + ws.vdot(k, c + 2, 1);
        st.m12 = at(r, 2) + ddot(k, c + 1, 1, vl, 1);
        st.m22 = at(r, 1) + ddot(k, c + 2, 1, vl, 1);
        ws.m(1, 1) = st.delta;
        ws.m(2, 1) = st.m21;
        ws.m(1, 2) = st.m12;
        ws.m(2, 2) = st.m22;
        double* a = ws.mat(2);
        a[0] = st.delta;
        a[1] = st.m21;
        a[2] = st.m12;
        a[3] = st.m22;
        double smax = 0.0;
        dgesv2(&st.delta, &st.m12, &st.m21, &st.m22, &smax, &smin);
    } else {
        for (Index q = 1; q <= l - 1; ++q) {
            ws.m(l, q) = at(c, l - q + 1) + ws.vdot(k, c + l, q);
            ws.m(q, l) = at(r, l - q + 1) + ddot(k, c + q, 1, vl, 1);
        }
        ws.m(l, l) = at(r, 1) + ddot(k, c + l, 1, vl, 1);
        double* a = ws.mat(l);
        for (Index j = 1; j <= l; ++j)
            for (Index i = 1; i <= l; ++i)
                at(a, l, i, j) = ws.m(i, j);
        dgesm(a, &l, &l, ws.piv(l), &smin, &ws.cy(1));
    }

    ws.ex(l) = at(b, k + l) - ddot(k, c + l, 1, x.from(k), 1);
    if (k + l < n) {
        ws.gy(l) = -at(r, k + l + 1) - ddot(k, r + l, 1, y.from(k), 1);
        ws.gz(l) = -at(c, k + l + 1) - ddot(k, c + l, 1, z.from(k), 1);
    }

    myl = dmax(std::fabs(peak(at(vl, 1), amax(k, vl))), st.my);
    mzl = dmax(st.mz, std::fabs(peak(at(wl, 1), amax(k, wl))));
    ws.e(l) = smin / normaliser(myl, mzl);
}

} // namespace velkard
