// dsysv2: both singular values of a symmetric 2-by-2 matrix.
//
//   a11    in      entry (1, 1)
//   a12    in      entries (1, 2) and (2, 1)
//   a22    in      entry (2, 2)
//   smax   out     the larger singular value
//   smin   out     the smaller singular value
//
// A diagonal matrix and one with equal diagonal entries have closed forms;
// otherwise one Jacobi rotation diagonalises the matrix and the singular
// values are the magnitudes of the rotated diagonal. tau, the smaller root of
// tau^2 + 2 zeta tau - 1 = 0, is formed from zeta when |zeta| < 1 and from
// 1 / zeta otherwise, so that neither form overflows. A NaN input gives NaN
// results and no exchange.
#include <cmath>

#include "util.h"

using namespace velkard;

extern "C" void dsysv2(const double* a11, const double* a12, const double* a22,
                       double* smax, double* smin)
{
    const double p11 = *a11;
    const double p12 = *a12;
    const double p22 = *a22;

    double big;
    double small;
    if (p12 == 0.0) {
        big = std::fabs(p11);
        small = std::fabs(p22);
    } else if (p11 == p22) {
        big = std::fabs(p12 + p11);
        small = std::fabs(p11 - p12);
    } else {
        double tau;
        if (std::fabs(2.0 * p12) > std::fabs(p22 - p11)) {
            const double zeta = (p22 - p11) / (2.0 * p12);
            tau = sign(1.0, zeta) / (std::fabs(zeta) + std::sqrt(zeta * zeta + 1.0));
        } else {
            const double theta = 2.0 * p12 / (p22 - p11);
            tau = theta / (std::sqrt(theta * theta + 1.0) + 1.0);
        }
        const double cs = 1.0 / std::sqrt(tau * tau + 1.0);
        const double sn = tau * cs;
        big = std::fabs(cs * (cs * p11 - sn * p12) - sn * (cs * p12 - sn * p22));
        small = std::fabs(sn * (sn * p11 + cs * p12) + cs * (sn * p12 + cs * p22));
    }

    if (small > big) {
        const double swap = big;
        big = small;
        small = swap;
    }
    *smax = big;
    *smin = small;
}
