// dsytus: the 1-by-1 step of the symmetric block look-ahead, from k
// unknowns to k + 1.
//
//   t      in      first column of T, n reals
//   x      in/out  x(1..k) on entry, x(1..k+1) on exit, stored backwards
//   thr    in      the threshold of the next step's test
//   ws     in/out  workspace with ex(1), and gy(1) when k + 1 < n; cy(1) is
//                  written, and y (V(., 1)) and V(., P+1) when k + 1 < n
//   st     in/out  k, s, delta and dprev are advanced
//   ytop   in/out  amax (advance.h) of y(1..k) on entry, of the new
//                  y(1..k+1) on exit when k + 1 < n
//   next   out     the dot products of the next step when k + 1 < n, held
//                  in a one-pass build (advance.h)
//
// x is corrected along y reversed and y along itself reversed, in the one
// pass of advance_sy. Unless the next step, with the bound on the new y,
// surely passes its test (and so searches no candidates), the pass writes
// the new y over y before the latest step and the flip leaves the old one
// in column P + 1 for that search; otherwise y is updated in place. delta
// is divided by without a test: the caller takes this step only with a
// passing estimate or as the last step. A step that completes the system
// updates x alone.
#include <cmath>

#include "dsytbl.h"
#include "util.h"

namespace velkard {

void dsytus(const double* t, Backward& x, double thr, SyLayout& ws,
            SyState& st, double& ytop, StepDots& next)
{
    const Index n = ws.n;
    const Index k = st.k;
    const bool more = k + 1 < n;
    Backward y = ws.y();

    const double mu = ws.ex(1) / st.delta;
    double cy1 = 0.0;
    if (more) {
        cy1 = ws.gy(1) / st.delta;
        ws.cy(1) = cy1;
        const double dnext = st.delta - ws.gy(1) * cy1;
        if (keep_old(k, n, dnext, ytop, cy1, thr)) {
            ytop = advance_sy(k, mu, cy1, x.from(k), y.from(k),
                              ws.yold().from(k), t, next);
            ws.flip();
        } else {
            ytop = advance_sy(k, mu, cy1, x.from(k), y.from(k), y.from(k), t,
                              next);
        }
    } else {
        advance_x(k, mu, x.from(k), y.from(k));
    }

    st.k = k + 1;
    at(x, k + 1) = mu;
    if (more) {
        ws.v(k + 1, 1) = cy1;
        ytop = amax_join(ytop, cy1);
        st.dprev = st.delta;
        st.delta = st.delta - ws.gy(1) * cy1;
    }
    st.s = 1;
}

} // namespace velkard
