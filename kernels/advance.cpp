// The pass of a 1-by-1 step shared by every engine, with or without the dot
// products of the step after it, the largest magnitude of a vector as
// idamax finds it, and the return of x to natural order (declarations and
// contracts in advance.h).
//
// Each pass is written once over the four lanes of the vector layer
// (simd.h) and built for each of its paths. It takes four entries of each
// end of a pair at a time, the partner block reversed; each entry still
// gets one rounded product and one rounded sum, as the scalar loop that
// finishes the pass gives it (the project compiles without fused
// multiply-add contraction), so that every path gives the same bits. The
// dot products run in four lanes per end of the pairs and per vector, and
// in one scalar sum for what the scalar loop takes, added up in one fixed
// order.
#include "advance.h"

namespace velkard {

namespace {

// What a pass reads and writes: x, y, z and the new y and z stored
// backwards from order k; ynew null for a pass over x alone, a (with b for
// the general pass) null for a pass without dot products. The outputs are
// the largest magnitudes ytop, ztop and the dot products dx, dy, dz.
struct PassArgs {
    Index k;
    double mu, cy, cz;
    double* x;
    const double* y;
    const double* z;
    double* ynew;
    double* znew;
    const double* a; // taken with x and z: t, or c for the general pass
    const double* b; // taken with y: t, or r for the general pass
    double ytop = 0.0, ztop = 0.0, dx = 0.0, dy = 0.0, dz = 0.0; // the outputs
};

// top := max(top, |v|) over the lanes, NaN lanes passed over.
template <class L>
VELKARD_INLINE void raise_magnitude(L& top, const L& v)
{
    L m;
    magnitude(m, v);
    raise(top, m);
}

VELKARD_INLINE void raise_magnitude(double& top, double v)
{
    const double m = std::fabs(v);
    if (m > top)
        top = m;
}

// The blocks v(m..m+3) and v(j..j+3) of a pair, and each reversed.
template <class L>
VELKARD_INLINE void load_pair(L& a, L& b, L& ra, L& rb, const double* v, Index m,
                              Index j)
{
    load(a, v + m);
    load(b, v + j);
    reverse(ra, a);
    reverse(rb, b);
}

// x(m..m+3) and x(j..j+3) of a pair := mu times the partner block of y
// (ra, rb: y's blocks reversed) plus themselves, stored and returned.
template <class L>
VELKARD_INLINE void update_x_pair(L& xa, L& xb, double* x, Index m, Index j,
                                  const L& vmu, const L& ra, const L& rb)
{
    load(xa, x + m);
    load(xb, x + j);
    xa = vmu * rb + xa;
    xb = vmu * ra + xb;
    store(x + m, xa);
    store(x + j, xb);
}

// The symmetric pass. m runs over the first half and j = k-1-m is its
// partner; the loop over lanes takes the blocks m..m+3 and j-3..j at once.
// Both ends of a pair are read before either is written, so ynew may be y.
// With advance false, y stays as it is and ynew is not used. The dot
// products take t(3 + q) with entry q (0-based) of the new x and y
// (p.a = p.b = t).
template <class L, bool advance, bool dots>
VELKARD_INLINE void pass_sy(PassArgs& p)
{
    const Index k = p.k;
    const double mu = p.mu;
    const double gamma = p.cy;
    double* __restrict x = p.x;
    const double* y = p.y;
    double* ynew = p.ynew;
    const double* t3 = dots ? p.a + 2 : nullptr;
    const Index half = k / 2;
    Index m = 0;

    L vmu, vgamma;
    splat(vmu, mu);
    splat(vgamma, gamma);
    // One running maximum and one sum per end of the pairs: a single
    // chain would bound the speed of the loop by its latency.
    L topa = {}, topb = {}, sxa = {}, sxb = {}, sya = {}, syb = {};
    for (; m + 4 <= half; m += 4) {
        const Index j = k - 4 - m;
        L ya, yb, ra, rb, xa, xb;
        load_pair(ya, yb, ra, rb, y, m, j);
        update_x_pair(xa, xb, x, m, j, vmu, ra, rb);
        L ta, tb;
        if constexpr (dots) {
            load(ta, t3 + m);
            load(tb, t3 + j);
            sxa = ta * xa + sxa;
            sxb = tb * xb + sxb;
        }
        if constexpr (advance) {
            const L na = vgamma * rb + ya;
            const L nb = vgamma * ra + yb;
            store(ynew + m, na);
            store(ynew + j, nb);
            raise_magnitude(topa, na);
            raise_magnitude(topb, nb);
            if constexpr (dots) {
                sya = ta * na + sya;
                syb = tb * nb + syb;
            }
        }
    }
    double top = largest(topb, largest(topa, 0.0));
    double tx = 0.0;
    double ty = 0.0;
    for (; m < half; ++m) {
        const Index j = k - 1 - m;
        const double ya = y[m];
        const double yb = y[j];
        x[m] = mu * yb + x[m];
        x[j] = mu * ya + x[j];
        if constexpr (dots) {
            tx = t3[m] * x[m] + tx;
            tx = t3[j] * x[j] + tx;
        }
        if constexpr (advance) {
            ynew[m] = gamma * yb + ya;
            ynew[j] = gamma * ya + yb;
            raise_magnitude(top, ynew[m]);
            raise_magnitude(top, ynew[j]);
            if constexpr (dots) {
                ty = t3[m] * ynew[m] + ty;
                ty = t3[j] * ynew[j] + ty;
            }
        }
    }
    if (k % 2 != 0) {
        const double ym = y[half];
        x[half] = mu * ym + x[half];
        if constexpr (dots)
            tx = t3[half] * x[half] + tx;
        if constexpr (advance) {
            ynew[half] = gamma * ym + ym;
            raise_magnitude(top, ynew[half]);
            if constexpr (dots)
                ty = t3[half] * ynew[half] + ty;
        }
    }
    p.ytop = top;
    if constexpr (dots) {
        p.dx = p.a[1] * mu + ((lane_sum(sxa) + lane_sum(sxb)) + tx);
        p.dy = p.a[1] * gamma + ((lane_sum(sya) + lane_sum(syb)) + ty);
    }
}

// sum_q w(3 + q) v(q) over the k entries of v, in the order of the pass:
// four lanes per end of the pairs (m..m+3 and j..j+3), then the scalar
// loop's entries m, j, m+1, j-1, ... and the middle one, added up as the
// pass adds them; lead is the term w(2) times the step's coefficient.
template <class L>
VELKARD_INLINE double dot_of_pass(Index k, const double* w3, const double* v,
                                  double lead)
{
    const Index half = k / 2;
    Index m = 0;
    L sa = {}, sb = {};
    for (; m + 4 <= half; m += 4) {
        const Index j = k - 4 - m;
        L wa, wb, va, vb;
        load(wa, w3 + m);
        load(wb, w3 + j);
        load(va, v + m);
        load(vb, v + j);
        sa = wa * va + sa;
        sb = wb * vb + sb;
    }
    double t = 0.0;
    for (; m < half; ++m) {
        const Index j = k - 1 - m;
        t = w3[m] * v[m] + t;
        t = w3[j] * v[j] + t;
    }
    if (k % 2 != 0)
        t = w3[half] * v[half] + t;
    return lead + ((lane_sum(sa) + lane_sum(sb)) + t);
}

template <class L, bool dots>
VELKARD_INLINE void pass_ge(PassArgs& p);

// The scalar lanes have no vector registers to spread the general pass's
// eighteen sums and magnitudes over, so the pass there updates first and
// then forms each dot product in a sweep of its own, in the order of the
// one pass: the same bits, with a third of the sums live at a time.
template <>
VELKARD_INLINE void pass_ge<Scalar4, true>(PassArgs& p)
{
    pass_ge<Scalar4, false>(p);
    const double* c3 = p.a + 2;
    const double* r3 = p.b + 2;
    p.dx = dot_of_pass<Scalar4>(p.k, c3, p.x, p.a[1] * p.mu);
    p.dy = dot_of_pass<Scalar4>(p.k, r3, p.ynew, p.b[1] * p.cy);
    p.dz = dot_of_pass<Scalar4>(p.k, c3, p.znew, p.a[1] * p.cz);
}

// The general pass, pair by pair as the symmetric one; ynew may be y and
// znew may be z. The dot products take c(3 + q) (p.a) with entry q of the
// new x and z, r(3 + q) (p.b) with that of the new y.
template <class L, bool dots>
VELKARD_INLINE void pass_ge(PassArgs& p)
{
    const Index k = p.k;
    const double mu = p.mu;
    const double cy = p.cy;
    const double cz = p.cz;
    double* __restrict x = p.x;
    const double* y = p.y;
    const double* z = p.z;
    double* ynew = p.ynew;
    double* znew = p.znew;
    const double* c3 = dots ? p.a + 2 : nullptr;
    const double* r3 = dots ? p.b + 2 : nullptr;
    const Index half = k / 2;
    Index m = 0;

    L vmu, vcy, vcz;
    splat(vmu, mu);
    splat(vcy, cy);
    splat(vcz, cz);
    L ytopa = {}, ytopb = {}, ztopa = {}, ztopb = {};
    L sxa = {}, sxb = {}, sya = {}, syb = {}, sza = {}, szb = {};
    for (; m + 4 <= half; m += 4) {
        const Index j = k - 4 - m;
        L ya, yb, za, zb, ra, rb, sa, sb, xa, xb;
        load_pair(ya, yb, ra, rb, y, m, j);
        load_pair(za, zb, sa, sb, z, m, j);
        update_x_pair(xa, xb, x, m, j, vmu, ra, rb);
        const L na = vcy * sb + ya;
        const L nb = vcy * sa + yb;
        const L wa = vcz * rb + za;
        const L wb = vcz * ra + zb;
        store(ynew + m, na);
        store(ynew + j, nb);
        store(znew + m, wa);
        store(znew + j, wb);
        raise_magnitude(ytopa, na);
        raise_magnitude(ytopb, nb);
        raise_magnitude(ztopa, wa);
        raise_magnitude(ztopb, wb);
        if constexpr (dots) {
            L ca, cb, qa, qb;
            load(ca, c3 + m);
            load(cb, c3 + j);
            load(qa, r3 + m);
            load(qb, r3 + j);
            sxa = ca * xa + sxa;
            sxb = cb * xb + sxb;
            sya = qa * na + sya;
            syb = qb * nb + syb;
            sza = ca * wa + sza;
            szb = cb * wb + szb;
        }
    }
    double ytop = largest(ytopb, largest(ytopa, 0.0));
    double ztop = largest(ztopb, largest(ztopa, 0.0));
    double tx = 0.0;
    double ty = 0.0;
    double tz = 0.0;
    // One entry of the new vectors at position q from the old ones at q and
    // at its partner q' (yq, yp, zq, zp).
    const auto entry = [&](Index q, double yq, double yp, double zq,
                           double zp) {
        x[q] = mu * yp + x[q];
        ynew[q] = cy * zp + yq;
        znew[q] = cz * yp + zq;
        raise_magnitude(ytop, ynew[q]);
        raise_magnitude(ztop, znew[q]);
        if constexpr (dots) {
            tx = c3[q] * x[q] + tx;
            ty = r3[q] * ynew[q] + ty;
            tz = c3[q] * znew[q] + tz;
        }
    };
    for (; m < half; ++m) {
        const Index j = k - 1 - m;
        const double ya = y[m];
        const double yb = y[j];
        const double za = z[m];
        const double zb = z[j];
        entry(m, ya, yb, za, zb);
        entry(j, yb, ya, zb, za);
    }
    if (k % 2 != 0) {
        const double ym = y[half];
        const double zm = z[half];
        entry(half, ym, ym, zm, zm);
    }
    p.ytop = ytop;
    p.ztop = ztop;
    if constexpr (dots) {
        p.dx = p.a[1] * mu + ((lane_sum(sxa) + lane_sum(sxb)) + tx);
        p.dy = p.b[1] * cy + ((lane_sum(sya) + lane_sum(syb)) + ty);
        p.dz = p.a[1] * cz + ((lane_sum(sza) + lane_sum(szb)) + tz);
    }
}

template <class L>
VELKARD_INLINE void pass_amax(PassArgs& p)
{
    const Index k = p.k;
    const double* v = p.y;
    Index i = 0;
    L top = {};
    for (; i + 4 <= k; i += 4) {
        L a;
        load(a, v + i);
        raise_magnitude(top, a);
    }
    double t = largest(top, 0.0);
    for (; i < k; ++i)
        raise_magnitude(t, v[i]);
    p.ytop = t;
}

enum class Kind { amax, x, sy, sy_dots, ge, ge_dots };

template <class L>
VELKARD_INLINE void run(Kind kind, PassArgs& p)
{
    switch (kind) {
    case Kind::amax:
        pass_amax<L>(p);
        return;
    case Kind::x:
        pass_sy<L, false, false>(p);
        return;
    case Kind::sy:
        pass_sy<L, true, false>(p);
        return;
    case Kind::sy_dots:
        pass_sy<L, true, true>(p);
        return;
    case Kind::ge:
        pass_ge<L, false>(p);
        return;
    case Kind::ge_dots:
        pass_ge<L, true>(p);
        return;
    }
}

// The passes of each path.
void run_scalar(Kind kind, PassArgs& p) { run<Scalar4>(kind, p); }
#if VELKARD_SIMD
void run_sse2(Kind kind, PassArgs& p) { run<Pair>(kind, p); }
#endif
#if defined(VELKARD_SIMD_AVX2)
VELKARD_TARGET_AVX2 void run_avx2(Kind kind, PassArgs& p)
{
    run<Quad>(kind, p);
}
#endif

void run_on(Simd path, Kind kind, PassArgs& p)
{
    switch (path) {
#if defined(VELKARD_SIMD_AVX2)
    case Simd::fma:
    case Simd::avx2:
        run_avx2(kind, p);
        return;
#endif
#if VELKARD_SIMD
    case Simd::sse2:
        run_sse2(kind, p);
        return;
#endif
    default:
        run_scalar(kind, p);
        return;
    }
}

} // namespace

double amax(Index k, const double* v, Simd path)
{
    PassArgs p{};
    p.k = k;
    p.y = v;
    run_on(path, Kind::amax, p);
    return p.ytop;
}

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

// The arguments of each entry, in the order of PassArgs: k, mu, cy, cz, x,
// y, z, ynew, znew, a, b.
double advance_sy(Index k, double mu, double gamma, double* xk,
                  const double* yk, double* ynewk, Simd path)
{
    PassArgs p{k, mu, gamma, 0.0, xk, yk, nullptr, ynewk, nullptr, nullptr, nullptr};
    run_on(path, Kind::sy, p);
    return p.ytop;
}

double advance_sy_dots(Index k, double mu, double gamma, double* xk,
                       const double* yk, double* ynewk, const double* t,
                       double& dx, double& dy, Simd path)
{
    PassArgs p{k, mu, gamma, 0.0, xk, yk, nullptr, ynewk, nullptr, t, t};
    run_on(path, Kind::sy_dots, p);
    dx = p.dx;
    dy = p.dy;
    return p.ytop;
}

void advance_ge(Index k, double mu, double cy, double cz, double* xk,
                const double* yk, const double* zk, double* ynewk,
                double* znewk, double& ymax, double& zmax, Simd path)
{
    PassArgs p{k, mu, cy, cz, xk, yk, zk, ynewk, znewk, nullptr, nullptr};
    run_on(path, Kind::ge, p);
    ymax = p.ytop;
    zmax = p.ztop;
}

void advance_ge_dots(Index k, double mu, double cy, double cz, double* xk,
                     const double* yk, const double* zk, double* ynewk,
                     double* znewk, const double* r, const double* c,
                     double& ymax, double& zmax, double& dx, double& dy,
                     double& dz, Simd path)
{
    PassArgs p{k, mu, cy, cz, xk, yk, zk, ynewk, znewk, c, r};
    run_on(path, Kind::ge_dots, p);
    ymax = p.ytop;
    zmax = p.ztop;
    dx = p.dx;
    dy = p.dy;
    dz = p.dz;
}

void advance_x(Index k, double mu, double* xk, const double* yk, Simd path)
{
    PassArgs p{};
    p.k = k;
    p.mu = mu;
    p.x = xk;
    p.y = yk;
    run_on(path, Kind::x, p);
}

void BackwardX::finish(Index k)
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
