// dgesl2: solve a 2-by-2 linear system by Cramer's rule.
//
//   a11    in      entry (1, 1) of the matrix
//   a21    in      entry (2, 1); the matrix is given column by column
//   a12    in      entry (1, 2)
//   a22    in      entry (2, 2)
//   b1     in      first entry of the right-hand side
//   b2     in      second entry of the right-hand side
//   x1     out     first entry of the solution; untouched when info = 1
//   x2     out     second entry of the solution; untouched when info = 1
//   info   out     0 on success; 1 when the determinant is exactly zero
//
// No scaling and no pivoting: callers decide beforehand, from the singular
// values, whether the matrix is fit to be solved. A NaN determinant is not
// zero and is divided by. The inputs are read before anything is stored.
#include "util.h"

using namespace velkard;

extern "C" void dgesl2(const double* a11, const double* a21, const double* a12,
                       const double* a22, const double* b1, const double* b2,
                       double* x1, double* x2, Index* info)
{
    const double p11 = *a11;
    const double p21 = *a21;
    const double p12 = *a12;
    const double p22 = *a22;
    const double q1 = *b1;
    const double q2 = *b2;

    const double det = p11 * p22 - p12 * p21;
    if (det == 0.0) {
        *info = 1;
        return;
    }
    *info = 0;
    *x1 = (p22 * q1 - p12 * q2) / det;
    *x2 = (p11 * q2 - p21 * q1) / det;
}
