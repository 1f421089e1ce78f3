// unit_step: the 1-by-1 step of the general block look-ahead, from k
// unknowns to k + 1.
//
//   st     in/out  the recursion at order k, with ex(1), and gy(1), gz(1)
//                  when k + 1 < n; on exit at order k + 1 with s = 1
//
// x is corrected along y reversed, y along z reversed and z along y
// reversed; the new y and z are staged in column P + 2 so that both are
// formed from the old vectors, which column P + 1 keeps for the next search.
// delta is divided by without a test: the caller takes this step only with
// a passing estimate or as the last step. A step that completes the system
// updates x alone.
#include "block_lookahead.h"

#include "util.h"

namespace velkard {
namespace general {

namespace {

// yold := y, zold := z, x(i) := mu*y(k+1-i) + x(i), y(i) := cy*z(k+1-i) + y(i)
// and z(i) := cz*y(k+1-i) + z(i) for i = 1..k, all from the old y and z.
// Positions i and k+1-i read each other, so the loop takes them in pairs
// and updates both ends of a pair from the old values: one pass, no staging
// column, the same product and sum for every entry. The five columns are
// distinct (restrict), which lets the compiler vectorise the pass.
void advance(Index k, double mu, double cy, double cz, double* __restrict x,
             double* __restrict y, double* __restrict z,
             double* __restrict yold, double* __restrict zold)
{
    const Index half = k / 2;
    for (Index m = 0; m < half; ++m) {
        const Index j = k - 1 - m; // 0-based partner of m
        const double ya = y[m];
        const double yb = y[j];
        const double za = z[m];
        const double zb = z[j];
        yold[m] = ya;
        yold[j] = yb;
        zold[m] = za;
        zold[j] = zb;
        x[m] = mu * yb + x[m];
        x[j] = mu * ya + x[j];
        y[m] = cy * zb + ya;
        y[j] = cy * za + yb;
        z[m] = cz * yb + za;
        z[j] = cz * ya + zb;
    }
    if (k % 2 != 0) {
        const double ym = y[half];
        const double zm = z[half];
        yold[half] = ym;
        zold[half] = zm;
        x[half] = mu * ym + x[half];
        y[half] = cy * zm + ym;
        z[half] = cz * ym + zm;
    }
}

} // namespace

void unit_step(BlockState& st)
{
    const Index n = st.n;
    const Index p = st.p;
    const Index k = st.k;
    const bool more = k + 1 < n;
    double* x = st.x;

    const double mu = st.ex(1) / st.delta;
    if (more) {
        st.cy(1) = st.gy(1) / st.delta;
        st.cz(1) = st.gz(1) / st.delta;
    }
    if (more)
        advance(k, mu, st.cy(1), st.cz(1), x, &st.v(1, 1), &st.w(1, 1),
                &st.v(1, p + 1), &st.w(1, p + 1));
    else
        for (Index i = 1; i <= k; ++i) {
            st.v(i, p + 1) = st.v(i, 1);
            st.w(i, p + 1) = st.w(i, 1);
            at(x, i) = mu * st.v(k + 1 - i, 1) + at(x, i);
        }

    st.k = k + 1;
    at(x, k + 1) = mu;
    if (k + 1 < n) {
        st.v(k + 1, 1) = st.cy(1);
        st.w(k + 1, 1) = st.cz(1);
        st.dprev = st.delta;
        st.delta = st.delta - st.gy(1) * st.cz(1);
    }
    st.s = 1;
}

} // namespace general
} // namespace velkard
