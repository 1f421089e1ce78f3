// The driver of the checked solves, for dsytsc and dgetsc: scale, solve
// with the look-ahead, check, refine, fall back, scale back.
#ifndef VELKARD_CHECKED_SOLVE_H
#define VELKARD_CHECKED_SOLVE_H

#include <cmath>
#include <cstring>

#include "checked.h"
#include "refinement.h"

namespace velkard {

// x := 2^e v, exactly unless an entry leaves the normal range; returns
// whether every entry came out exact.
inline bool scale_by(Index n, int e, const double* v, double* x)
{
    bool exact = true;
    for (Index i = 0; i < n; ++i) {
        const double vi = v[i];
        x[i] = std::ldexp(vi, e);
        exact = exact && (std::ldexp(x[i], -e) == vi || std::isnan(vi));
    }
    return exact;
}

// Solves T x = b for the T with first row r and first column c (c = r for
// a symmetric T, whose c is then not scaled apart), n >= 1.
//
//   first(r, c, b, x)    the look-ahead solve of the data as given to it,
//                        which writes x, cond1, cond2 and nlook and returns
//                        info
//   again(r, c, rhs, d)  the same solver for a correction; returns its info
//   cwork                26n + 16 reals: the scaled r, c and b (3n), the
//                        residual, the correction, the fallback's iterate
//                        (3n), the product's tables
//
// On info 1 x is not written; on info 2 it is the look-ahead's, scaled back,
// and eta and path are not written.
template <class First, class Again>
void checked_solve(Index n, const double* r, const double* c, const double* b,
                   bool symmetric, First first, Again again, double* cwork,
                   double* x, double* eta, Index* path, Index* info,
                   const Allocator& alloc)
{
    double* rs = cwork;
    double* cs = cwork + n;
    double* bs = cwork + 2 * n;
    double* res = cwork + 3 * n;
    double* d = cwork + 4 * n;
    double* f = cwork + 5 * n;
    double* prod = cwork + 6 * n;

    // T and b at a scale where the block steps neither overflow nor
    // underflow; x then comes back by 2^(et - eb).
    const int et = scale_exponent(n, r, symmetric ? nullptr : c);
    const int eb = scale_exponent(n, b, nullptr);
    const double* tr = r;
    const double* tc = c;
    const double* tb = b;
    if (et != 0) {
        scale_by(n, et, r, rs);
        tr = rs;
        tc = rs;
        if (!symmetric) {
            scale_by(n, et, c, cs);
            tc = cs;
        }
    }
    if (eb != 0) {
        scale_by(n, eb, b, bs);
        tb = bs;
    }
    const int back = et - eb;

    *info = first(tr, tc, tb, x);
    if (*info != 0) {
        if (*info == 2 && back != 0)
            scale_by(n, back, x, x);
        return;
    }

    product_prepare(n, tr, tc, prod);
    const auto residual = [&](const double* v, double* out) {
        return product_residual(n, tr, tc, tb, v, prod, out);
    };
    const auto correct = [&](const double* rhs, double* dd) {
        return again(tr, tc, rhs, dd);
    };

    Index p = 0;
    double be = residual(x, res);
    if (be > kCheckThreshold) {
        p = 1;
        be = refine_checked(n, correct, residual, x, res, d, be, kCheckThreshold);
    }

    // The fallback, unless the data hold a NaN or an infinity, which no
    // method can solve for.
    const bool finite = all_finite(n, tr) && all_finite(n - 1, tc + 1)
                        && all_finite(n, tb);
    if (!(be <= kCheckThreshold) && finite) {
        Fallback fb;
        if (fallback_factor(n, tr, tc, alloc, &fb) != 0) {
            *info = 3;
        } else {
            const auto fsolve = [&](const double* rhs, double* dd) {
                fallback_solve(fb, rhs, dd);
                return Index(0);
            };
            // Its x is refined while each step gains, not only down to the
            // threshold: the fallback runs only where accuracy is in doubt,
            // and a step costs little beside the factorisation.
            fallback_solve(fb, tb, f);
            double bf = residual(f, res);
            bf = refine_checked(n, fsolve, residual, f, res, d, bf, 0.0);
            if (bf < be || (std::isnan(be) && !std::isnan(bf))) {
                std::memcpy(x, f, static_cast<std::size_t>(n) * sizeof(double));
                be = bf;
                p = 2;
            }
            fallback_release(alloc, &fb);
        }
    }
    if (!(be <= kCheckThreshold))
        p = 3;

    // An x that overflows or underflows on its way back is not the x whose
    // backward error was formed. Its own is that of 2^-back x, exact, for the
    // scaled data, where the residual does not underflow as it would for the
    // data as given.
    if (back != 0 && !scale_by(n, back, x, x)) {
        scale_by(n, -back, x, d);
        be = residual(d, res);
        if (!(be <= kCheckThreshold))
            p = 3;
    }
    *eta = be;
    *path = p;
}

} // namespace velkard

#endif
