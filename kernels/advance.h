// The storage of the recursion's vectors and the pass of a 1-by-1 step that
// every engine shares. Nothing declared here is exported.
//
// Every step reads x, y (and z) backwards: ddot(k, t(2..), 1, y, -1) is
// t(2)*y(k) + t(3)*y(k-1) + ... + t(k+1)*y(1), summed in that order. The
// engines therefore keep these vectors backwards, v(i) at end[-i], so that
// v(k), v(k-1), ..., v(1) lie at increasing addresses from end - k and the
// same sum is ddot(k, t(2..), 1, v.from(k), 1): the same pairs in the same
// order, with unit strides.
#ifndef VELKARD_ADVANCE_H
#define VELKARD_ADVANCE_H

#include <cmath>

#include "blas.h"
#include "simd.h"
#include "velkard.h"

namespace velkard {

// A vector stored backwards from end: v(i) at end[-i], i = 1, 2, ... A
// const view only reads its entries.
struct Backward {
    double* end;

    // The address of v(k), from where v(k), v(k-1), ..., v(1) follow.
    double* from(Index k) { return end - k; }
    const double* from(Index k) const { return end - k; }
};

// v(i) with 1-based i, as at(v, i) reads a vector stored forwards.
inline double& at(Backward& v, Index i) { return v.end[-i]; }
inline const double& at(const Backward& v, Index i) { return v.end[-i]; }

// The solution x of an engine, stored backwards at the end of the caller's
// n reals while the recursion runs. x(j) lives at position n+1-j; where
// that position lies beyond j, the caller's entry there is first copied by
// claim to position j of keep: n reals that the engine writes, at order k,
// only in their last k positions (the storage of a vector stored backwards,
// which fills from its end), so that position j is written only from order
// n+1-j on, when that position of x has become part of the solution.
// finish then puts x(1..k) in natural order and the caller's entries back
// at k+1..n, so that every return, a failure included, leaves x as the
// forward recursion would.
struct BackwardX : Backward {
    Index n;
    double* keep; // n reals whose positions 1..n-k are free at order k

    BackwardX(double* x, Index n_, double* keep_)
        : Backward{x + n_}, n(n_), keep(keep_)
    {
    }

    // Before x(k+1..k+l) are written.
    void claim(Index k, Index l)
    {
        for (Index j = k + 1; j <= k + l; ++j)
            if (n + 1 - j > j)
                keep[j - 1] = end[-j];
    }

