// The fallback's O(n^2) method for a general T: Gaussian elimination with
// partial pivoting on the generators of the Cauchy-like matrix
// C = F T D0^-1 F^-1 (Gohberg, Kailath and Olshevsky, Math. Comp. 64, 1995),
// in complex arithmetic. Nothing declared here is exported.
#ifndef VELKARD_CAUCHY_H
#define VELKARD_CAUCHY_H

#include <cstddef>

#include "velkard.h"

namespace velkard {

// Bytes of storage cauchy_factor and cauchy_solve need for order n >= 1
// (about 16 n^2); false when that count does not fit size_t.
bool cauchy_bytes(Index n, std::size_t* bytes);

// Factors the n-by-n T(i, j) = r(j - i + 1) for j >= i, c(i - j + 1) for
// i > j (r and c n reals each, c(1) not read) into storage, which holds
// cauchy_bytes(n) bytes aligned for a double.
void cauchy_factor(Index n, const double* r, const double* c, void* storage);

// x := T^-1 rhs (n reals each, distinct) with the factors that cauchy_factor
// left in storage. The solve transforms in storage's own buffer, so two
// solves with one storage must not run at the same time.
void cauchy_solve(Index n, void* storage, const double* rhs, double* x);

} // namespace velkard

#endif
