// dsytrr: the residual b - T x of a real symmetric Toeplitz system in
// doubled precision, with the componentwise backward error of x.
//
//   n      in      order of T
//   t      in      first column (= first row) of T, n reals
//   b      in      right-hand side, n reals
//   x      in      approximate solution, n reals
//   work   scratch n reals
//   res    out     b - T x, n reals
//   berr   out     max over i of |res(i)| / (|T| |x| + |b|)(i), a row with
//                  0 / 0 counting as 0; 0 when n < 1
//
// T(i, j) = t(|i - j| + 1) is never formed: each row is summed along t, in
// O(n^2) operations for the whole residual. The products are split so that
// their high parts are exact and summed without error, which gives res to
// about twice the working precision unless it cancels beyond that; the
// denominator is summed in working precision. A NaN in the data propagates
// into res and berr. Nothing is written when n < 1 but berr.
#include "doubled_residual.h"

using namespace velkard;

extern "C" void dsytrr(const Index* n, const double* t, const double* b,
                       const double* x, double* work, double* res,
                       double* berr)
{
    const Index nn = *n;
    if (nn < 1) {
        *berr = 0.0;
        return;
    }
    doubled_residual(nn, t, t, b, x, work, res, berr);
}
