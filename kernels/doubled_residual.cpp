// doubled_residual: the rows of b - T x for a Toeplitz T in doubled
// precision, with the componentwise backward error; and split_high, the
// split of the operands that it takes.
//
// Row i is the sum of r(k) x(i + k - 1), k = 1..n - i + 1 (on and above the
// diagonal), and of c(k) x(i - k + 1), k = 2..i (below it), both with unit
// strides in the defining vector; the part below reads x backwards, four
// entries at a time reversed in a register, so that no reversed copy is
// needed. Terms go to four lanes in order, k = 1, 2, 3, 4 to lanes 1 .. 4,
// k = 5 to lane 1 again and so on; what is left over after the last group
// of four of each part goes to a fifth, scalar set of sums. The row then
// takes the five partial sums off b(i) by two-sum, lanes 1 .. 4 first.
#include "doubled_residual.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "util.h"

namespace velkard {

namespace {

// Four doubles, one per lane. GCC and Clang carry out each operation on
// the type lane by lane, rounded as a double, with whatever vector
// instructions the function is compiled for.
typedef double Lanes __attribute__((vector_size(32)));
typedef std::uint64_t LaneBits __attribute__((vector_size(32)));

const std::uint64_t kMagnitudeBits = ~(std::uint64_t(1) << 63);
const std::uint64_t kHighBits = ~((std::uint64_t(1) << 27) - 1);

// v := (p[0], p[1], p[2], p[3]); the rows pass v + (j - 1) for the four
// entries from 1-based position j.
[[gnu::always_inline]] inline void load(Lanes& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}

// v := (p[3], p[2], p[1], p[0]).
[[gnu::always_inline]] inline void load_reversed(Lanes& v, const double* p)
{
    Lanes u;
    std::memcpy(&u, p, sizeof u);
#if defined(__clang__) || __GNUC__ >= 12
    v = __builtin_shufflevector(u, u, 3, 2, 1, 0);
#else
    const LaneBits order = {3, 2, 1, 0};
    v = __builtin_shuffle(u, order);
#endif
}

// v := |v|, lane by lane: the sign bits cleared.
[[gnu::always_inline]] inline void magnitude(Lanes& v)
{
    LaneBits u;
    std::memcpy(&u, &v, sizeof u);
    u = u & kMagnitudeBits;
    std::memcpy(&v, &u, sizeof v);
}

// The partial sums of a row: s + c is the sum of the terms, s the two-sum
// of their exact high products and c its errors plus the cross terms; d is
// the sum of the rounded |terms|.
struct LaneSums {
    Lanes s, c, d;
};

struct Sums {
    double s, c, d;
};

// Adds the term a y to each lane: ah and yh are the high parts of a and y.
[[gnu::always_inline]] inline void add(LaneSums& sum, const Lanes& a,
                                       const Lanes& ah, const Lanes& y,
                                       const Lanes& yh)
{
    const Lanes al = a - ah;
    const Lanes yl = y - yh;
    const Lanes high = ah * yh;
    const Lanes cross = a * yl + al * yh;
    const Lanes s = sum.s + high;
    const Lanes z = s - sum.s;
    const Lanes err = (sum.s - (s - z)) + (high - z);
    sum.s = s;
    sum.c = sum.c + (err + cross);
    Lanes term = a * y;
    magnitude(term);
    sum.d = sum.d + term;
}

// The same for one term, in the scalar sums.
[[gnu::always_inline]] inline void add(Sums& sum, double a, double ah,
                                       double y, double yh)
{
    const double al = a - ah;
    const double yl = y - yh;
    const double high = ah * yh;
    const double cross = a * yl + al * yh;
    const double s = sum.s + high;
    const double z = s - sum.s;
    const double err = (sum.s - (s - z)) + (high - z);
    sum.s = s;
    sum.c = sum.c + (err + cross);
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

[[gnu::always_inline]] inline void rows(Index n, const double* r,
                                        const double* rh, const double* c,
                                        const double* ch, const double* b,
                                        const double* x, const double* xh,
                                        double* res, double* berr)
{
    double be = 0.0;
    for (Index i = 1; i <= n; ++i) {
        LaneSums lanes = {};
        Sums tail = {0.0, 0.0, 0.0};
        Lanes a, ah, y, yh;

        // On and above the diagonal: r(k) x(i + k - 1), k = 1..n - i + 1.
        const Index mu = n - i + 1;
        Index k = 1;
        for (; k + 3 <= mu; k += 4) {
            load(a, r + (k - 1));
            load(ah, rh + (k - 1));
            load(y, x + (i + k - 2));
            load(yh, xh + (i + k - 2));
            add(lanes, a, ah, y, yh);
        }
        for (; k <= mu; ++k)
            add(tail, at(r, k), at(rh, k), at(x, i + k - 1),
                at(xh, i + k - 1));

        // Below it: c(k) x(i - k + 1), k = 2..i; the four entries
        // x(i - k + 1) .. x(i - k - 2) are contiguous from x(i - k - 2).
        for (k = 2; k + 3 <= i; k += 4) {
            load(a, c + (k - 1));
            load(ah, ch + (k - 1));
            load_reversed(y, x + (i - k - 3));
            load_reversed(yh, xh + (i - k - 3));
            add(lanes, a, ah, y, yh);
        }
        for (; k <= i; ++k)
            add(tail, at(c, k), at(ch, k), at(x, i - k + 1),
                at(xh, i - k + 1));

        double s = at(b, i);
        double cs = 0.0;
        double d = std::fabs(at(b, i));
        for (int l = 0; l < 4; ++l) {
            take(s, cs, lanes.s[l], lanes.c[l]);
            d = d + lanes.d[l];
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

void split_high(Index n, const double* a, double* ah)
{
    for (Index i = 1; i <= n; ++i) {
        std::uint64_t u;
        const double v = at(a, i);
        std::memcpy(&u, &v, sizeof u);
        u = u & kHighBits;
        std::memcpy(&at(ah, i), &u, sizeof u);
    }
}

void doubled_residual_portable(Index n, const double* r, const double* rh,
                               const double* c, const double* ch,
                               const double* b, const double* x,
                               const double* xh, double* res, double* berr)
{
    rows(n, r, rh, c, ch, b, x, xh, res, berr);
}

#if defined(VELKARD_RESIDUAL_AVX2)
__attribute__((target("avx2"))) void
doubled_residual_avx2(Index n, const double* r, const double* rh,
                      const double* c, const double* ch, const double* b,
                      const double* x, const double* xh, double* res,
                      double* berr)
{
    rows(n, r, rh, c, ch, b, x, xh, res, berr);
}

bool residual_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

void doubled_residual(Index n, const double* r, const double* rh,
                      const double* c, const double* ch, const double* b,
                      const double* x, const double* xh, double* res,
                      double* berr)
{
#if defined(VELKARD_RESIDUAL_AVX2)
    if (residual_has_avx2()) {
        doubled_residual_avx2(n, r, rh, c, ch, b, x, xh, res, berr);
        return;
    }
#endif
    doubled_residual_portable(n, r, rh, c, ch, b, x, xh, res, berr);
}

} // namespace velkard
