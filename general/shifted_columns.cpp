// shifted_columns: the shifted solutions V(., l) and W(., l) of order k for
// the candidate of size l of a general block look-ahead search.
//
//   st     in/out  the recursion at order k; reads y, z, the saved y and z
//                  of column P + 1, gy, gz, dprev and the latest block;
//                  writes columns l (and, after a block step, column 2 and
//                  column P + 2) of vwork and wwork
//   l      in      candidate size, 2 <= l <= min(P, n - k), called in
//                  increasing order within one search
//
// T_k^T V(., l) = -(r(l+1), ..., r(l+k)) and T_k W(., l) = -(c(l+1), ...,
// c(l+k)). The route depends on the latest step, of size s:
//   s = 1      column l from column l - 1 by the shift recurrence, with the
//              solution of T_k^T u = e_k (T_k u = e_k) taken from the old z
//              (y) reversed, 1 appended, over dprev;
//   s = k      (the starting block) every column of the search solved at
//              l = 2 with the starting block;
//   l = 2      V(., 2) and W(., 2) of the previous order extended with the
//              latest block, as a block step extends y and z;
//   otherwise  the shift recurrence with u recovered from column 2 at l = 3
//              and kept in column P + 2.
// The divisions by dprev and gy(1), gz(1) are not guarded.
#include "block_lookahead.h"

#include "blas.h"
#include "util.h"

