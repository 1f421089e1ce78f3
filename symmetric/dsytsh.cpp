// dsytsh: the shifted column V(., l) of order k for the candidate of size l
// of a symmetric block look-ahead search, T_k V(., l) = -(t(l+1), ..., t(l+k)).
//
//   l      in      candidate size, 2 <= l, k + l <= n
//   t      in      first column of T; read up to t(k + l) at most
//   ws     in/out  workspace; V(., l) is written, and the columns the case
//                  below names
//   st     in/out  k, s (size of the latest step), dprev; ublock is set at
//                  l = 2 after a block step and read at l >= 3
//
// The latest step decides how the column is obtained:
//   s = 1      shift recurrence from V(., l-1), y and the old y (V(., P+1));
//   s = k >= 2 right after the starting block: at l = 2 every column the
//              search can use is solved directly with T_k (its factors from
//              the leading-block estimates, or Cramer's rule for k = 2);
//   l = 2      after a block step: V(., 2) of order k0 = k - s is brought to
//              order k by a solve of size s with the block of that step;
//   l >= 3     after a block step: shift recurrence with u = T_k^-1 e_k.
// After a block step u is recovered from V(., 2) and y at l = 3, u = (V(., 2)
// - (y(2..k), 0) + y(1) y) / gy(1), unless gy(1) is too small to divide by
// (noise in lookahead.h): T_{k+1} and T_{k+2} are then both nearly singular
// and gy(1) is mostly rounding error, or exactly zero. u is then formed at
// l = 2 the way the block step forms y, from the old y and the shifted
// solutions of order k0: with T_k = [[T_k0, B], [B^T, D]], B(., j) the reversal of
// -T_k0 V(., j) (V(., 1) = y), the last s entries of u solve M cu = e_s with
// the block M of that step, and the first k0 are sum_j cu(j) V(k0+1-i, j).
// The recovered u is kept otherwise: its errors follow those of V(., 2) and
// y, while through a long run of block steps the errors of u from the block
// grow step after step. The division by dprev is not guarded. Columns that
// would need t beyond position n are not formed.
#include <algorithm>
#include <cmath>

#include "blas.h"
#include "dsytbl.h"
#include "util.h"

