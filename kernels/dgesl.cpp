// dgesl: solve A x = b or A^T x = b with the factors that dgefa left.
//
//   a      in      the factors of dgefa, n-by-n, column-major, leading
//                  dimension lda; not changed
//   lda    in      leading dimension of a (lda >= n)
//   n      in      order of the matrix; n <= 0 returns at once, writing
//                  nothing
//   ipvt   in      the n pivot rows of dgefa; not changed
//   b      in/out  n reals: on entry the right-hand side, on exit the
//                  solution
//   job    in      0 solves A x = b; any other value solves A^T x = b
//
// A x = b applies the interchanges and multipliers of each step in turn,
// then solves with U from the last row up. A^T x = b solves with U^T from
// the first row down, then applies the multipliers and the interchanges in
// reverse order. Nothing is checked: a zero diagonal entry of U yields
// infinities or NaNs in b.
#include "blas.h"
#include "util.h"

using namespace velkard;

extern "C" void dgesl(const double* a, const Index* lda, const Index* n,
                      const Index* ipvt, double* b, const Index* job)
{
    const Index ld = *lda;
    const Index nn = *n;
    if (nn <= 0)
        return;

    // Address of a(i, j), the start of a column segment for the BLAS.
    const auto col = [&](Index i, Index j) { return a + (i - 1) + (j - 1) * ld; };

    if (*job == 0) {
        for (Index k = 1; k <= nn - 1; ++k) {
            const Index lp = ipvt[k - 1];
            const double tk = at(b, lp);
            if (lp != k) {
                at(b, lp) = at(b, k);
                at(b, k) = tk;
            }
            daxpy(nn - k, tk, col(k + 1, k), 1, &at(b, k + 1), 1);
        }
        for (Index k = nn; k >= 1; --k) {
            at(b, k) = at(b, k) / at(a, ld, k, k);
            const double tk = -at(b, k);
            daxpy(k - 1, tk, col(1, k), 1, &at(b, 1), 1);
        }
        return;
    }

    for (Index k = 1; k <= nn; ++k) {
        const double tk = ddot(k - 1, col(1, k), 1, &at(b, 1), 1);
        at(b, k) = (at(b, k) - tk) / at(a, ld, k, k);
    }
    for (Index k = nn - 1; k >= 1; --k) {
        at(b, k) = ddot(nn - k, col(k + 1, k), 1, &at(b, k + 1), 1) + at(b, k);
        const Index lp = ipvt[k - 1];
        if (lp != k) {
            const double tk = at(b, lp);
            at(b, lp) = at(b, k);
            at(b, k) = tk;
        }
    }
}
