// dgetus: the 1-by-1 step of the general block look-ahead, from k unknowns
// to k + 1.
//
//   r, c   in      first row and first column of T, n reals each
//   x      in/out  x(1..k) on entry, x(1..k+1) on exit, stored backwards
//   thr    in      the threshold of the next step's test
//   ws     in/out  workspace with ex(1), and gy(1), gz(1) when k + 1 < n;
//                  cy(1), cz(1), y, z (columns 1) and columns P + 1 are
//                  written when k + 1 < n
//   st     in/out  k, s, delta and dprev are advanced
//   ytop   in/out  amax (advance.h) of y(1..k) on entry, of the new
//                  y(1..k+1) on exit when k + 1 < n
//   ztop   in/out  the same for z
//   next   out     the dot products of the next step when k + 1 < n, held
//                  in a one-pass build (advance.h)
//
// x is corrected along y reversed, y along z reversed and z along y
// reversed, in the one pass of advance_ge. Unless the next step, with the
// bounds on the new y and z, surely passes its test (and so searches no
// candidates), the pass writes the new y and z over y and z before the
// latest step and the flip leaves the old ones in column P + 1 for that
// search; otherwise y and z are updated in place. delta is divided by
// without a test: the caller takes this step only with a passing estimate
// or as the last step. A step that completes the system updates x alone.
#include <cmath>

#include "dgetbl.h"
#include "util.h"

namespace velkard {

void dgetus(const double* r, const double* c, Backward& x, double thr,
            GeLayout& ws, GeState& st, double& ytop, double& ztop,
            StepDots& next)
{
    const Index n = ws.n;
    const Index k = st.k;
    const bool more = k + 1 < n;
    Backward y = ws.y();
    Backward z = ws.z();

    const double mu = ws.ex(1) / st.delta;
    if (more) {
        ws.cy(1) = ws.gy(1) / st.delta;
        ws.cz(1) = ws.gz(1) / st.delta;
        const double dnext = st.delta - ws.gy(1) * ws.cz(1);
        if (keep_old(k, n, dnext, ytop, ztop, ws.cy(1), ws.cz(1), thr)) {
            advance_ge(k, mu, ws.cy(1), ws.cz(1), x.from(k), y.from(k),
                       z.from(k), ws.yold().from(k), ws.zold().from(k), r, c,
                       ytop, ztop, next);
            ws.flip();
        } else {
            advance_ge(k, mu, ws.cy(1), ws.cz(1), x.from(k), y.from(k),
                       z.from(k), y.from(k), z.from(k), r, c, ytop, ztop,
                       next);
        }
    } else {
        advance_x(k, mu, x.from(k), y.from(k));
    }

    st.k = k + 1;
    at(x, k + 1) = mu;
    if (more) {
        ws.v(k + 1, 1) = ws.cy(1);
        ws.w(k + 1, 1) = ws.cz(1);
        ytop = amax_join(ytop, ws.cy(1));
        ztop = amax_join(ztop, ws.cz(1));
        st.dprev = st.delta;
        st.delta = st.delta - ws.gy(1) * ws.cz(1);
    }
    st.s = 1;
}

} // namespace velkard