namespace velkard {

namespace {

// u := T_k^-1 e_k over V(., P+1), k = k0 + s, right after a block step of
// size s from k0: cu solves M cu = e_s with the block of that step (Cramer's
// rule on dprev, m(2, 1), m(2, 2) for s = 2, the factors of slot s
// otherwise), then u(i) := cu(1) yold(k0+1-i) + cu(2) V(k0+1-i, 2), u(i) :=
// cu(j) V(k0+1-i, j) + u(i) for j = 3..s, and u(k0+j) := cu(j). V(., 2..s)
// are the old columns of order k0. u(i) reads yold(k0+1-i), so the pairs
// i, k0+1-i are formed together from the old values.
void last_column(SyLayout& ws, const SyState& st, Index k0, Index s)
{
    const auto V = [&](Index i, Index j) -> double& { return ws.v(i, j); };
    double* cu = ws.scratch();
    for (Index j = 1; j <= s; ++j)
        at(cu, j) = 0.0;
    if (s == 2) {
        const double zero = 0.0;
        const double one = 1.0;
        dgesl2_again(&st.dprev, &ws.m(2, 1), &ws.m(2, 1), &ws.m(2, 2), &zero,
                     &one, &at(cu, 1), &at(cu, 2));
    } else {
        const Index job = 0;
        at(cu, s) = 1.0;
        dgesl(ws.mat(s), &s, &s, ws.piv(s), cu, &job);
    }

    Backward u = ws.yold();
    const double cu1 = at(cu, 1);
    const double cu2 = at(cu, 2);
    for (Index i = 1; i <= k0 / 2; ++i) {
        const Index q = k0 + 1 - i;
        const double yi = at(u, i);
        const double yq = at(u, q);
        at(u, i) = cu1 * yq + cu2 * V(q, 2);
        at(u, q) = cu1 * yi + cu2 * V(i, 2);
    }
    if (k0 % 2 != 0) {
        const Index h = k0 / 2 + 1;
        at(u, h) = cu1 * at(u, h) + cu2 * V(h, 2);
    }
    for (Index j = 3; j <= s; ++j)
        for (Index i = 1; i <= k0; ++i)
            at(u, i) = at(cu, j) * V(k0 + 1 - i, j) + at(u, i);
    for (Index j = 1; j <= s; ++j)
        at(u, k0 + j) = at(cu, j);
}

} // namespace

void dsytsh(Index l, const double* t, SyLayout& ws, SyState& st)
{
    const Index n = ws.n;
    const Index p = ws.p;
    const Index k = st.k;
    const Index s = st.s;
    const Backward y = ws.y();
    const auto V = [&](Index i, Index j) -> double& { return ws.v(i, j); };

    if (s == 1) {
        // Column l - 1 is y itself when l = 2.
        const double h = ws.gy(l - 1) / st.dprev;
        for (Index i = 1; i <= k - 1; ++i)
            V(i, l) = (V(i + 1, l - 1) - V(1, l - 1) * at(y, i))
                      + V(k - i, p + 1) * h;
        V(k, l) = h - V(1, l - 1) * at(y, k);
        return;
    }

    if (s == k) {
        if (l != 2)
            return;
        const Index last = std::min(p, n - k);
        const Index job = 0;
        for (Index j = 2; j <= last; ++j) {
            if (k == 2) {
                const double r1 = -at(t, j + 1);
                const double r2 = -at(t, j + 2);
                dgesl2_again(t, t + 1, t + 1, t, &r1, &r2, &V(1, j), &V(2, j));
            } else {
                for (Index i = 1; i <= k; ++i)
                    V(i, j) = -at(t, j + i);
                dgesl(ws.mat(k), &k, &k, ws.piv(k), ws.vcol(j), &job);
            }
        }
        return;
    }

    if (l == 2) {
        const Index k0 = k - s;
        double* beta = ws.scratch();
        for (Index i = 1; i <= s; ++i)
            at(beta, i) = -at(t, k0 + i + 2) - ddot(k0, t + i, 1, ws.vcol(2), -1);
        if (s == 2) {
            const double r1 = at(beta, 1);
            const double r2 = at(beta, 2);
            dgesl2_again(&st.dprev, &ws.m(2, 1), &ws.m(2, 1), &ws.m(2, 2), &r1,
                         &r2, &at(beta, 1), &at(beta, 2));
        } else {
            const Index job = 0;
            dgesl(ws.mat(s), &s, &s, ws.piv(s), beta, &job);
        }
        for (Index i = 1; i <= k0; ++i)
            V(i, p + 2) = at(beta, 1) * V(k0 + 1 - i, p + 1) + V(i, 2);
        V(k0 + 1, 2) = at(beta, 1);
        // For j = 2 the old entries V(1..k0, 2) are read: the new ones are
        // copied in only afterwards.
        for (Index j = 2; j <= s; ++j) {
            for (Index i = 1; i <= k0; ++i)
                V(i, p + 2) = at(beta, j) * V(k0 + 1 - i, j) + V(i, p + 2);
            V(k0 + j, 2) = at(beta, j);
        }
        // u for the candidates of size 3 and more from the latest block
        // when gy(1) is rounding noise, while V(1..k0, 2) still holds the
        // old column and V(., P+1) the old y, which u replaces.
        st.ublock = k + 3 <= n && noise(ws.gy(1), k, t, y);
        if (st.ublock)
            last_column(ws, st, k0, s);
        for (Index i = 1; i <= k0; ++i)
            V(i, 2) = V(i, p + 2);
        return;
    }

    if (l == 3 && !st.ublock) {
        // u recovered from V(., 2) and y over V(., P+2).
        double* ur = ws.vcol(p + 2);
        const double g1 = ws.gy(1);
        const double g2 = ws.gy(2);
        for (Index i = 1; i <= k - 1; ++i) {
            at(ur, i) = ((V(i, 2) - at(y, i + 1)) + at(y, 1) * at(y, i)) / g1;
            V(i, 3) = (V(i + 1, 2) - V(1, 2) * at(y, i)) + g2 * at(ur, i);
        }
        at(ur, k) = (at(y, 1) * at(y, k) + V(k, 2)) / g1;
        V(k, 3) = g2 * at(ur, k) - V(1, 2) * at(y, k);
        return;
    }

    const Index uc = st.ublock ? p + 1 : p + 2;
    const double g = ws.gy(l - 1);
    for (Index i = 1; i <= k - 1; ++i)
        V(i, l) = (V(i + 1, l - 1) - V(1, l - 1) * at(y, i)) + g * V(i, uc);
    V(k, l) = g * V(k, uc) - V(1, l - 1) * at(y, k);
}

} // namespace velkard
