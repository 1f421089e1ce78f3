// dsytsh: the shifted column V(., l) of order k for the candidate of size l
// of a symmetric block look-ahead search, T_k V(., l) = -(t(l+1), ..., t(l+k)).
//
//   l      in      candidate size, 2 <= l, k + l <= n
//   t      in      first column of T; read up to t(k + l) at most
//   w      in/out  workspace; V(., l) is written, and the columns the case
//                  below names
//   st     in      k, s (size of the latest step), dprev
//
// The latest step decides how the column is obtained:
//   s = 1      shift recurrence from V(., l-1), y and the old y (V(., P+1));
//   s = k >= 2 right after the starting block: at l = 2 every column the
//              search can use is solved directly with T_k (its factors from
//              the leading-block estimates, or Cramer's rule for k = 2);
//   l = 2      after a block step: V(., 2) of order k0 = k - s is brought to
//              order k by a solve of size s with the block of that step;
//   l = 3      after a block step: the auxiliary column u (V(., P+2)) is
//              recovered from V(., 2) and y, and gives V(., 3);
//   l >= 4     after a block step: shift recurrence with u.
// The divisions by dprev and gy(1) are not guarded. Columns that would need
// t beyond position n are not formed.
#include <algorithm>

#include "blas.h"
#include "dsytbl.h"
#include "util.h"

namespace velkard {

void dsytsh(Index l, const double* t, SyLayout& w, const SyState& st)
{
    const Index n = w.n;
    const Index p = w.p;
    const Index k = st.k;
    const Index s = st.s;
    const Backward y = w.y();
    const auto V = [&](Index i, Index j) -> double& { return w.v(i, j); };

    if (s == 1) {
        // Column l - 1 is y itself when l = 2.
        const double h = w.gy(l - 1) / st.dprev;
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
                Index sol = 0;
                dgesl2(t, t + 1, t + 1, t, &r1, &r2,
                       &V(1, j), &V(2, j), &sol);
            } else {
                for (Index i = 1; i <= k; ++i)
                    V(i, j) = -at(t, j + i);
                dgesl(w.mat(k), &k, &k, w.piv(k), w.col(j), &job);
            }
        }
        return;
    }

    if (l == 2) {
        const Index k0 = k - s;
        double* beta = w.scratch();
        for (Index i = 1; i <= s; ++i)
            at(beta, i) = -at(t, k0 + i + 2) - ddot(k0, t + i, 1, w.col(2), -1);
        if (s == 2) {
            const double r1 = at(beta, 1);
            const double r2 = at(beta, 2);
            Index sol = 0;
            dgesl2(&st.dprev, &w.m(2, 1), &w.m(2, 1), &w.m(2, 2), &r1, &r2,
                   &at(beta, 1), &at(beta, 2), &sol);
        } else {
            const Index job = 0;
            dgesl(w.mat(s), &s, &s, w.piv(s), beta, &job);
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
        for (Index i = 1; i <= k0; ++i)
            V(i, 2) = V(i, p + 2);
        return;
    }

    double* u = w.col(p + 2);
    if (l == 3) {
        const double g1 = w.gy(1);
        const double g2 = w.gy(2);
        for (Index i = 1; i <= k - 1; ++i) {
            at(u, i) = ((V(i, 2) - at(y, i + 1)) + at(y, 1) * at(y, i)) / g1;
            V(i, 3) = (V(i + 1, 2) - V(1, 2) * at(y, i)) + g2 * at(u, i);
        }
        at(u, k) = (at(y, 1) * at(y, k) + V(k, 2)) / g1;
        V(k, 3) = g2 * at(u, k) - V(1, 2) * at(y, k);
        return;
    }

    const double g = w.gy(l - 1);
    for (Index i = 1; i <= k - 1; ++i)
        V(i, l) = (V(i + 1, l - 1) - V(1, l - 1) * at(y, i)) + g * at(u, i);
    V(k, l) = g * at(u, k) - V(1, l - 1) * at(y, k);
}

} // namespace velkard
