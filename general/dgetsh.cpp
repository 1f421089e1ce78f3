// dgetsh: the shifted columns V(., l) and W(., l) of order k for the
// candidate of size l of a general block look-ahead search.
//
//   l      in      candidate size, 2 <= l, k + l <= n, called in increasing
//                  order within one search
//   r      in      first row of T; read up to r(k + l) at most
//   c      in      first column of T, the same
//   ws     in/out  workspace: reads y, z, the saved y and z of column P + 1,
//                  gy, gz and the latest block; writes columns l (and,
//                  after a block step, columns 2, P + 1 and P + 2) of V and
//                  W
//   st     in/out  k, s, dprev and the kept entries; uvblock and uwblock
//                  are set at l = 2 after a block step and read at l >= 3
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
//   otherwise  the shift recurrence with u_V = T_k^-T e_k and u_W =
//              T_k^-1 e_k.
// After a block step u_V is recovered from V(., 2) and y at l = 3 by
// dividing by gy(1), and u_W from W(., 2) and z by dividing by gz(1), each
// unless its residual is too small to divide by (noise in lookahead.h):
// the next leading blocks are then nearly singular and the residual is
// mostly rounding error, or exactly zero. That vector is then formed at l = 2 the
// way the block step forms z and y, from the old y, z and shifted columns
// of order k0: with T_k = [[T_k0, B], [C, D]] and J T_k0 J = T_k0^T,
// T_k0^-1 B(., j) is the reversal of -V(., j) and T_k0^-T C^T(., j) that of
// -W(., j) (V(., 1) = y, W(., 1) = z), so the last s entries of u_W solve
// M cw = e_s and the first k0 are sum_j cw(j) V(k0+1-i, j), and those of
// u_V solve M^T cv = e_s with head sum_j cv(j) W(k0+1-i, j). The recovered
// vectors are kept otherwise: their errors follow those of the columns and
// y, z, while through a long run of block steps the errors of the vectors
// from the block grow step after step. The division by dprev is not
// guarded.
#include "dgetbl.h"

#include <cmath>

#include "blas.h"
#include "util.h"

