// dgetrr: the residual b - T x of a real general Toeplitz system in doubled
// precision, with the componentwise backward error of x.
//
//   n      in      order of T
//   r      in      first row of T, n reals; r(1) is the diagonal
//   c      in      first column of T, n reals; c(1) is not read
//   b      in      right-hand side, n reals
//   x      in      approximate solution, n reals
//   work   scratch n reals
//   res    out     b - T x, n reals
//   berr   out     max over i of |res(i)| / (|T| |x| + |b|)(i), a row with
//                  0 / 0 counting as 0; 0 when n < 1
//
// T(i, j) = r(j - i + 1) for j >= i and c(i - j + 1) for i > j is never
// formed: each row is summed along r and c, in O(n^2) operations for the
// whole residual. The products are split so that their high parts are
// exact and summed without error, which gives res to about twice the
// working precision unless it cancels beyond that; the denominator is
// summed in working precision. A NaN in the data propagates into res and
// berr. Nothing is written when n < 1 but berr.
#include "doubled_residual.h"

using namespace velkard;

extern "C" void dgetrr(const Index* n, const double* r, const double* c,
                       const double* b, const double* x, double* work,
                       double* res, double* berr)
{
    const Index nn = *n;
    if (nn < 1) {
        *berr = 0.0;
        return;
    }
    doubled_residual(nn, r, c, b, x, work, res, berr);
}