namespace velkard {
namespace general {

void shifted_columns(const BlockState& st, Index l)
{
    const Index n = st.n;
    const Index p = st.p;
    const Index k = st.k;
    const Index s = st.s;
    const double* r = st.r;
    const double* c = st.c;

    if (s == 1) {
        // After a 1-by-1 step: u = (old z reversed, 1) / dprev for V, and
        // the old y for W.
        const double hy = st.gy(l - 1) / st.dprev;
        const double hz = st.gz(l - 1) / st.dprev;
        for (Index i = 1; i <= k - 1; ++i) {
            st.v(i, l) = (st.v(i + 1, l - 1) - st.v(1, l - 1) * st.v(i, 1))
                         + st.w(k - i, p + 1) * hy;
            st.w(i, l) = (st.w(i + 1, l - 1) - st.w(1, l - 1) * st.w(i, 1))
                         + st.v(k - i, p + 1) * hz;
        }
        st.v(k, l) = hy - st.v(1, l - 1) * st.v(k, 1);
        st.w(k, l) = hz - st.w(1, l - 1) * st.w(k, 1);
        return;
    }

    if (s == k) {
        // Right after the starting block: every column this search can use,
        // and no column needing r or c beyond position n.
        if (l != 2)
            return;
        const Index jmax = n - k < p ? n - k : p;
        for (Index j = 2; j <= jmax; ++j) {
            if (k == 2) {
                const double r1 = at(r, 1);
                const double r2 = at(r, 2);
                const double c2 = at(c, 2);
                const double fy1 = -at(r, j + 1);
                const double fy2 = -at(r, j + 2);
                const double fz1 = -at(c, j + 1);
                const double fz2 = -at(c, j + 2);
                Index sol = 0;
                dgesl2(&r1, &r2, &c2, &r1, &fy1, &fy2, &st.v(1, j), &st.v(2, j),
                       &sol);
                dgesl2(&r1, &c2, &r2, &r1, &fz1, &fz2, &st.w(1, j), &st.w(2, j),
                       &sol);
            } else {
                for (Index i = 1; i <= k; ++i) {
                    st.v(i, j) = -at(r, i + j);
                    st.w(i, j) = -at(c, i + j);
                }
                const Index transposed = 1;
                const Index plain = 0;
                dgesl(st.slot(k), &k, &k, st.pivots(k), st.vcol(j), &transposed);
                dgesl(st.slot(k), &k, &k, st.pivots(k), st.wcol(j), &plain);
            }
        }
        return;
    }

    if (l == 2) {
        // After a block step of size s from k0: residuals ty, tz of the old
        // columns at the equations of that step, solved with its block, give
        // the corrections along the old y, z and the old columns 2..s.
        const Index k0 = k - s;
        double* ty = &st.cy(1);
        double* tz = &st.cz(1);
        for (Index i = 1; i <= s; ++i) {
            at(ty, i) = -at(r, k0 + i + 2) - ddot(k0, r + i, 1, st.vcol(2), -1);
            at(tz, i) = -at(c, k0 + i + 2) - ddot(k0, c + i, 1, st.wcol(2), -1);
        }
        if (s == 2) {
            const double ty1 = at(ty, 1);
            const double ty2 = at(ty, 2);
            const double tz1 = at(tz, 1);
            const double tz2 = at(tz, 2);
            Index sol = 0;
            dgesl2(&st.dprev, &st.m12, &st.m21, &st.m22, &ty1, &ty2, &at(ty, 1),
                   &at(ty, 2), &sol);
            dgesl2(&st.dprev, &st.m21, &st.m12, &st.m22, &tz1, &tz2, &at(tz, 1),
                   &at(tz, 2), &sol);
        } else {
            const Index transposed = 1;
            const Index plain = 0;
            dgesl(st.slot(s), &s, &s, st.pivots(s), ty, &transposed);
            dgesl(st.slot(s), &s, &s, st.pivots(s), tz, &plain);
        }
        for (Index i = 1; i <= k0; ++i) {
            st.v(i, p + 2) = at(ty, 1) * st.w(k0 + 1 - i, p + 1) + st.v(i, 2);
            st.w(i, p + 2) = at(tz, 1) * st.v(k0 + 1 - i, p + 1) + st.w(i, 2);
        }
        st.v(k0 + 1, 2) = at(ty, 1);
        st.w(k0 + 1, 2) = at(tz, 1);
        for (Index j = 2; j <= s; ++j) {
            for (Index i = 1; i <= k0; ++i) {
                st.v(i, p + 2) = at(ty, j) * st.w(k0 + 1 - i, j) + st.v(i, p + 2);
                st.w(i, p + 2) = at(tz, j) * st.v(k0 + 1 - i, j) + st.w(i, p + 2);
            }
            st.v(k0 + j, 2) = at(ty, j);
            st.w(k0 + j, 2) = at(tz, j);
        }
        for (Index i = 1; i <= k0; ++i) {
            st.v(i, 2) = st.v(i, p + 2);
            st.w(i, 2) = st.w(i, p + 2);
        }
        return;
    }

    // After a block step, l >= 3: u recovered from column 2 at l = 3.
    if (l == 3) {
        const double y1 = st.v(1, 1);
        const double z1 = st.w(1, 1);
        for (Index i = 1; i <= k - 1; ++i) {
            st.v(i, p + 2) = ((st.v(i, 2) - st.v(i + 1, 1)) + y1 * st.v(i, 1))
                             / st.gy(1);
            st.w(i, p + 2) = ((st.w(i, 2) - st.w(i + 1, 1)) + z1 * st.w(i, 1))
                             / st.gz(1);
        }
        st.v(k, p + 2) = (y1 * st.v(k, 1) + st.v(k, 2)) / st.gy(1);
        st.w(k, p + 2) = (z1 * st.w(k, 1) + st.w(k, 2)) / st.gz(1);
    }
    const double gyl = st.gy(l - 1);
    const double gzl = st.gz(l - 1);
    for (Index i = 1; i <= k - 1; ++i) {
        st.v(i, l) = (st.v(i + 1, l - 1) - st.v(1, l - 1) * st.v(i, 1))
                     + gyl * st.v(i, p + 2);
        st.w(i, l) = (st.w(i + 1, l - 1) - st.w(1, l - 1) * st.w(i, 1))
                     + gzl * st.w(i, p + 2);
    }
    st.v(k, l) = gyl * st.v(k, p + 2) - st.v(1, l - 1) * st.v(k, 1);
    st.w(k, l) = gzl * st.w(k, p + 2) - st.w(1, l - 1) * st.w(k, 1);
}

} // namespace general
} // namespace velkard
