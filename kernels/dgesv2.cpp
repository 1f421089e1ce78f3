// dgesv2: both singular values of a general 2-by-2 matrix.
//
//   a11    in      entry (1, 1)
//   a12    in      entry (1, 2); the matrix is given row by row
//   a21    in      entry (2, 1)
//   a22    in      entry (2, 2)
//   smax   out     the larger singular value
//   smin   out     the smaller singular value
//
// A symmetric matrix goes to dsysv2. Otherwise a rotation from the left
// makes the matrix symmetric, a Jacobi rotation on both sides diagonalises
// it, and the two left rotations are combined before they are applied, so
// that the singular values are the magnitudes of the resulting diagonal. The
// matrix and its transpose have the same singular values, so either
// orientation may be passed. A NaN input gives NaN results and no exchange.
#include <cmath>

#include "util.h"

using namespace velkard;

extern "C" void dgesv2(const double* a11, const double* a12, const double* a21,
                       const double* a22, double* smax, double* smin)
{
    const double p11 = *a11;
    const double p12 = *a12;
    const double p21 = *a21;
    const double p22 = *a22;

    if (p12 == p21) {
        dsysv2(a11, a12, a22, smax, smin);
        return;
    }

    // Left rotation with rows (cl, -sl) and (sl, cl) that symmetrises.
    const double tr = p11 + p22;
    const double sk = p12 - p21;
    double cl;
    double sl;
    if (std::fabs(sk) > std::fabs(tr)) {
        const double rho = tr / sk;
        sl = 1.0 / std::sqrt(rho * rho + 1.0);
        cl = rho * sl;
    } else {
        const double rho = sk / tr;
        cl = 1.0 / std::sqrt(rho * rho + 1.0);
        sl = rho * cl;
    }

    // Jacobi rotation of the symmetrised matrix: off = 2 B(1, 2),
    // dif = B(2, 2) - B(1, 1).
    const double off = 2.0 * (cl * p12 - sl * p22);
    const double dif = sl * (p12 + p21) + (p22 - p11) * cl;
    double cj;
    double sj;
    if (off == 0.0) {
        cj = 1.0;
        sj = 0.0;
    } else {
        double tau;
        if (std::fabs(off) > std::fabs(dif)) {
            const double zeta = dif / off;
            tau = sign(1.0, zeta) / (std::fabs(zeta) + std::sqrt(zeta * zeta + 1.0));
        } else {
            const double theta = off / dif;
            tau = theta / (std::sqrt(theta * theta + 1.0) + 1.0);
        }
        cj = 1.0 / std::sqrt(tau * tau + 1.0);
        sj = tau * cj;
    }

    // Combined left rotation, then the diagonal of the doubly rotated matrix.
    const double cc = cl * cj - sl * sj;
    const double ss = cl * sj + sl * cj;
    double big = std::fabs(cc * (cj * p11 - sj * p12) - ss * (cj * p21 - sj * p22));
    double small = std::fabs(ss * (sj * p11 + cj * p12) + cc * (sj * p21 + cj * p22));

    if (small > big) {
        const double swap = big;
        big = small;
        small = swap;
    }
    *smax = big;
    *smin = small;
}
