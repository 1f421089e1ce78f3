// dgefa: factorise a dense square matrix by Gaussian elimination with
// partial pivoting.
//
//   a      in/out  n-by-n matrix, column-major, leading dimension lda; on
//                  exit U on and above the diagonal and the negated
//                  multipliers of step k below the diagonal of column k
//   lda    in      leading dimension of a (lda >= n)
//   n      in      order of the matrix; n <= 0 returns at once with info = 0,
//                  writing nothing else
//   ipvt   out     n pivot rows: row k was exchanged with row ipvt(k) at
//                  step k (ipvt(k) = k: no exchange); ipvt(n) = n
//   info   out     0 when every pivot is nonzero, otherwise the largest k
//                  with u(k, k) = 0 exactly
//
// The factors satisfy A = P(1) L(1) ... P(n-1) L(n-1) U, where P(k) exchanges
// rows k and ipvt(k) and L(k) is unit lower triangular with the negated
// column k below its diagonal. Later interchanges are not applied to earlier
// multiplier columns. The pivot is the first row of largest magnitude, so on
// a tie the upper row wins. A zero pivot column is left as it is and the
// elimination goes on with the next column.
#include "blas.h"
#include "util.h"

using namespace velkard;

extern "C" void dgefa(double* a, const Index* lda, const Index* n, Index* ipvt,
                      Index* info)
{
    const Index ld = *lda;
    const Index nn = *n;
    *info = 0;
    if (nn <= 0)
        return;

    for (Index k = 1; k <= nn - 1; ++k) {
        const Index lp = idamax(nn - k + 1, &at(a, ld, k, k), 1) + k - 1;
        ipvt[k - 1] = lp;
        if (at(a, ld, lp, k) == 0.0) {
            *info = k;
            continue;
        }

        if (lp != k) {
            const double pivot = at(a, ld, lp, k);
            at(a, ld, lp, k) = at(a, ld, k, k);
            at(a, ld, k, k) = pivot;
        }

        double tk = -1.0 / at(a, ld, k, k);
        dscal(nn - k, tk, &at(a, ld, k + 1, k), 1);

        for (Index j = k + 1; j <= nn; ++j) {
            tk = at(a, ld, lp, j);
            if (lp != k) {
                at(a, ld, lp, j) = at(a, ld, k, j);
                at(a, ld, k, j) = tk;
            }
            daxpy(nn - k, tk, &at(a, ld, k + 1, k), 1, &at(a, ld, k + 1, j), 1);
        }
    }

    ipvt[nn - 1] = nn;
    if (at(a, ld, nn, nn) == 0.0)
        *info = nn;
}