namespace velkard {

namespace {

// u_V := T_k^-T e_k over V(., P+1) when uvblock and u_W := T_k^-1 e_k over
// W(., P+1) when uwblock, k = k0 + s, right after a block step of size s from
// k0. cv solves M^T cv = e_s and cw solves M cw = e_s with the block of that
// step (Cramer's rule on dprev and the kept entries for s = 2, the factors
// of slot s otherwise); then u_V(i) := cv(1) zold(k0+1-i) + cv(2) W(k0+1-i, 2),
// u_W(i) := cw(1) yold(k0+1-i) + cw(2) V(k0+1-i, 2), the terms of j = 3..s
// added in turn as cv(j) W(k0+1-i, j) + u_V(i) and cw(j) V(k0+1-i, j) +
// u_W(i), and u_V(k0+j) := cv(j), u_W(k0+j) := cw(j). The columns 2..s are
// the old ones of order k0. Each of u_V, u_W reads the other's old vector
// reversed, so the pairs i, k0+1-i of both are formed together from the old
// values.
void last_columns(GeLayout& ws, const GeState& st, Index k0, Index s)
{
    const Index p = ws.p;
    const bool fv = st.uvblock;
    const bool fw = st.uwblock;
    double* cv = &ws.cy(1);
    double* cw = &ws.cz(1);
    for (Index j = 1; j <= s; ++j) {
        at(cv, j) = 0.0;
        at(cw, j) = 0.0;
    }
    if (s == 2) {
        const double zero = 0.0;
        const double one = 1.0;
        dgesl2_again(&st.dprev, &st.m12, &st.m21, &st.m22, &zero, &one,
                     &at(cv, 1), &at(cv, 2));
        dgesl2_again(&st.dprev, &st.m21, &st.m12, &st.m22, &zero, &one,
                     &at(cw, 1), &at(cw, 2));
    } else {
        const Index transposed = 1;
        const Index plain = 0;
        at(cv, s) = 1.0;
        at(cw, s) = 1.0;
        dgesl(ws.mat(s), &s, &s, ws.piv(s), cv, &transposed);
        dgesl(ws.mat(s), &s, &s, ws.piv(s), cw, &plain);
    }

    const double cv1 = at(cv, 1);
    const double cv2 = at(cv, 2);
    const double cw1 = at(cw, 1);
    const double cw2 = at(cw, 2);
    for (Index i = 1; i <= k0 / 2; ++i) {
        const Index q = k0 + 1 - i;
        const double yi = ws.v(i, p + 1);
        const double yq = ws.v(q, p + 1);
        const double zi = ws.w(i, p + 1);
        const double zq = ws.w(q, p + 1);
        if (fv) {
            ws.v(i, p + 1) = cv1 * zq + cv2 * ws.w(q, 2);
            ws.v(q, p + 1) = cv1 * zi + cv2 * ws.w(i, 2);
        }
        if (fw) {
            ws.w(i, p + 1) = cw1 * yq + cw2 * ws.v(q, 2);
            ws.w(q, p + 1) = cw1 * yi + cw2 * ws.v(i, 2);
        }
    }
    if (k0 % 2 != 0) {
        const Index h = k0 / 2 + 1;
        const double yh = ws.v(h, p + 1);
        const double zh = ws.w(h, p + 1);
        if (fv)
            ws.v(h, p + 1) = cv1 * zh + cv2 * ws.w(h, 2);
        if (fw)
            ws.w(h, p + 1) = cw1 * yh + cw2 * ws.v(h, 2);
    }
    for (Index j = 3; j <= s; ++j)
        for (Index i = 1; i <= k0; ++i) {
            if (fv)
                ws.v(i, p + 1) = at(cv, j) * ws.w(k0 + 1 - i, j) + ws.v(i, p + 1);
            if (fw)
                ws.w(i, p + 1) = at(cw, j) * ws.v(k0 + 1 - i, j) + ws.w(i, p + 1);
        }
    for (Index j = 1; j <= s; ++j) {
        if (fv)
            ws.v(k0 + j, p + 1) = at(cv, j);
        if (fw)
            ws.w(k0 + j, p + 1) = at(cw, j);
    }
}

} // namespace

void dgetsh(Index l, const double* r, const double* c, GeLayout& ws,
            GeState& st)
{
    const Index n = ws.n;
    const Index p = ws.p;
    const Index k = st.k;
    const Index s = st.s;

    if (s == 1) {
        // After a 1-by-1 step: u = (old z reversed, 1) / dprev for V, and
        // the old y for W.
        const double hy = ws.gy(l - 1) / st.dprev;
        const double hz = ws.gz(l - 1) / st.dprev;
        for (Index i = 1; i <= k - 1; ++i) {
            ws.v(i, l) = (ws.v(i + 1, l - 1) - ws.v(1, l - 1) * ws.v(i, 1))
                         + ws.w(k - i, p + 1) * hy;
            ws.w(i, l) = (ws.w(i + 1, l - 1) - ws.w(1, l - 1) * ws.w(i, 1))
                         + ws.v(k - i, p + 1) * hz;
        }
        ws.v(k, l) = hy - ws.v(1, l - 1) * ws.v(k, 1);
        ws.w(k, l) = hz - ws.w(1, l - 1) * ws.w(k, 1);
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
                dgesl2_again(&r1, &r2, &c2, &r1, &fy1, &fy2, &ws.v(1, j),
                             &ws.v(2, j));
                dgesl2_again(&r1, &c2, &r2, &r1, &fz1, &fz2, &ws.w(1, j),
                             &ws.w(2, j));
            } else {
                for (Index i = 1; i <= k; ++i) {
                    ws.v(i, j) = -at(r, i + j);
                    ws.w(i, j) = -at(c, i + j);
                }
                const Index transposed = 1;
                const Index plain = 0;
                dgesl(ws.mat(k), &k, &k, ws.piv(k), ws.vcol(j), &transposed);
                dgesl(ws.mat(k), &k, &k, ws.piv(k), ws.wcol(j), &plain);
            }
        }
        return;
    }

    if (l == 2) {
        // After a block step of size s from k0: residuals ty, tz of the old
        // columns at the equations of that step, solved with its block, give
        // the corrections along the old y, z and the old columns 2..s.
        const Index k0 = k - s;
        double* ty = &ws.cy(1);
        double* tz = &ws.cz(1);
        for (Index i = 1; i <= s; ++i) {
            at(ty, i) = -at(r, k0 + i + 2) - ddot(k0, r + i, 1, ws.vcol(2), -1);
            at(tz, i) = -at(c, k0 + i + 2) - ddot(k0, c + i, 1, ws.wcol(2), -1);
        }
        if (s == 2) {
            const double ty1 = at(ty, 1);
            const double ty2 = at(ty, 2);
            const double tz1 = at(tz, 1);
            const double tz2 = at(tz, 2);
            dgesl2_again(&st.dprev, &st.m12, &st.m21, &st.m22, &ty1, &ty2,
                         &at(ty, 1), &at(ty, 2));
            dgesl2_again(&st.dprev, &st.m21, &st.m12, &st.m22, &tz1, &tz2,
                         &at(tz, 1), &at(tz, 2));
        } else {
            const Index transposed = 1;
            const Index plain = 0;
            dgesl(ws.mat(s), &s, &s, ws.piv(s), ty, &transposed);
            dgesl(ws.mat(s), &s, &s, ws.piv(s), tz, &plain);
        }
        for (Index i = 1; i <= k0; ++i) {
            ws.v(i, p + 2) = at(ty, 1) * ws.w(k0 + 1 - i, p + 1) + ws.v(i, 2);
            ws.w(i, p + 2) = at(tz, 1) * ws.v(k0 + 1 - i, p + 1) + ws.w(i, 2);
        }
        ws.v(k0 + 1, 2) = at(ty, 1);
        ws.w(k0 + 1, 2) = at(tz, 1);
        for (Index j = 2; j <= s; ++j) {
            for (Index i = 1; i <= k0; ++i) {
                ws.v(i, p + 2) = at(ty, j) * ws.w(k0 + 1 - i, j) + ws.v(i, p + 2);
                ws.w(i, p + 2) = at(tz, j) * ws.v(k0 + 1 - i, j) + ws.w(i, p + 2);
            }
            ws.v(k0 + j, 2) = at(ty, j);
            ws.w(k0 + j, 2) = at(tz, j);
        }
        // u_V and u_W for the candidates of size 3 and more, while rows
        // 1..k0 of column 2 still hold the old columns and column P + 1 the
        // old y and z, which u_V and u_W replace.
        st.uvblock = k + 3 <= n && noise(ws.gy(1), k, r, ws.y());
        st.uwblock = k + 3 <= n && noise(ws.gz(1), k, c, ws.z());
        if (st.uvblock || st.uwblock)
            last_columns(ws, st, k0, s);
        for (Index i = 1; i <= k0; ++i) {
            ws.v(i, 2) = ws.v(i, p + 2);
            ws.w(i, 2) = ws.w(i, p + 2);
        }
        return;
    }

    // After a block step, l >= 3: u_V and u_W not formed from the block are
    // recovered from column 2 at l = 3 over column P + 2; then the shift
    // recurrence with u_V and u_W.
    if (l == 3) {
        const double y1 = ws.v(1, 1);
        const double z1 = ws.w(1, 1);
        for (Index i = 1; i <= k - 1; ++i) {
            if (!st.uvblock)
                ws.v(i, p + 2) = ((ws.v(i, 2) - ws.v(i + 1, 1)) + y1 * ws.v(i, 1))
                                 / ws.gy(1);
            if (!st.uwblock)
                ws.w(i, p + 2) = ((ws.w(i, 2) - ws.w(i + 1, 1)) + z1 * ws.w(i, 1))
                                 / ws.gz(1);
        }
        if (!st.uvblock)
            ws.v(k, p + 2) = (y1 * ws.v(k, 1) + ws.v(k, 2)) / ws.gy(1);
        if (!st.uwblock)
            ws.w(k, p + 2) = (z1 * ws.w(k, 1) + ws.w(k, 2)) / ws.gz(1);
    }
    const Index cv = st.uvblock ? p + 1 : p + 2;
    const Index cw = st.uwblock ? p + 1 : p + 2;
    const double gyl = ws.gy(l - 1);
    const double gzl = ws.gz(l - 1);
    for (Index i = 1; i <= k - 1; ++i) {
        ws.v(i, l) = (ws.v(i + 1, l - 1) - ws.v(1, l - 1) * ws.v(i, 1))
                     + gyl * ws.v(i, cv);
        ws.w(i, l) = (ws.w(i + 1, l - 1) - ws.w(1, l - 1) * ws.w(i, 1))
                     + gzl * ws.w(i, cw);
    }
    ws.v(k, l) = gyl * ws.v(k, cv) - ws.v(1, l - 1) * ws.v(k, 1);
    ws.w(k, l) = gzl * ws.w(k, cw) - ws.w(1, l - 1) * ws.w(k, 1);
}

} // namespace velkard
