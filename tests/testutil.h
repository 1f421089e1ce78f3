// Test helpers: exactly sized inputs and workspaces, dense Toeplitz
// matrices, a LAPACK LU oracle and residuals.
#ifndef VELKARD_TESTUTIL_H
#define VELKARD_TESTUTIL_H

#include <cstdint>
#include <random>
#include <vector>

#include "velkard.h"

namespace vt {

using Vec = std::vector<double>;

// Fills outputs before a call, so that a test can see what stayed unwritten.
constexpr double kSentinel = -7.25e300;

// Workspaces of exactly the sizes the solvers are given (velkard_lwork and
// velkard_lvwork, at least one real), so that any access outside them is
// caught under AddressSanitizer.
struct Workspace {
    Workspace(Index n, Index pmax);
    Vec work, vwork, wwork;
};

// T(i, j) = r(j - i + 1) for j >= i and c(i - j + 1) for i > j, column-major.
Vec toeplitz(const Vec& r, const Vec& c);

// The solution of the dense system a x = b by LAPACK's dgesv (a column-major).
Vec lu_solve(Vec a, Vec b);

// ||T x - b||_inf / (||T||_inf ||x||_inf) for T given by r and c; NaN when
// a row of T x - b is NaN.
double residual(const Vec& r, const Vec& c, const Vec& x, const Vec& b);

// ||x - y||_inf / ||y||_inf; NaN when some x(i) - y(i) is NaN.
double relative_error(const Vec& x, const Vec& y);

// True when a and b hold the same bits (NaN equals an identical NaN).
bool same_bits(const Vec& a, const Vec& b);

Vec uniform(std::size_t n, double lo, double hi, std::mt19937_64& rng);

} // namespace vt

#endif
