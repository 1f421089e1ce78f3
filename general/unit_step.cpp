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
    for (Index i = 1; i <= k; ++i) {
        st.v(i, p + 1) = st.v(i, 1);
        st.w(i, p + 1) = st.w(i, 1);
        at(x, i) = mu * st.v(k + 1 - i, 1) + at(x, i);
        if (more) {
            st.v(i, p + 2) = st.cy(1) * st.w(k + 1 - i, 1) + st.v(i, 1);
            st.w(i, p + 2) = st.cz(1) * st.v(k + 1 - i, 1) + st.w(i, 1);
        }
    }
    if (more) {
        for (Index i = 1; i <= k; ++i) {
            st.v(i, 1) = st.v(i, p + 2);
            st.w(i, 1) = st.w(i, p + 2);
        }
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
