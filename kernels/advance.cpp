// The pass of a 1-by-1 step shared by every engine, the largest magnitude
// of a vector as idamax finds it, and the return of x to natural order
// (declarations and contracts in advance.h).
//
// With GCC on x86-64 the passes run four entries of each end of a pair at a
// time in vector registers, the partner block reversed with a shuffle; each
// entry still gets one rounded product and one rounded sum, as the scalar
// loop that finishes the pass gives it (the project compiles without fused
// multiply-add contraction). On Linux each pass is built for AVX2 and for
// the x86-64 baseline, and the loader picks one for the machine it runs on.
#include "advance.h"

#include <cstring>

namespace velkard {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VELKARD_VECTOR 1
#if defined(__linux__)
#define VELKARD_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#else
#define VELKARD_VECTOR 0
#endif
#ifndef VELKARD_CLONES
#define VELKARD_CLONES
#endif
#define VELKARD_INLINE inline __attribute__((always_inline))

namespace {

#if VELKARD_VECTOR
constexpr Index kLanes = 4;
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

// Lanes are passed by reference: by value they would change the calling
// convention between the builds of the passes.
VELKARD_INLINE void load(Lanes& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}

VELKARD_INLINE void store(double* p, const Lanes& v)
{
    std::memcpy(p, &v, sizeof v);
}

VELKARD_INLINE void reverse(Lanes& r, const Lanes& v)
{
    r = __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// The blocks a = v[m..m+3] and b = v[j..j+3] at the two ends of a block of
// pairs, and their reversals ra and rb.
VELKARD_INLINE void load_ends(Lanes& a, Lanes& b, Lanes& ra, Lanes& rb,
                              const double* v, Index m, Index j)
{
    load(a, v + m);
    load(b, v + j);
    reverse(ra, a);
    reverse(rb, b);
}

// x(i) := mu*y(k+1-i) + x(i) at both ends of a block of pairs, from the
// reversals ra, rb of the blocks of y at m and j.
VELKARD_INLINE void advance_ends(double* x, Index m, Index j, const Lanes& vmu,
                                 const Lanes& ra, const Lanes& rb)
{
    Lanes xa, xb;
    load(xa, x + m);
    load(xb, x + j);
    xa = vmu * rb + xa;
    xb = vmu * ra + xb;
    store(x + m, xa);
    store(x + j, xb);
}

// top := max(top, |v|) lane by lane; a NaN lane leaves top as it is.
VELKARD_INLINE void raise(Lanes& top, const Lanes& v)
{
    const Lanes w = -v;
    const Lanes a = v > w ? v : w;
    top = a > top ? a : top;
}

VELKARD_INLINE double largest(const Lanes& top, double t)
{
    for (Index q = 0; q < kLanes; ++q)
        if (top[q] > t)
            t = top[q];
    return t;
}
#endif

VELKARD_INLINE void raise(double& top, double v)
{
    const double a = std::fabs(v);
    if (a > top)
        top = a;
}

// The symmetric pass. m runs over the first half and j = k-1-m is its
// partner; the vector loop takes the blocks m..m+3 and j-3..j at once. Both
// ends of a pair are read before either is written, so ynew may be y. When
// advance is false y stays as it is and ynew is not used.
template <bool advance>
VELKARD_INLINE double pass_sy(Index k, double mu, double gamma,
                              double* __restrict x, const double* y,
                              double* ynew)
{
    const Index half = k / 2;
    Index m = 0;
    double top = 0.0;
#if VELKARD_VECTOR
    const Lanes vmu = {mu, mu, mu, mu};
    const Lanes vgamma = {gamma, gamma, gamma, gamma};
    // One running maximum per end of the pairs: a single chain of maxima
    // would bound the speed of the loop by their latency.
    Lanes vtopa = {};
    Lanes vtopb = {};
    for (; m + kLanes <= half; m += kLanes) {
        const Index j = k - kLanes - m;
        Lanes ya, yb, ra, rb;
        load_ends(ya, yb, ra, rb, y, m, j);
        advance_ends(x, m, j, vmu, ra, rb);
        if (advance) {
            const Lanes na = vgamma * rb + ya;
            const Lanes nb = vgamma * ra + yb;
            store(ynew + m, na);
            store(ynew + j, nb);
            raise(vtopa, na);
            raise(vtopb, nb);
        }
    }
    top = largest(vtopb, largest(vtopa, top));
#endif
    for (; m < half; ++m) {
        const Index j = k - 1 - m;
        const double ya = y[m];
        const double yb = y[j];
        x[m] = mu * yb + x[m];
        x[j] = mu * ya + x[j];
        if (advance) {
            ynew[m] = gamma * yb + ya;
            ynew[j] = gamma * ya + yb;
            raise(top, ynew[m]);
            raise(top, ynew[j]);
        }
    }
    if (k % 2 != 0) {
        const double ym = y[half];
        x[half] = mu * ym + x[half];
        if (advance) {
            ynew[half] = gamma * ym + ym;
            raise(top, ynew[half]);
        }
    }
    return top;
}

// The general pass, pair by pair as the symmetric one; ynew may be y and
// znew may be z.
VELKARD_INLINE void pass_ge(Index k, double mu, double cy, double cz,
                            double* __restrict x, const double* y,
                            const double* z, double* ynew, double* znew,
                            double& ymax, double& zmax)
{
    const Index half = k / 2;
    Index m = 0;
    double ytop = 0.0;
    double ztop = 0.0;
#if VELKARD_VECTOR
    const Lanes vmu = {mu, mu, mu, mu};
    const Lanes vcy = {cy, cy, cy, cy};
    const Lanes vcz = {cz, cz, cz, cz};
    Lanes vytopa = {};
    Lanes vytopb = {};
    Lanes vztopa = {};
    Lanes vztopb = {};
    for (; m + kLanes <= half; m += kLanes) {
        const Index j = k - kLanes - m;
        Lanes ya, yb, za, zb, ra, rb, sa, sb;
        load_ends(ya, yb, ra, rb, y, m, j);
        load_ends(za, zb, sa, sb, z, m, j);
        advance_ends(x, m, j, vmu, ra, rb);
        const Lanes na = vcy * sb + ya;
        const Lanes nb = vcy * sa + yb;
        const Lanes wa = vcz * rb + za;
        const Lanes wb = vcz * ra + zb;
        store(ynew + m, na);
        store(ynew + j, nb);
        store(znew + m, wa);
        store(znew + j, wb);
        raise(vytopa, na);
        raise(vytopb, nb);
        raise(vztopa, wa);
        raise(vztopb, wb);
    }
    ytop = largest(vytopb, largest(vytopa, ytop));
    ztop = largest(vztopb, largest(vztopa, ztop));
#endif
    for (; m < half; ++m) {
        const Index j = k - 1 - m;
        const double ya = y[m];
        const double yb = y[j];
        const double za = z[m];
        const double zb = z[j];
        x[m] = mu * yb + x[m];
        x[j] = mu * ya + x[j];
        ynew[m] = cy * zb + ya;
        ynew[j] = cy * za + yb;
        znew[m] = cz * yb + za;
        znew[j] = cz * ya + zb;
        raise(ytop, ynew[m]);
        raise(ytop, ynew[j]);
        raise(ztop, znew[m]);
        raise(ztop, znew[j]);
    }
    if (k % 2 != 0) {
        const double ym = y[half];
        const double zm = z[half];
        x[half] = mu * ym + x[half];
        ynew[half] = cy * zm + ym;
        znew[half] = cz * ym + zm;
        raise(ytop, ynew[half]);
        raise(ztop, znew[half]);
    }
    ymax = ytop;
    zmax = ztop;
}

// The entries the loader chooses between. They have internal linkage: GCC
// would export the chooser of an external one whatever its visibility.
VELKARD_CLONES
double amax_pass(Index k, const double* v)
{
    Index i = 0;
    double top = 0.0;
#if VELKARD_VECTOR
    Lanes vtop = {};
    for (; i + kLanes <= k; i += kLanes) {
        Lanes a;
        load(a, v + i);
        raise(vtop, a);
    }
    top = largest(vtop, top);
#endif
    for (; i < k; ++i)
        raise(top, v[i]);
    return top;
}

VELKARD_CLONES
double sy_pass(Index k, double mu, double gamma, double* xk, const double* yk,
               double* ynewk)
{
    return pass_sy<true>(k, mu, gamma, xk, yk, ynewk);
}

VELKARD_CLONES
void ge_pass(Index k, double mu, double cy, double cz, double* xk,
             const double* yk, const double* zk, double* ynewk, double* znewk,
             double& ymax, double& zmax)
{
    pass_ge(k, mu, cy, cz, xk, yk, zk, ynewk, znewk, ymax, zmax);
}

VELKARD_CLONES
void x_pass(Index k, double mu, double* xk, const double* yk)
{
    pass_sy<false>(k, mu, 0.0, xk, yk, nullptr);
}

} // namespace

double amax(Index k, const double* v) { return amax_pass(k, v); }

Index iamax(Index k, const double* v)
{
    Index imax = 1;
    double top = std::fabs(v[0]);
    for (Index i = 2; i <= k; ++i)
        if (std::fabs(v[i - 1]) > top) {
            imax = i;
            top = std::fabs(v[i - 1]);
        }
    return imax;
}

double advance_sy(Index k, double mu, double gamma, double* xk,
                  const double* yk, double* ynewk)
{
    return sy_pass(k, mu, gamma, xk, yk, ynewk);
}

void advance_ge(Index k, double mu, double cy, double cz, double* xk,
                const double* yk, const double* zk, double* ynewk,
                double* znewk, double& ymax, double& zmax)
{
    ge_pass(k, mu, cy, cz, xk, yk, zk, ynewk, znewk, ymax, zmax);
}

void advance_x(Index k, double mu, double* xk, const double* yk)
{
    x_pass(k, mu, xk, yk);
}

void BackwardX::finish(Index k) const
{
    double* x = end - n; // x[0..n-1], the caller's array
    if (2 * k <= n) {
        // The stored x(1..k), at n+1-k..n, lie clear of 1..k.
        for (Index i = 1; i <= k; ++i)
            x[i - 1] = end[-i];
    } else {
        for (Index i = 0, j = n - 1; i < j; ++i, --j) {
            const double a = x[i];
            x[i] = x[j];
            x[j] = a;
        }
    }
    // Positions beyond both k and n-k are what the stored x covered: the
    // caller's entries come back from keep.
    for (Index q = (k + 1 > n + 1 - k ? k + 1 : n + 1 - k); q <= n; ++q)
        x[q - 1] = keep[n - q];
}

} // namespace velkard
