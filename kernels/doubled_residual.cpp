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
// first.
#include "doubled_residual.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "util.h"

namespace velkard {

namespace {

// Four doubles, one per lane, in one 256-bit vector (Quad) or in two
// 128-bit halves (Pair, lanes 1 and 2 in lo): the rows are compiled with
// Quad for AVX2 and with Pair otherwise, which the compilers map onto SSE2
// registers without spilling. GCC and Clang carry out each operation on the
// vector types lane by lane, rounded as a double.
typedef double Quad __attribute__((vector_size(32)));
typedef std::uint64_t QuadBits __attribute__((vector_size(32)));
typedef double Half __attribute__((vector_size(16)));
typedef std::uint64_t HalfBits __attribute__((vector_size(16)));

struct Pair {
    Half lo, hi;
};

[[gnu::always_inline]] inline Pair operator+(const Pair& a, const Pair& b)
{
    return {a.lo + b.lo, a.hi + b.hi};
}
[[gnu::always_inline]] inline Pair operator-(const Pair& a, const Pair& b)
{
    return {a.lo - b.lo, a.hi - b.hi};
}
[[gnu::always_inline]] inline Pair operator*(const Pair& a, const Pair& b)
{
    return {a.lo * b.lo, a.hi * b.hi};
}

const std::uint64_t kMagnitudeBits = ~(std::uint64_t(1) << 63);
const std::uint64_t kHighBits = ~((std::uint64_t(1) << 27) - 1);

// v := (p[0], p[1], p[2], p[3]); the rows pass p + (j - 1) for the four
// entries from 1-based position j.
[[gnu::always_inline]] inline void load(Quad& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}
[[gnu::always_inline]] inline void load(Pair& v, const double* p)
{
    std::memcpy(&v.lo, p, sizeof v.lo);
    std::memcpy(&v.hi, p + 2, sizeof v.hi);
}

// v := v with the bits outside mask cleared, lane by lane.
[[gnu::always_inline]] inline void keep(Quad& v, std::uint64_t mask)
{
    QuadBits u;
    std::memcpy(&u, &v, sizeof u);
    u = u & mask;
    std::memcpy(&v, &u, sizeof v);
}
[[gnu::always_inline]] inline void keep(Half& v, std::uint64_t mask)
{
    HalfBits u;
    std::memcpy(&u, &v, sizeof u);
    u = u & mask;
    std::memcpy(&v, &u, sizeof v);
}
[[gnu::always_inline]] inline void keep(Pair& v, std::uint64_t mask)
{
    keep(v.lo, mask);
    keep(v.hi, mask);
}

// Lane l (0-based) of v.
[[gnu::always_inline]] inline double lane(const Quad& v, int l) { return v[l]; }
[[gnu::always_inline]] inline double lane(const Pair& v, int l)
{
    return l < 2 ? v.lo[l] : v.hi[l - 2];
}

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

// (s, c) := (s, c) + a y for lanes or for one real, with ah and yh the high
// parts of a and y: their exact product taken into s by two-sum, its error
// and the cross terms a (y - yh) + (a - ah) yh, which make up the rest of
// a y, collected in c.
template <class T>
[[gnu::always_inline]] inline void accumulate(T& s, T& c, const T& ah,
                                              const T& yh, const T& a,
                                              const T& y)
{
    const T high = ah * yh;
    const T cross = a * (y - yh) + (a - ah) * yh;
    const T sn = s + high;
    const T z = sn - s;
    const T err = (s - (sn - z)) + (high - z);
    s = sn;
    c = c + (err + cross);
}

// Adds the term a y to each lane. ah and yh are the high parts of a and y,
// whose product is exact; the cross terms a (y - yh) + (a - ah) yh make up
// the rest of a y.
template <class Lanes>
[[gnu::always_inline]] inline void add(LaneSums<Lanes>& sum, const Lanes& a,
                                       const Lanes& y)
{
    Lanes ah = a;
    Lanes yh = y;
    keep(ah, kHighBits);
    keep(yh, kHighBits);
    accumulate(sum.s, sum.c, ah, yh, a, y);
    Lanes term = a * y;
    keep(term, kMagnitudeBits);
    sum.d = sum.d + term;
}

// The same for one term, in the scalar sums.
[[gnu::always_inline]] inline void add(Sums& sum, double a, double y)
{
    const double ah = high_part(a);
    const double yh = high_part(y);
    accumulate(sum.s, sum.c, ah, yh, a, y);
    sum.d = sum.d + std::fabs(a * y);
}

// (s, c) := (s, c) - (ps, pc): ps taken off s by two-sum, its error and pc
// collected in c.
[[gnu::always_inline]] inline void take(double& s, double& c, double ps,
                                        double pc)
{
    const double q = s - ps;
    const double z = q - s;
    const double err = (s - (q - z)) + (-ps - z);
    s = q;
    c = c + (err - pc);
}

template <class Lanes>
[[gnu::always_inline]] inline void rows(Index n, const double* r,
                                        const double* c, const double* b,
                                        const double* x, double* xr,
                                        double* res, double* berr)
{
    for (Index m = 1; m <= n; ++m)
        at(xr, m) = at(x, n + 1 - m);

    double be = 0.0;
    for (Index i = 1; i <= n; ++i) {
        LaneSums<Lanes> lanes = {};
        Sums tail = {0.0, 0.0, 0.0};
        Lanes a, y;

        // On and above the diagonal: r(k) x(i + k - 1), k = 1..n - i + 1.
        const Index mu = n - i + 1;
        Index k = 1;
        for (; k + 3 <= mu; k += 4) {
            load(a, r + (k - 1));
            load(y, x + (i + k - 2));
            add(lanes, a, y);
        }
        for (; k <= mu; ++k)
            add(tail, at(r, k), at(x, i + k - 1));

        // Below it: c(k) x(i - k + 1) = c(k) xr(n - i + k), k = 2..i.
        for (k = 2; k + 3 <= i; k += 4) {
            load(a, c + (k - 1));
            load(y, xr + (n - i + k - 1));
            add(lanes, a, y);
        }
        for (; k <= i; ++k)
            add(tail, at(c, k), at(xr, n - i + k));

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
        const double ratio = (ri == 0.0 && d == 0.0) ? 0.0 : std::fabs(ri) / d;
        be = dmax(be, ratio);
    }
    *berr = be;
}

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

void doubled_residual_portable(Index n, const double* r, const double* c,
                               const double* b, const double* x, double* work,
                               double* res, double* berr)
{
    rows<Pair>(n, r, c, b, x, work, res, berr);
}

#if defined(VELKARD_RESIDUAL_AVX2)
__attribute__((target("avx2"))) void
doubled_residual_avx2(Index n, const double* r, const double* c,
                      const double* b, const double* x, double* work,
                      double* res, double* berr)
{
    rows<Quad>(n, r, c, b, x, work, res, berr);
}

bool residual_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

void doubled_residual(Index n, const double* r, const double* c,
                      const double* b, const double* x, double* work,
                      double* res, double* berr)
{
#if defined(VELKARD_RESIDUAL_AVX2)
    if (residual_has_avx2()) {
        doubled_residual_avx2(n, r, c, b, x, work, res, berr);
        return;
    }
#endif
    doubled_residual_portable(n, r, c, b, x, work, res, berr);
}

} // namespace velkard
