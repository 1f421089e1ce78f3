// dtplz: write a k-by-k Toeplitz matrix into dense column-major storage.
//
//   k      in      order of the block; k <= 0 writes nothing
//   r      in      first row, at least k reals; r(1) is the diagonal
//   c      in      first column, at least k reals; c(1) is never read
//   T      out     k*k reals, column-major with leading dimension k:
//                  T(i, j) = r(j - i + 1) for j >= i, c(i - j + 1) for i > j
//
// Every entry is written. The symmetric solver passes its defining vector as
// both r and c.
#include "util.h"

using namespace velkard;

extern "C" void dtplz(const Index* k, const double* r, const double* c,
                      double* T)
{
    const Index kk = *k;
    for (Index i = 1; i <= kk; ++i) {
        at(T, kk, i, i) = at(r, 1);
        for (Index j = i + 1; j <= kk; ++j) {
            at(T, kk, i, j) = at(r, j - i + 1);
            at(T, kk, j, i) = at(c, j - i + 1);
        }
    }
}
