// dsytcd: the candidate of size l of a symmetric block look-ahead search,
// with k unknowns solved.
//
//   l      in      candidate size, 2 <= l, k + l <= n; the sizes of a search
//                  come in the order 2, 3, ...
//   t      in      first column of T; read up to t(k + l), and t(k + l + 1)
//                  only when k + l < n
//   b      in      right-hand side; b(k + l) is read
//   x      in      the solution of T_k x = b(1..k), stored backwards
//   ws     in/out  workspace: writes V(., l) (through dsytsh), row and column
//                  l of the candidate matrix m, for l >= 3 slot l (the
//                  factors of m(1..l, 1..l)), ex(l), gy(l) when k + l < n,
//                  and e(l)
//   st     in      k, s, delta, dprev, and my, the largest magnitude in y and
//                  in V(., 2..l-1)
//   myl    out     max(my, largest magnitude in V(., l))
//
// The candidate matrix is the Schur complement of T_k in T_{k+l}; each size
// adds one row and one column to those of the smaller sizes, and m(1, 1) is
// the current delta. Its smallest singular value is exact for l = 2 and the
// estimate of dgesm for l >= 3; e(l) divides it by max(myl^2, 1).
#include <cmath>

#include "blas.h"
#include "dsytbl.h"
#include "util.h"

namespace velkard {

void dsytcd(Index l, const double* t, const double* b, const Backward& x,
            SyLayout& ws, SyState& st, double& myl)
{
    const Index k = st.k;
    const Backward y = ws.y();

    dsytsh(l, t, ws, st);

    double est = 0.0;
    if (l == 2) {
        ws.m(1, 1) = st.delta;
        ws.m(2, 1) = ws.vdot(k, t + 2, 1) + at(t, 2);
        ws.m(1, 2) = ws.m(2, 1);
        ws.m(2, 2) = ddot(k, t + 2, 1, ws.vcol(2), 1) + at(t, 1);
        double smax = 0.0;
        dsysv2(&ws.m(1, 1), &ws.m(2, 1), &ws.m(2, 2), &smax, &est);
    } else {
        for (Index q = 1; q <= l - 1; ++q) {
            ws.m(l, q) = ws.vdot(k, t + l, q) + at(t, l - q + 1);
            ws.m(q, l) = ws.m(l, q);
        }
        ws.m(l, l) = ddot(k, t + l, 1, ws.vcol(l), 1) + at(t, 1);
        double* a = ws.mat(l);
        for (Index j = 1; j <= l; ++j)
            for (Index i = 1; i <= l; ++i)
                at(a, l, i, j) = ws.m(i, j);
        dgesm(a, &l, &l, ws.piv(l), &est, ws.scratch());
    }

    ws.ex(l) = at(b, k + l) - ddot(k, t + l, 1, x.from(k), 1);
    if (k + l < ws.n)
        ws.gy(l) = -at(t, k + l + 1) - ddot(k, t + l, 1, y.from(k), 1);

    myl = dmax(st.my, std::fabs(peak(ws.v(1, l), amax(k, ws.vcol(l)))));
    ws.e(l) = est / normaliser(myl);
}

} // namespace velkard
