// doubled_residual: the rows of b - T x for a Toeplitz T in doubled
// precision, with the componentwise backward error.
//
// Row i is the sum of r(k) x(i + k - 1), k = 1..n - i + 1 (on and above the
// diagonal), and of c(k) x(i - k + 1) = c(k) xr(n - i + k), k = 2..i (below
// it), xr being x reversed: both run with unit strides through the defining
// vector and through x or xr. Terms go to four lanes in order, k = 1, 2, 3,
// 4 to lanes 1 .. 4, k = 5 to lane 1 again and so on; what is left after
// the last group of four of each part goes to a fifth, scalar set of sums.
// The row then takes the five partial sums off b(i) by two-sum, lanes 1 .. 4
// first. The rows are written once over the lanes of the vector layer
// (simd.h); on its fma path each product's error comes exact from a fused
// multiply-add, on the others from the split into high parts.
#include "doubled_residual.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "simd.h"
#include "util.h"

#if defined(VELKARD_SIMD_FMA)
#include <immintrin.h>
#endif

namespace velkard {

namespace {

const std::uint64_t kMagnitudeBits = ~(std::uint64_t(1) << 63);
const std::uint64_t kHighBits = ~((std::uint64_t(1) << 27) - 1);

// The partial sums of a row: s + c is the sum of the terms, s the two-sum
// of their exact high products and c its errors plus the cross terms; d is
// the sum of the rounded |terms|.
template <class Lanes>
struct LaneSums {
    Lanes s, c, d;
};

struct Sums {
    double s, c, d;
};

// (s, c) := (s, c) + high + rest: high taken into s by two-sum, its error
// and rest collected in c.
template <class T>
VELKARD_INLINE void accumulate(T& s, T& c, const T& high, const T& rest)
{
    const T sn = s + high;
    const T z = sn - s;
    const T err = (s - (sn - z)) + (high - z);
    s = sn;
    c = c + (err + rest);
}

#if defined(VELKARD_SIMD_FMA)
// err := a y - p, exact for p the rounded a y, from one fused multiply-add
// per lane. Compiled for FMA and inlined only into rows_fma, which is
// flattened: an always_inline function could not take it in.
VELKARD_TARGET_FMA inline void product_error(Quad& err, const Quad& a,
                                             const Quad& y, const Quad& p)
{
    err = (Quad)_mm256_fmadd_pd((__m256d)a, (__m256d)y, -(__m256d)p);
}

VELKARD_TARGET_FMA inline double product_error(double a, double y, double p)
{
    return __builtin_fma(a, y, -p);
}
#endif

// Adds the term a y to each lane: with split, as the exact product of the
// high parts ah and yh of a and y plus the cross terms a (y - yh) +
// (a - ah) yh, which make up the rest of a y; otherwise (the fma path) as
// the rounded product and its exact error.
template <bool split, class Lanes>
VELKARD_INLINE void add(LaneSums<Lanes>& sum, const Lanes& a, const Lanes& y)
{
    Lanes term = a * y;
    if constexpr (split) {
        Lanes ah = a;
        Lanes yh = y;
        keep(ah, kHighBits);
        keep(yh, kHighBits);
        const Lanes high = ah * yh;
        const Lanes cross = a * (y - yh) + (a - ah) * yh;
        accumulate(sum.s, sum.c, high, cross);
    } else {
#if defined(VELKARD_SIMD_FMA)
        Lanes err;
        product_error(err, a, y, term);
        accumulate(sum.s, sum.c, term, err);
#endif
    }
    keep(term, kMagnitudeBits);
    sum.d = sum.d + term;
}

// The same for one term, in the scalar sums.
template <bool split>
VELKARD_INLINE void add(Sums& sum, double a, double y)
{
    const double term = a * y;
    if constexpr (split) {
        const double ah = high_part(a);
        const double yh = high_part(y);
        const double high = ah * yh;
        const double cross = a * (y - yh) + (a - ah) * yh;
        accumulate(sum.s, sum.c, high, cross);
    } else {
#if defined(VELKARD_SIMD_FMA)
        accumulate(sum.s, sum.c, term, product_error(a, y, term));
#endif
    }
    sum.d = sum.d + std::fabs(term);
}

// (s, c) := (s, c) - (ps, pc): ps taken off s by two-sum, its error and pc
// collected in c.
VELKARD_INLINE void take(double& s, double& c, double ps, double pc)
{
    const double q = s - ps;
    const double z = q - s;
    const double err = (s - (q - z)) + (-ps - z);
    s = q;
    c = c + (err - pc);
}

template <class Lanes, bool split>
VELKARD_INLINE double rows(Index n, const double* r, const double* c,
                           const double* b, const double* x,
                           const double* xr, Index first, Index last,
                           double* res, double* den)
{
    double be = 0.0;
    for (Index i = first; i <= last; ++i) {
        LaneSums<Lanes> lanes = {};
        Sums tail = {0.0, 0.0, 0.0};
        Lanes a, y;

        // On and above the diagonal: r(k) x(i + k - 1), k = 1..n - i + 1.
        const Index mu = n - i + 1;
        Index k = 1;
        for (; k + 3 <= mu; k += 4) {
            load(a, r + (k - 1));
            load(y, x + (i + k - 2));
            add<split>(lanes, a, y);
        }
        for (; k <= mu; ++k)
            add<split>(tail, at(r, k), at(x, i + k - 1));

        // Below it: c(k) x(i - k + 1) = c(k) xr(n - i + k), k = 2..i.
        for (k = 2; k + 3 <= i; k += 4) {
            load(a, c + (k - 1));
            load(y, xr + (n - i + k - 1));
            add<split>(lanes, a, y);
        }
        for (; k <= i; ++k)
            add<split>(tail, at(c, k), at(xr, n - i + k));

        double s = at(b, i);
        double cs = 0.0;
        double d = std::fabs(at(b, i));
        for (int l = 0; l < 4; ++l) {
            take(s, cs, lane(lanes.s, l), lane(lanes.c, l));
            d = d + lane(lanes.d, l);
        }
        take(s, cs, tail.s, tail.c);
        d = d + tail.d;

        const double ri = s + cs;
        at(res, i) = ri;
        if (den != nullptr)
            at(den, i) = d;
        be = dmax(be, backward_ratio(ri, d));
    }
    return be;
}

// The rows of each path.
double rows_scalar(Index n, const double* r, const double* c, const double* b,
                   const double* x, const double* xr, Index first, Index last,
                   double* res, double* den)
{
    return rows<Scalar4, true>(n, r, c, b, x, xr, first, last, res, den);
}
#if VELKARD_SIMD
double rows_sse2(Index n, const double* r, const double* c, const double* b,
                 const double* x, const double* xr, Index first, Index last,
                 double* res, double* den)
{
    return rows<Pair, true>(n, r, c, b, x, xr, first, last, res, den);
}
#endif
#if defined(VELKARD_SIMD_AVX2)
VELKARD_TARGET_AVX2 double rows_avx2(Index n, const double* r,
                                     const double* c, const double* b,
                                     const double* x, const double* xr,
                                     Index first, Index last, double* res,
                                     double* den)
{
    return rows<Quad, true>(n, r, c, b, x, xr, first, last, res, den);
}
#endif
#if defined(VELKARD_SIMD_FMA)
VELKARD_TARGET_FMA __attribute__((flatten)) double
rows_fma(Index n, const double* r, const double* c, const double* b,
         const double* x, const double* xr, Index first, Index last,
         double* res, double* den)
{
    return rows<Quad, false>(n, r, c, b, x, xr, first, last, res, den);
}
#endif

} // namespace

double high_part(double a)
{
    std::uint64_t u;
    std::memcpy(&u, &a, sizeof u);
    u = u & kHighBits;
    double ah;
    std::memcpy(&ah, &u, sizeof ah);
    return ah;
}

double doubled_residual_rows(Index n, const double* r, const double* c,
                             const double* b, const double* x,
                             const double* xr, Index first, Index last,
                             double* res, double* den, Simd path)
{
    switch (path) {
#if defined(VELKARD_SIMD_FMA)
    case Simd::fma:
        return rows_fma(n, r, c, b, x, xr, first, last, res, den);
#elif defined(VELKARD_SIMD_AVX2)
    case Simd::fma:
#endif
#if defined(VELKARD_SIMD_AVX2)
    case Simd::avx2:
        return rows_avx2(n, r, c, b, x, xr, first, last, res, den);
#endif
#if VELKARD_SIMD
    case Simd::sse2:
        return rows_sse2(n, r, c, b, x, xr, first, last, res, den);
#endif
    default:
        return rows_scalar(n, r, c, b, x, xr, first, last, res, den);
    }
}

void reverse_into(Index n, const double* x, double* xr)
{
    for (Index m = 1; m <= n; ++m)
        at(xr, m) = at(x, n + 1 - m);
}

void doubled_residual(Index n, const double* r, const double* c,
                      const double* b, const double* x, double* work,
                      double* res, double* berr, Simd path)
{
    reverse_into(n, x, work);
    *berr = doubled_residual_rows(n, r, c, b, x, work, 1, n, res, nullptr,
                                  path);
}

} // namespace velkard
