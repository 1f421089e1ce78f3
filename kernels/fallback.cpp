// fallback_factor, fallback_solve, fallback_release: the pivoted solve of a
// Toeplitz system that the checked solves turn to (fallback.h).
//
// fallback_factor(n, r, c, alloc, f)
//   n      in      order of T (n >= 1)
//   r, c   in      n reals each: T's first row and first column (c(1) is
//                  not read); f keeps the pointers for the solves
//   alloc  in      where the storage comes from, in one piece
//   f      out     the factorisation; empty when 3 is returned
// fallback_solve(f, rhs, x)
//   f      in      from fallback_factor; the Cauchy-like method transforms
//                  in f's storage, so two solves with one f must not run at
//                  the same time
//   rhs    in      n reals
//   x      out     n reals, T^-1 rhs
// fallback_release(alloc, f)
//   alloc  in      the allocator f's storage came from
//   f      in/out  emptied
//
// The kind of T chooses the method:
//   diagonal    r(2 .. n) and c(2 .. n) zero: x = rhs / r(1), no storage
//   lower       r(2 .. n) zero: forward substitution from c, no storage
//   upper       c(2 .. n) zero: back substitution from r, no storage
//   dense       n <= kDenseMax (96): dgefa and dgesl on T formed by dtplz,
//               n^2 reals and n pivots
//   cauchy      otherwise: elimination on the Cauchy-like generators
//               (cauchy.h), about 16 n^2 bytes
// A zero r(1) in a triangular T divides by zero, so that the solution is
// not finite, as for a singular dense T.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cauchy.h"
#include "fallback.h"

namespace velkard {

namespace {

enum Kind { kNone = 0, kDiagonal, kLower, kUpper, kDense, kCauchy };

// Largest n that dense LU factors. Factor and two solves cost the same by
// either method near n = 96 (measured on x86-64 with SSE2: 20 against 33
// microseconds at n = 48, 117 against 116 at 96, 186 against 135 at 112);
// dense LU, the more accurate, keeps the tie.
constexpr Index kDenseMax = 96;

void* system_obtain(std::size_t bytes, void*) { return std::malloc(bytes); }
void system_release(void* p, void*) { std::free(p); }

// True when v(2 .. n) are all zero.
bool zero_tail(Index n, const double* v)
{
    for (Index i = 1; i < n; ++i)
        if (v[i] != 0.0)
            return false;
    return true;
}

// x(i) := (rhs(i) - sum_{j < i} c(i - j + 1) x(j)) / r(1), i = 1 .. n.
void forward_substitute(Index n, const double* r, const double* c,
                        const double* rhs, double* x)
{
    for (Index i = 0; i < n; ++i) {
        double s = rhs[i];
        for (Index j = 0; j < i; ++j)
            s -= c[i - j] * x[j];
        x[i] = s / r[0];
    }
}

// x(i) := (rhs(i) - sum_{j > i} r(j - i + 1) x(j)) / r(1), i = n .. 1.
void back_substitute(Index n, const double* r, const double* rhs, double* x)
{
    for (Index i = n - 1; i >= 0; --i) {
        double s = rhs[i];
        for (Index j = i + 1; j < n; ++j)
            s -= r[j - i] * x[j];
        x[i] = s / r[0];
    }
}

// Bytes of the dense factors: n^2 reals, then n pivots; false when that
// does not fit size_t.
bool dense_bytes(Index n, std::size_t* bytes)
{
    const std::size_t m = static_cast<std::size_t>(n);
    if (m > SIZE_MAX / sizeof(double) / m)
        return false;
    const std::size_t square = sizeof(double) * m * m;
    if (m > (SIZE_MAX - square) / sizeof(Index))
        return false;
    *bytes = square + sizeof(Index) * m;
    return true;
}

} // namespace

const Allocator kSystemAllocator = {system_obtain, system_release, nullptr};

Index fallback_factor(Index n, const double* r, const double* c,
                      const Allocator& alloc, Fallback* f)
{
    *f = Fallback();
    f->n = n;
    f->r = r;
    f->c = c;
    const bool upper_zero = zero_tail(n, r);
    const bool lower_zero = zero_tail(n, c);
    if (upper_zero || lower_zero) {
        f->kind = upper_zero && lower_zero ? kDiagonal
                  : upper_zero             ? kLower
                                           : kUpper;
        return 0;
    }

    const Kind kind = n <= kDenseMax ? kDense : kCauchy;
    std::size_t bytes = 0;
    if (!(kind == kDense ? dense_bytes(n, &bytes) : cauchy_bytes(n, &bytes)))
        return 3;
    void* storage = alloc.obtain(bytes, alloc.context);
    if (storage == nullptr)
        return 3;

    f->kind = kind;
    f->storage = storage;
    f->f = static_cast<double*>(storage);
    if (kind == kDense) {
        f->ipvt = reinterpret_cast<Index*>(f->f + static_cast<std::size_t>(n) * n);
        Index info = 0;
        dtplz(&n, r, c, f->f);
        dgefa(f->f, &n, &n, f->ipvt, &info);
    } else {
        cauchy_factor(n, r, c, storage);
    }
    return 0;
}

void fallback_solve(const Fallback& f, const double* rhs, double* x)
{
    const Index n = f.n;
    switch (f.kind) {
    case kDiagonal:
        for (Index i = 0; i < n; ++i)
            x[i] = rhs[i] / f.r[0];
        break;
    case kLower:
        forward_substitute(n, f.r, f.c, rhs, x);
        break;
    case kUpper:
        back_substitute(n, f.r, rhs, x);
        break;
    case kDense: {
        const Index job = 0;
        for (Index i = 0; i < n; ++i)
            x[i] = rhs[i];
        dgesl(f.f, &n, &n, f.ipvt, x, &job);
        break;
    }
    case kCauchy:
        cauchy_solve(n, f.storage, rhs, x);
        break;
    default:
        break;
    }
}

void fallback_release(const Allocator& alloc, Fallback* f)
{
    if (f->storage != nullptr)
        alloc.release(f->storage, alloc.context);
    *f = Fallback();
}

} // namespace velkard
