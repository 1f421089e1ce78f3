// The core's test helpers: exactly sized inputs and workspaces, dense
// Toeplitz matrices, a LAPACK LU oracle, norms and condition numbers, with
// the tolerances the test files share; the comparisons, the product and the
// residual that the MEX and fuzz suites share too are in common/compare.h.
#ifndef VELKARD_TESTUTIL_H
#define VELKARD_TESTUTIL_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "../kernels/fallback.h"
#include "../kernels/simd.h"
#include "compare.h"
#include "velkard.h"

namespace vt {

// Fills outputs before a call, so that a test can see what stayed unwritten.
constexpr double kSentinel = -7.25e300;

// Moderately conditioned: cond(T), and the solver's own estimate cond1, below
// this bound. Under it the look-ahead tests hold a solution to a residual of
// 1e-12 relative (and a forward error of cond(T) times that against dense
// LU), and from under it the random and banded families draw their systems.
// A look-ahead Levinson recursion is only weakly stable: its residual grows
// with the auxiliary vectors, which cond1 reflects, more than with cond(T);
// on the systems of these tests (n <= 482, steps up to pmax = 200) the
// observed residuals stay below 1e-13 up to this bound. 1e6 rather than
// 1e4: the block look-ahead families accept about 140 systems with cond(T)
// between 1e4 and 1e6 (up to 9.8e5), the nearly singular paths that the
// look-ahead exists for.
constexpr double kModerate = 1e6;

// The relative residual (residual()) that a look-ahead solution of a system
// with cond(T) and cond1 below kModerate is held to, 1e-12: the observed
// residuals stay below 1e-13 there (above), and the well-conditioned
// systems of the classical tests (cond(T) < 100, n <= 300) leave about n eps
// for a backward-stable answer. The forward error against dense LU is
// allowed cond(T) times as much.
constexpr double kResidualTol = 1e-12;

// Workspaces of exactly the sizes the solvers are given (velkard_lwork and
// velkard_lvwork, at least one real), so that any access outside them is
// caught under AddressSanitizer.
struct Workspace {
    Workspace(Index n, Index pmax);
    Vec work, vwork, wwork;
};

// The outputs of one call of dsytep or dgetep, and the workspaces it was
// given, as they were left.
struct Solved {
    Vec x, sigma;
    double cond1 = kSentinel, cond2 = kSentinel;
    Index nlook = -99, info = -99;
    Vec work, vwork, wwork;
};

// dsytep and dgetep called as the gateway calls them: inputs of exactly n
// entries, x of n, sigma of n when job != 0 and of one otherwise, work of
// lwork reals (velkard_lwork(pmax) when lwork < 0), vwork (and wwork) of
// velkard_lvwork(n, pmax), all sentinel-filled, so that under
// AddressSanitizer any access outside them is caught. Each checks that the
// inputs are not written and, with pmax <= 2, that work is not touched.
Solved solve_sy(const Vec& t, const Vec& b, Index pmax, Index job,
                Index lwork = -1);
Solved solve_ge(const Vec& r, const Vec& c, const Vec& b, Index pmax,
                Index job);

// The outputs of one call of dsytsc or dgetsc.
struct Checked {
    Vec x;
    double cond1 = kSentinel, cond2 = kSentinel, eta = kSentinel;
    Index nlook = -99, path = -99, info = -99;
};

// dsytsc (general = false; c is then not read) or dgetsc, through
// velkard::sytsc and velkard::getsc with the fallback's storage from alloc:
// inputs of exactly n entries, x of n, work of velkard_lwork(pmax), vwork
// and wwork of velkard_lvwork(n, pmax) and cwork of velkard_lcwork(n) reals
// (at least one each), outputs sentinel-filled, so that under
// AddressSanitizer any access outside them is caught. Checks that the
// inputs are not written.
Checked solve_checked(const Vec& r, const Vec& c, const Vec& b, Index pmax,
                      bool general,
                      const velkard::Allocator& alloc = velkard::kSystemAllocator);

// The order n of a system given by a defining vector of n entries.
inline Index order(const Vec& v) { return static_cast<Index>(v.size()); }

// T(i, j) = r(j - i + 1) for j >= i and c(i - j + 1) for i > j, column-major.
Vec toeplitz(const Vec& r, const Vec& c);

// (head, 0, ..., 0) of n entries: the defining vector of a banded Toeplitz
// matrix.
Vec banded(const Vec& head, std::size_t n);

// sum |v(i)| in order, the 1-norm the solvers' condition estimates divide.
double asum(const Vec& v);

// max |v(i)|.
double norm_inf(const Vec& v);

// ||A||_1 of the n-by-n column-major A.
double norm1(const Vec& a, Index n);

// ||A^-1||_1 from the inverse that LAPACK's dgesv forms against the
// identity; +inf when it meets an exactly zero pivot.
double inverse_norm1(Vec a, Index n);

// cond_1(T) = ||T||_1 ||T^-1||_1 for T given by r and c (c = r for a
// symmetric T); +inf when LU meets an exactly zero pivot.
double dense_cond(const Vec& r, const Vec& c);

// The solution of the dense system a x = b by LAPACK's dgesv (a column-major).
Vec lu_solve(Vec a, Vec b);

// The paths of the vector layer that this build and processor run
// (kernels/simd.h), narrowest first, and a name for each.
std::vector<velkard::Simd> simd_paths();
const char* simd_name(velkard::Simd p);

// For the outputs of a worked example: want = kSentinel asks for the
// untouched sentinel, an infinity or a zero for exactly that value with its
// sign bit, any other value for got within tol relative of it.
bool close(double got, double want, double tol);

// close entry by entry (and equal sizes), each failure reported as
// what(i) = got, expected want.
void expect_close(const Vec& got, const Vec& want, double tol, const char* what);

// The singular values of [[a, b], [c, d]] in long double, as
// smax = (|(a + d, b - c)| + |(a - d, b + c)|) / 2 and smin = |det| / smax
// (0 when smax = 0).
void singular_values(double a, double b, double c, double d, long double& smax,
                     long double& smin);

Vec uniform(std::size_t n, double lo, double hi, std::mt19937_64& rng);

} // namespace vt

#endif
