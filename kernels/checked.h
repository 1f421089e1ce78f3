// The checked solves dsytsc and dgetsc: the look-ahead's solution, its
// backward error, refinement and the stable fallback, written once for the
// symmetric and the general solver. Nothing declared here is exported.
#ifndef VELKARD_CHECKED_H
#define VELKARD_CHECKED_H

#include <cmath>
#include <cstring>

#include "fallback.h"
#include "tproduct.h"
#include "velkard.h"

namespace velkard {

// A solution passes the check when its normwise backward error is at most
// 256 eps. Dense LU's errors stay below 16 eps on the accuracy families;
// the look-ahead's wrong answers (forward error above 1e3 cond(T) eps) start
// near 1500 eps. Between the two, 256 eps leaves a margin of 16 below and 6
// above.
constexpr double kCheckThreshold = 0x1p-44;

// Refinement takes at most kCheckSteps steps, each of which must lower the
// backward error kCheckGain times for the next one to be taken: a
// correction that gains less comes from a solve that is wrong, not merely
// inaccurate, and the fallback serves better than more of them.
constexpr Index kCheckSteps = 5;
constexpr double kCheckGain = 10.0;

// The largest |entry| of the defining vectors and of b is brought into
// [1, 2) by a power of two when it lies outside [2^-kScaleRange,
// 2^kScaleRange], where the squares and the inverses that the block steps
// form cannot overflow or underflow.
constexpr int kScaleRange = 256;

// The exponent e such that 2^e max |v(i)| (i = 1 .. n, and of w too when it
// is not null) lies in [1, 2), when that maximum lies outside the range
// above; 0 inside it, and when the maximum is 0 or not finite.
int scale_exponent(Index n, const double* v, const double* w);

// dsytsc and dgetsc with the fallback's storage from alloc.
void sytsc(const Index* n, const double* t, const double* b,
           const Index* pmax, double* work, double* vwork, double* cwork,
           double* x, double* cond1, double* cond2, Index* nlook, double* eta,
           Index* path, Index* info, const Allocator& alloc);

void getsc(const Index* n, const double* r, const double* c, const double* b,
           const Index* pmax, double* work, double* vwork, double* wwork,
           double* cwork, double* x, double* cond1, double* cond2,
           Index* nlook, double* eta, Index* path, Index* info,
           const Allocator& alloc);

// dsytir and dgetir with the fallback's storage from alloc.
void sytir(const Index* n, const double* t, const double* b,
           const Index* pmax, double* work, double* vwork, double* rwork,
           double* cwork, double* x, double* cond1, double* cond2,
           Index* nlook, double* berr, Index* iter, Index* info,
           const Allocator& alloc);

void getir(const Index* n, const double* r, const double* c, const double* b,
           const Index* pmax, double* work, double* vwork, double* wwork,
           double* rwork, double* cwork, double* x, double* cond1,
           double* cond2, Index* nlook, double* berr, Index* iter,
           Index* info, const Allocator& alloc);

// Refines x, whose backward error is be and whose residual is in res:
// each step solves T d = res with solve (which returns nonzero on failure),
// forms x + d in d and its residual in res, and takes it when its backward
// error is smaller. Steps go on while the error is above target, each
// taken step lowered it at least kCheckGain times, and fewer than
// kCheckSteps were made; a NaN error is not refined. Returns the backward
// error of x; res is the residual of the last iterate formed, which is x's
// unless that iterate was not taken.
template <class Solve, class Residual>
double refine_checked(Index n, Solve solve, Residual residual, double* x,
                      double* res, double* d, double be, double target)
{
    for (Index step = 0; step < kCheckSteps && be > target; ++step) {
        if (solve(res, d) != 0)
            break;
        for (Index i = 0; i < n; ++i)
            d[i] = x[i] + d[i];
        const double next = residual(d, res);
        if (!(next < be))
            break;
        std::memcpy(x, d, static_cast<std::size_t>(n) * sizeof(double));
        const bool gained = next <= be / kCheckGain;
        be = next;
        if (!gained)
            break;
    }
    return be;
}

} // namespace velkard

#endif
