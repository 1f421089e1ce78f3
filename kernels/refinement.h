// The iterative refinement that dsytir and dgetir share: the stopping rule
// and the bookkeeping of the best iterate. Nothing declared here is
// exported.
#ifndef VELKARD_REFINEMENT_H
#define VELKARD_REFINEMENT_H

#include <cmath>
#include <limits>

#include "velkard.h"

namespace velkard {

// The stopping rule of LAPACK's refinement (dgerfs): at most
// kRefineSteps steps, and none once the backward error is at most
// kRefineEps, LAPACK's machine epsilon dlamch('E') = 2^-53.
constexpr Index kRefineSteps = 5;
constexpr double kRefineEps = 0x1p-53;

inline bool all_finite(Index n, const double* v)
{
    for (Index i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Refines x, the solution of T x = b that the first solve left, n >= 1.
//
//   rwork  scratch 3n reals: the residual, the correction, the best
//          iterate so far
//   solve(rhs, d)   solves T d = rhs with the first solve's solver and
//                   returns its info
//   residual(v, res)  forms res = b - T v and returns the backward error
//                     of v
//
// A first x that is not finite is returned as it is, with berr = Inf and
// iter = 0. Otherwise each step solves for the correction d of the latest
// residual and takes x + d as the next iterate. Refinement stops when the
// backward error of the latest iterate is at most kRefineEps or NaN, when
// a step has failed to halve it, or after kRefineSteps steps; a step whose
// correction or iterate is not finite, or whose solve fails, ends it too.
// x is left with the iterate of smallest backward error, the first
// solution included, and berr with that error; iter counts the steps
// taken, a discarded one included.
template <class Solve, class Residual>
void refine(Index n, double* rwork, double* x, Solve solve,
            Residual residual, double* berr, Index* iter)
{
    if (!all_finite(n, x)) {
        *berr = std::numeric_limits<double>::infinity();
        *iter = 0;
        return;
    }
    double* res = rwork;
    double* d = rwork + n;
    double* saved = rwork + 2 * n;

    // x is always the best iterate while the loop runs: a step goes on only
    // from an iterate that has halved the backward error of the one before.
    double be = residual(x, res);
    double last = std::numeric_limits<double>::infinity();
    Index steps = 0;
    bool saved_is_best = false;
    while (be > kRefineEps && 2.0 * be <= last && steps < kRefineSteps) {
        ++steps;
        if (solve(res, d) != 0 || !all_finite(n, d))
            break;
        for (Index i = 0; i < n; ++i) {
            saved[i] = x[i];
            x[i] = x[i] + d[i];
        }
        const double next = all_finite(n, x)
                                ? residual(x, res)
                                : std::numeric_limits<double>::quiet_NaN();
        if (!(next < be)) {
            saved_is_best = true;
            break;
        }
        last = be;
        be = next;
    }
    if (saved_is_best)
        for (Index i = 0; i < n; ++i)
            x[i] = saved[i];
    *berr = be;
    *iter = steps;
}

} // namespace velkard

#endif
