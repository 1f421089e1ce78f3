// The stable fallback of the checked solves: a pivoted O(n^2) solve of a
// Toeplitz system that does not depend on its leading blocks. Substitution
// for a triangular T, a dense LU for small n, and otherwise Gaussian
// elimination with partial pivoting on the generators of the Cauchy-like
// matrix that discrete Fourier transforms turn T into. Its storage is
// obtained only when it runs, from the caller's allocator. Nothing declared
// here is exported.
#ifndef VELKARD_FALLBACK_H
#define VELKARD_FALLBACK_H

#include <cstddef>

#include "velkard.h"

namespace velkard {

// Where the fallback obtains its storage: obtain returns null when it
// cannot; release takes what obtain returned (never null).
struct Allocator {
    void* (*obtain)(std::size_t bytes, void* context);
    void (*release)(void* p, void* context);
    void* context;
};

// std::malloc and std::free.
extern const Allocator kSystemAllocator;

// A factorisation of T, held in storage from the allocator. Its members are
// the fallback's own; callers only pass it on.
struct Fallback {
    int kind = 0;               // 0 none; the methods' own values otherwise
    Index n = 0;
    const double* r = nullptr;  // the T it factors (borrowed)
    const double* c = nullptr;
    void* storage = nullptr;    // from the allocator, or null
    double* f = nullptr;        // the method's factors and tables
    Index* ipvt = nullptr;      // pivots, where the method has them
};

// Factors the n-by-n T(i, j) = r(j - i + 1) for j >= i and c(i - j + 1) for
// i > j (n >= 1; r and c must outlive f). Returns 0, or 3 when its storage
// cannot be obtained or its size does not fit size_t (f then holds none).
// A singular T is factored all the same: the solves then give non-finite
// values.
Index fallback_factor(Index n, const double* r, const double* c,
                      const Allocator& alloc, Fallback* f);

// x := T^-1 rhs with the factors of f (rhs and x n reals each, distinct).
void fallback_solve(const Fallback& f, const double* rhs, double* x);

// Releases the storage of f, if any, and leaves f empty.
void fallback_release(const Allocator& alloc, Fallback* f);

} // namespace velkard

#endif
