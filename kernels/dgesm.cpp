// dgesm: factorise a dense square block with dgefa and estimate its smallest
// singular value in the 1-norm sense, 1 / ||A^-1||_1.
//
//   a      in/out  n-by-n block, column-major, leading dimension lda; on
//                  exit the factors of dgefa
//   lda    in      leading dimension of a (lda >= n)
//   n      in      order of the block (n >= 1)
//   ipvt   out     n pivot rows of dgefa
//   smin   out     the estimate; 0 for an exactly singular block whose zero
//                  pivot is met by a nonzero entry in the solve with U
//   zwork  scratch n reals, not read on entry; on exit ynorm A^-1 yv, as the
//                  solve with U left it, without a final normalisation
//
// Four triangular solves: U^T and L^T with a right-hand side of entries
// +-ek whose signs are chosen for growth, giving yv with ||yv||_1 = 1; then
// L and U, giving A^-1 yv up to the product ynorm of the scalings applied
// since yv was fixed. smin = ynorm / ||zwork||_1 = 1 / ||A^-1 yv||_1, which
// is never below 1 / ||A^-1||_1. Whenever an entry would outgrow its bound,
// the whole vector is scaled by min(ratio to that bound, 0.001), so that each
// rescaling shrinks it at least a thousandfold and leaves wide headroom.
// An exactly zero pivot takes the entry 1 in place of a division; a zero
// pivot met by a nonzero entry in the solve with U makes the factor, and so
// ynorm and smin, exactly 0. The status of dgefa is not reported.
#include <algorithm>
#include <cmath>

#include "blas.h"
#include "util.h"

using namespace velkard;

namespace {

// Largest factor by which a rescaling may scale the vector.
constexpr double kRescaleCap = 0.001;

// min(ratio, kRescaleCap); a NaN ratio is returned as it is.
inline double capped(double ratio) { return std::min(ratio, kRescaleCap); }

} // namespace

extern "C" void dgesm(double* a, const Index* lda, const Index* n, Index* ipvt,
                      double* smin, double* zwork)
{
    const Index ld = *lda;
    const Index nn = *n;

    Index info = 0;
    dgefa(a, lda, n, ipvt, &info);

    // u(i, j): an entry of U on or above the diagonal, after the factorisation.
    const auto u = [&](Index i, Index j) { return at(a, ld, i, j); };
    const auto scale = [&](double f) { dscal(nn, f, zwork, 1); };
    const auto norm1 = [&]() { return dasum(nn, zwork, 1); };

    // Stage 1: solve U^T w = e, with e(k) = +-ek chosen for growth.
    double ek = 1.0;
    for (Index i = 1; i <= nn; ++i)
        at(zwork, i) = 0.0;
    for (Index k = 1; k <= nn; ++k) {
        if (at(zwork, k) != 0.0)
            ek = sign(ek, -at(zwork, k));
        if (std::fabs(ek - at(zwork, k)) > std::fabs(u(k, k))) {
            const double f =
                capped(std::fabs(u(k, k)) / std::fabs(ek - at(zwork, k)));
            scale(f);
            ek = f * ek;
        }
        double wk = ek - at(zwork, k);
        double wkm = -ek - at(zwork, k);
        double swk = std::fabs(wk);
        double swkm = std::fabs(wkm);
        if (u(k, k) == 0.0) {
            wk = 1.0;
            wkm = 1.0;
        } else {
            wk = wk / u(k, k);
            wkm = wkm / u(k, k);
        }
        if (k < nn) {
            for (Index j = k + 1; j <= nn; ++j) {
                swkm = swkm + std::fabs(at(zwork, j) + wkm * u(k, j));
                at(zwork, j) = at(zwork, j) + wk * u(k, j);
                swk = swk + std::fabs(at(zwork, j));
            }
            if (swk < swkm) {
                for (Index j = k + 1; j <= nn; ++j)
                    at(zwork, j) = at(zwork, j) + (wkm - wk) * u(k, j);
                wk = wkm;
            }
        }
        at(zwork, k) = wk;
    }
    scale(1.0 / norm1());

    // Stage 2: solve L^T yv = w with the interchanges, then normalise yv.
    for (Index k = nn; k >= 1; --k) {
        if (k < nn)
            at(zwork, k) = ddot(nn - k, &at(a, ld, k + 1, k), 1,
                                &at(zwork, k + 1), 1)
                           + at(zwork, k);
        if (std::fabs(at(zwork, k)) > 1.0)
            scale(capped(1.0 / std::fabs(at(zwork, k))));
        const Index lp = ipvt[k - 1];
        const double tk = at(zwork, lp);
        at(zwork, lp) = at(zwork, k);
        at(zwork, k) = tk;
    }
    scale(1.0 / norm1());

    // Stage 3: solve L v = yv with the interchanges; ynorm counts the
    // scalings from here on.
    double ynorm = 1.0;
    for (Index k = 1; k <= nn; ++k) {
        const Index lp = ipvt[k - 1];
        const double tk = at(zwork, lp);
        at(zwork, lp) = at(zwork, k);
        at(zwork, k) = tk;
        if (k < nn)
            daxpy(nn - k, tk, &at(a, ld, k + 1, k), 1, &at(zwork, k + 1), 1);
        if (std::fabs(at(zwork, k)) > 1.0) {
            const double f = capped(1.0 / std::fabs(at(zwork, k)));
            scale(f);
            ynorm = ynorm * f;
        }
    }
    double f = 1.0 / norm1();
    scale(f);
    ynorm = ynorm * f;

    // Stage 4: solve U z = v.
    for (Index k = nn; k >= 1; --k) {
        if (std::fabs(at(zwork, k)) > std::fabs(u(k, k))) {
            f = capped(std::fabs(u(k, k)) / std::fabs(at(zwork, k)));
            scale(f);
            ynorm = ynorm * f;
        }
        if (u(k, k) != 0.0)
            at(zwork, k) = at(zwork, k) / u(k, k);
        else
            at(zwork, k) = 1.0;
        const double tk = -at(zwork, k);
        daxpy(k - 1, tk, &at(a, ld, 1, k), 1, &at(zwork, 1), 1);
    }
    *smin = (1.0 / norm1()) * ynorm;
}
