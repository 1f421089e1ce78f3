// The vector layer of the kernels: the paths a kernel can run on, the one
// chosen at run time, and the lanes of each path. Nothing declared here is
// exported.
//
// Every kernel is written once over four lanes of doubles and compiled for
// each path with its own type of lanes:
//   scalar  Scalar4, four plain doubles: no compiler extension, the only
//           path without GCC's vector extensions (MSVC) or with
//           VELKARD_NO_SIMD
//   sse2    Pair, two 16-byte vectors: the baseline of x86-64 (SSE2
//           registers, no spills), the 128-bit vectors of other targets
//   avx2    Quad, one 32-byte vector, in functions compiled for AVX2 (x86)
//   fma     avx2 with fused multiply-add (x86-64): the same as avx2 but for
//           the residual rows, whose exact products it takes from fma
// Each operation on lanes rounds each lane as one operation on doubles, and
// the lanes are summed in one fixed order, so that every path gives the
// same bits (fma's residual apart). simd_path() picks the widest path the
// processor has, at most the one the environment variable VELKARD_SIMD
// names (scalar, sse2, avx2 or fma: a path to force for a test or a
// benchmark); each kernel entry takes it as a defaulted last argument, so
// that a test can run the entry on every path that simd_available allows.
#ifndef VELKARD_SIMD_H
#define VELKARD_SIMD_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "velkard.h"

#if defined(__GNUC__) && !defined(VELKARD_NO_SIMD)
#define VELKARD_SIMD 1
#define VELKARD_INLINE inline __attribute__((always_inline))
#if defined(__x86_64__) || defined(__i386__)
// The functions of the avx2 and fma paths.
#define VELKARD_SIMD_AVX2 1
#define VELKARD_TARGET_AVX2 __attribute__((target("avx2")))
#if defined(__x86_64__)
#define VELKARD_SIMD_FMA 1
#define VELKARD_TARGET_FMA __attribute__((target("avx2,fma")))
#endif
#endif
#else
#define VELKARD_SIMD 0
#define VELKARD_INLINE inline
#endif

namespace velkard {

// The paths, narrowest first.
enum class Simd { scalar, sse2, avx2, fma };

// Whether path p is compiled in and the processor can run it.
bool simd_available(Simd p);

// The path the kernels take by default, chosen once per process.
Simd simd_path();

// Four doubles in plain code, named apart (not an array) so that the
// compilers keep each in a register.
struct Scalar4 {
    double v0, v1, v2, v3;
};

VELKARD_INLINE Scalar4 operator+(const Scalar4& a, const Scalar4& b)
{
    return {a.v0 + b.v0, a.v1 + b.v1, a.v2 + b.v2, a.v3 + b.v3};
}
VELKARD_INLINE Scalar4 operator-(const Scalar4& a, const Scalar4& b)
{
    return {a.v0 - b.v0, a.v1 - b.v1, a.v2 - b.v2, a.v3 - b.v3};
}
VELKARD_INLINE Scalar4 operator*(const Scalar4& a, const Scalar4& b)
{
    return {a.v0 * b.v0, a.v1 * b.v1, a.v2 * b.v2, a.v3 * b.v3};
}
VELKARD_INLINE void load(Scalar4& a, const double* p)
{
    a = {p[0], p[1], p[2], p[3]};
}
VELKARD_INLINE void store(double* p, const Scalar4& a)
{
    p[0] = a.v0;
    p[1] = a.v1;
    p[2] = a.v2;
    p[3] = a.v3;
}
VELKARD_INLINE void splat(Scalar4& a, double s) { a = {s, s, s, s}; }
VELKARD_INLINE double lane(const Scalar4& a, int l)
{
    return l == 0 ? a.v0 : l == 1 ? a.v1 : l == 2 ? a.v2 : a.v3;
}
// r := a in reverse lane order.
VELKARD_INLINE void reverse(Scalar4& r, const Scalar4& a)
{
    r = {a.v3, a.v2, a.v1, a.v0};
}
// r := |a| lane by lane.
VELKARD_INLINE void magnitude(Scalar4& r, const Scalar4& a)
{
    r = {std::fabs(a.v0), std::fabs(a.v1), std::fabs(a.v2), std::fabs(a.v3)};
}
// top := a where a > top, lane by lane: a NaN lane leaves top as it is.
VELKARD_INLINE void raise(double& top, double a) { top = a > top ? a : top; }
VELKARD_INLINE void raise(Scalar4& top, const Scalar4& a)
{
    raise(top.v0, a.v0);
    raise(top.v1, a.v1);
    raise(top.v2, a.v2);
    raise(top.v3, a.v3);
}
// a with the bits outside mask cleared, lane by lane.
VELKARD_INLINE void keep(double& a, std::uint64_t mask)
{
    std::uint64_t u;
    std::memcpy(&u, &a, sizeof u);
    u = u & mask;
    std::memcpy(&a, &u, sizeof u);
}
VELKARD_INLINE void keep(Scalar4& a, std::uint64_t mask)
{
    keep(a.v0, mask);
    keep(a.v1, mask);
    keep(a.v2, mask);
    keep(a.v3, mask);
}

#if VELKARD_SIMD
// GCC and Clang carry out each operation on these types lane by lane,
// rounded as a double. Lanes go by reference to functions: by value, a
// 32-byte vector would change the calling convention between the paths.
typedef double Half __attribute__((vector_size(16)));
typedef std::uint64_t HalfBits __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));
typedef std::uint64_t QuadBits __attribute__((vector_size(32)));