    // With x(1..k) solved: natural order, and x(k+1..n) as the caller left
    // it.
    void finish(Index k);
};

// |v(idamax(k, v, 1))| from v(1) and amax, the largest |v(i)| among the
// entries of v(1..k) that are not NaN (0 when there is none): idamax starts
// at v(1) and moves only to a strictly larger magnitude, so it stays at a
// NaN v(1) and passes over any later NaN. A NaN v(1) is returned as it is
// (its sign too), as at(v, idamax(k, v, 1)) would give it.
inline double peak(double v1, double amax)
{
    return std::isnan(v1) ? v1 : amax;
}

// The largest |v[i]| over v[0..k-1], NaN entries passed over; 0 if none.
double amax(Index k, const double* v, Simd path = simd_path());

// idamax(k, v, 1) as the reference BLAS defines it, whatever BLAS the build
// links: the first i with the largest |v(i)|, starting at v(1) and moving
// only to a strictly larger magnitude, so that a NaN v(1) is kept and any
// later NaN passed over. Optimised BLAS may return the index of a NaN
// elsewhere, which would let a step pivot on a NaN estimate.
Index iamax(Index k, const double* v);

// amax extended by one more entry v.
inline double amax_join(double top, double v)
{
    const double a = std::fabs(v);
    return a > top ? a : top;
}

// A bound from above on amax of y after a pass ynew(i) := c*u(k+1-i) + y(i)
// from a y and a u of amax ymax and umax, with the new entry c appended:
// |c| umax + ymax, rounded as the pass rounds; rounding is monotone, so it
// is at least every |ynew(i)|. It holds when y, u and c are finite, and it
// is +inf where the new y may overflow, NaN for a NaN c. A look-ahead
// engine uses it to know, before the pass, that the estimate of the next
// 1-by-1 step will pass its test: that step then searches no candidates,
// and y before the pass, which only such a search reads, need not be kept.
// A finite c implies a finite y and u: c = g/delta, and g sums a product
// with each of their entries.
inline double amax_bound(double ymax, double c, double umax)
{
    const double a = std::fabs(c);
    const double top = a * umax + ymax;
    return a > top ? a : top;
}

// The pass of a symmetric 1-by-1 step from order k, on x, y and ynew stored
// backwards (xk = x.from(k), and so on):
//   x(i) := mu*y(k+1-i) + x(i)
//   ynew(i) := gamma*y(k+1-i) + y(i)
// for i = 1..k, all from the old x and y. ynew is y itself, updated in
// place, or another vector, which leaves y as it was. Positions i and k+1-i
// read each other, so the pass takes them in pairs and writes both ends of
// a pair from the old values: one pass, no staging, every entry the product
// and the sum written above, the same bits on every path. Returns amax of
// ynew(1..k).
double advance_sy(Index k, double mu, double gamma, double* xk,
                  const double* yk, double* ynewk, Simd path = simd_path());

// advance_sy, and in the same pass the dot products of the 1-by-1 step
// from k + 1, with x(k+1) = mu and y(k+1) = gamma appended:
//   dx := t(2) mu + sum over i = 1..k of t(k+3-i) xnew(i)
//   dy := t(2) gamma + sum over i = 1..k of t(k+3-i) ynew(i)
// which are ddot(k + 1, t(2..), 1, v.from(k + 1), 1) for v = x and y, summed
// in another order than the BLAS's (the same on every path). t holds
// t(1..k+2).
double advance_sy_dots(Index k, double mu, double gamma, double* xk,
                       const double* yk, double* ynewk, const double* t,
                       double& dx, double& dy, Simd path = simd_path());

// The pass of a general 1-by-1 step from order k, on vectors backwards:
//   x(i) := mu*y(k+1-i) + x(i)
//   ynew(i) := cy*z(k+1-i) + y(i),  znew(i) := cz*y(k+1-i) + z(i)
// for i = 1..k, all from the old x, y and z, pair by pair as advance_sy;
// ynew is y or another vector, znew likewise z. ymax and zmax receive amax
// of ynew(1..k) and znew(1..k).
void advance_ge(Index k, double mu, double cy, double cz, double* xk,
                const double* yk, const double* zk, double* ynewk,
                double* znewk, double& ymax, double& zmax,
                Simd path = simd_path());

// advance_ge, and the dot products of the step from k + 1, with x(k+1) =
// mu, y(k+1) = cy and z(k+1) = cz appended, as advance_sy_dots forms them:
// dx and dz with c(2..k+2) (x and z), dy with r(2..k+2) (y).
void advance_ge_dots(Index k, double mu, double cy, double cz, double* xk,
                     const double* yk, const double* zk, double* ynewk,
                     double* znewk, const double* r, const double* c,
                     double& ymax, double& zmax, double& dx, double& dy,
                     double& dz, Simd path = simd_path());

// The last step's pass, x alone: x(i) := mu*y(k+1-i) + x(i), i = 1..k.
void advance_x(Index k, double mu, double* xk, const double* yk,
               Simd path = simd_path());

// Whether the passes of the 1-by-1 steps form the dot products of the next
// step (VELKARD_ONE_PASS, which the build defines with an optimised BLAS).
// Without it every dot product of a step comes from the BLAS, as the model
// of the solvers (tests/verify) restates them with the reference BLAS.
#if defined(VELKARD_ONE_PASS)
constexpr bool kOnePass = true;
#else
constexpr bool kOnePass = false;
#endif

// The dot products of the 1-by-1 candidate from order k, ddot(k, a(2..), 1,
// v.from(k), 1) for v = x, y (and z), each with its vector a of T's data:
// held when the pass of the step before formed them, from the BLAS
// otherwise. An engine reads them once per step and then clears held, so
// that only a pass of a 1-by-1 step (the overloads below) sets it.
struct StepDots {
    bool held = false;
    double x = 0.0, y = 0.0, z = 0.0;

    static double blas(Index k, const double* a, const Backward& v)
    {
        return ddot(k, a + 1, 1, v.from(k), 1);
    }
    double x_dot(Index k, const double* a, const Backward& v) const
    {
        return held ? x : blas(k, a, v);
    }
    double y_dot(Index k, const double* a, const Backward& v) const
    {
        return held ? y : blas(k, a, v);
    }
    double z_dot(Index k, const double* a, const Backward& v) const
    {
        return held ? z : blas(k, a, v);
    }
};

// The pass of a symmetric 1-by-1 step that is followed by another step:
// advance_sy, forming next's dot products in a one-pass build.
inline double advance_sy(Index k, double mu, double gamma, double* xk,
                         const double* yk, double* ynewk, const double* t,
                         StepDots& next)
{
    next.held = kOnePass;
    if (kOnePass)
        return advance_sy_dots(k, mu, gamma, xk, yk, ynewk, t, next.x,
                               next.y);
    return advance_sy(k, mu, gamma, xk, yk, ynewk);
}

// The same for the general pass.
inline void advance_ge(Index k, double mu, double cy, double cz, double* xk,
                       const double* yk, const double* zk, double* ynewk,
                       double* znewk, const double* r, const double* c,
                       double& ymax, double& zmax, StepDots& next)
{
    next.held = kOnePass;
    if (kOnePass)
        advance_ge_dots(k, mu, cy, cz, xk, yk, zk, ynewk, znewk, r, c, ymax,
                        zmax, next.x, next.y, next.z);
    else
        advance_ge(k, mu, cy, cz, xk, yk, zk, ynewk, znewk, ymax, zmax);
}

} // namespace velkard

#endif
