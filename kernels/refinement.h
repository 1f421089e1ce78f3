// The iterative refinement that dsytir and dgetir share: the stopping rule
// and the bookkeeping of the best iterate. Nothing declared here is
// exported.
#ifndef VELKARD_REFINEMENT_H
#define VELKARD_REFINEMENT_H

#include <cmath>
#include <limits>

#include "fallback.h"
#include "velkard.h"

namespace velkard {

// The stopping rule of LAPACK's refinement (dgerfs): at most
// kRefineSteps steps, and none once the backward error is at most
// kRefineEps, LAPACK's machine epsilon dlamch('E') = 2^-53.
constexpr Index kRefineSteps = 5;
constexpr double kRefineEps = 0x1p-53;

// A refined x whose backward error is at most 4 eps (8 unit roundoffs)
// solves a system within a few roundings of each entry of T and b. Above it,
// refinement has stalled: the correction solves are wrong, not inaccurate.
constexpr double kRefineStalled = 0x1p-50;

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
//   residual  the residuals (RefinementResidual's first and next): first(v,
//             res) forms res = b - T v and returns the backward error of v;
//             next(before, v, res) does the same from res, the residual of
//             before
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
            Residual& residual, double* berr, Index* iter)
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
    double be = residual.first(x, res);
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
                                ? residual.next(saved, x, res)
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

// The refinement of dsytir and dgetir after a checked solve that ended on
// path (0 .. 3), for the n-by-n T with first row r and first column c. A
// checked solution of path 0 or 1 is refined with solve, the look-ahead;
// one from the fallback (path 2 or 3), or one whose refinement stalls above
// kRefineStalled, with the fallback's factors, obtained here from alloc,
// starting from the best iterate so far. iter counts the steps of both.
// When the data are not finite the fallback is not tried; when its storage
// cannot be obtained, info is set to 3 and x is the best iterate before.
template <class Solve, class Residual>
void refine_checked_solution(Index n, const double* r, const double* c,
                             const double* b, Index path, double* rwork,
                             double* x, Solve solve, Residual& residual,
                             const Allocator& alloc, double* berr,
                             Index* iter, Index* info)
{
    *iter = 0;
    if (path <= 1) {
        refine(n, rwork, x, solve, residual, berr, iter);
        if (*berr <= kRefineStalled)
            return;
    }
    if (!all_finite(n, r) || !all_finite(n - 1, c + 1) || !all_finite(n, b)) {
        if (path > 1)
            refine(n, rwork, x, solve, residual, berr, iter);
        return;
    }
    Fallback fb;
    if (fallback_factor(n, r, c, alloc, &fb) != 0) {
        *info = 3;
        if (path > 1)
            *berr = all_finite(n, x)
                        ? residual.first(x, rwork)
                        : std::numeric_limits<double>::infinity();
        return;
    }
    const auto fsolve = [&](const double* rhs, double* d) {
        fallback_solve(fb, rhs, d);
        return Index(0);
    };
    Index steps = 0;
    refine(n, rwork, x, fsolve, residual, berr, &steps);
    fallback_release(alloc, &fb);
    *iter += steps;
}

} // namespace velkard

#endif