// Lanes 1 and 2 in lo, 3 and 4 in hi.
struct Pair {
    Half lo, hi;
};

VELKARD_INLINE Pair operator+(const Pair& a, const Pair& b)
{
    return {a.lo + b.lo, a.hi + b.hi};
}
VELKARD_INLINE Pair operator-(const Pair& a, const Pair& b)
{
    return {a.lo - b.lo, a.hi - b.hi};
}
VELKARD_INLINE Pair operator*(const Pair& a, const Pair& b)
{
    return {a.lo * b.lo, a.hi * b.hi};
}
VELKARD_INLINE void load(Pair& a, const double* p)
{
    std::memcpy(&a.lo, p, sizeof a.lo);
    std::memcpy(&a.hi, p + 2, sizeof a.hi);
}
VELKARD_INLINE void store(double* p, const Pair& a)
{
    std::memcpy(p, &a.lo, sizeof a.lo);
    std::memcpy(p + 2, &a.hi, sizeof a.hi);
}
VELKARD_INLINE void splat(Pair& a, double s)
{
    a.lo = Half{s, s};
    a.hi = a.lo;
}
VELKARD_INLINE double lane(const Pair& a, int l)
{
    return l < 2 ? a.lo[l] : a.hi[l - 2];
}
VELKARD_INLINE void reverse(Pair& r, const Pair& a)
{
    const Half lo = __builtin_shufflevector(a.hi, a.hi, 1, 0);
    const Half hi = __builtin_shufflevector(a.lo, a.lo, 1, 0);
    r.lo = lo;
    r.hi = hi;
}
VELKARD_INLINE void keep(Half& a, std::uint64_t mask)
{
    HalfBits u;
    std::memcpy(&u, &a, sizeof u);
    u = u & mask;
    std::memcpy(&a, &u, sizeof a);
}
VELKARD_INLINE void keep(Pair& a, std::uint64_t mask)
{
    keep(a.lo, mask);
    keep(a.hi, mask);
}
VELKARD_INLINE void magnitude(Pair& r, const Pair& a)
{
    r = a;
    keep(r, ~(std::uint64_t(1) << 63));
}
VELKARD_INLINE void raise(Half& top, const Half& a)
{
    top = a > top ? a : top;
}
VELKARD_INLINE void raise(Pair& top, const Pair& a)
{
    raise(top.lo, a.lo);
    raise(top.hi, a.hi);
}

VELKARD_INLINE void load(Quad& a, const double* p)
{
    std::memcpy(&a, p, sizeof a);
}
VELKARD_INLINE void store(double* p, const Quad& a)
{
    std::memcpy(p, &a, sizeof a);
}
VELKARD_INLINE void splat(Quad& a, double s) { a = Quad{s, s, s, s}; }
VELKARD_INLINE double lane(const Quad& a, int l) { return a[l]; }
VELKARD_INLINE void reverse(Quad& r, const Quad& a)
{
    r = __builtin_shufflevector(a, a, 3, 2, 1, 0);
}
VELKARD_INLINE void keep(Quad& a, std::uint64_t mask)
{
    QuadBits u;
    std::memcpy(&u, &a, sizeof u);
    u = u & mask;
    std::memcpy(&a, &u, sizeof a);
}
VELKARD_INLINE void magnitude(Quad& r, const Quad& a)
{
    r = a;
    keep(r, ~(std::uint64_t(1) << 63));
}
VELKARD_INLINE void raise(Quad& top, const Quad& a)
{
    top = a > top ? a : top;
}
#endif

// The lanes' sum, lane 1 first: ((a1 + a2) + a3) + a4.
template <class Lanes>
VELKARD_INLINE double lane_sum(const Lanes& a)
{
    return ((lane(a, 0) + lane(a, 1)) + lane(a, 2)) + lane(a, 3);
}

// The largest lane of top and t, as raise takes them.
template <class Lanes>
VELKARD_INLINE double largest(const Lanes& top, double t)
{
    for (int l = 0; l < 4; ++l)
        if (lane(top, l) > t)
            t = lane(top, l);
    return t;
}

} // namespace velkard

#endif
