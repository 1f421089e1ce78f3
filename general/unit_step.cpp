// unit_step: the 1-by-1 step of the general block look-ahead, from k
// unknowns to k + 1.
//
//   st     in/out  the recursion at order k, with ex(1), and gy(1), gz(1)
//                  when k + 1 < n; on exit at order k + 1 with s = 1
//   thr    in      the threshold of the next step's test, 0.1 sref
//   ytop   in/out  amax of y(1..k) on entry, of the new y(1..k+1) on exit
//                  when k + 1 < n
//   ztop   in/out  the same for z
//
// x is corrected along y reversed, y along z reversed and z along y
// reversed, in the one pass of advance_ge. Unless the next step, with the
// bounds on the new y and z, surely passes its test (and so searches no
// candidates), the pass writes the new y and z over y and z before the
// latest step and the flip leaves the old ones in column P + 1 for that
// search; otherwise y and z are updated in place. delta is divided by
// without a test: the caller takes this step only with a passing estimate
// or as the last step. A step that completes the system updates x alone.
#include "block_lookahead.h"

#include "util.h"

namespace velkard {
namespace general {

void unit_step(BlockState& st, double thr, double& ytop, double& ztop)
{
    const Index n = st.n;
    const Index k = st.k;
    const bool more = k + 1 < n;
    const Backward x = st.x;
    const Backward y = st.y();
    const Backward z = st.z();

    const double mu = st.ex(1) / st.delta;
    if (more) {
        st.cy(1) = st.gy(1) / st.delta;
        st.cz(1) = st.gz(1) / st.delta;
    }
    if (more) {
        const double dnext = st.delta - st.gy(1) * st.cz(1);
        const double myb = amax_bound(ytop, st.cy(1), ztop);
        const double mzb = amax_bound(ztop, st.cz(1), ytop);
        const bool keep
            = k + 2 < n
              && !(std::fabs(dnext) / dmax(dmax(mzb, dmax(myb, 1.0)), myb * mzb)
                   >= thr);
        if (keep) {
            advance_ge(k, mu, st.cy(1), st.cz(1), x.from(k), y.from(k),
                       z.from(k), st.yold().from(k), st.zold().from(k), ytop,
                       ztop);
            st.flip();
        } else {
            advance_ge(k, mu, st.cy(1), st.cz(1), x.from(k), y.from(k),
                       z.from(k), y.from(k), z.from(k), ytop, ztop);
        }
    } else {
        advance_x(k, mu, x.from(k), y.from(k));
    }

    st.k = k + 1;
    at(x, k + 1) = mu;
    if (k + 1 < n) {
        st.v(k + 1, 1) = st.cy(1);
        st.w(k + 1, 1) = st.cz(1);
        ytop = amax_join(ytop, st.cy(1));
        ztop = amax_join(ztop, st.cz(1));
        st.dprev = st.delta;
        st.delta = st.delta - st.gy(1) * st.cz(1);
    }
    st.s = 1;
}

} // namespace general
} // namespace velkard
