/*
 * Runs the solvers on freshly allocated buffers filled with a sentinel and supplies dense
 * reference results to compare them with. The solve wrappers copy the inputs, make the call, then
 * report a changed input as a non-fatal failure, so the outputs still reach the test. The dense
 * side expands the defining vectors with toeplitz and hands the matrix to LAPACK. Nothing is kept
 * between calls; random draws advance the engine the caller passes in.
 */
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "../kernels/checked.h"

// Fortran interface, so scalars go by pointer too. The call overwrites a with its LU factors and b
// with the solution, which is why the helpers below take their matrices by value.
extern "C" void dgesv_(const Index* n, const Index* nrhs, double* a,
                       const Index* lda, Index* ipiv, double* b,
                       const Index* ldb, Index* info);

namespace vt {

Workspace::Workspace(Index n, Index pmax)
    : work(static_cast<std::size_t>(std::max<Index>(velkard_lwork(pmax), 1)), kSentinel),
      vwork(static_cast<std::size_t>(std::max<Index>(velkard_lvwork(n, pmax), 1)), kSentinel),
      wwork(static_cast<std::size_t>(std::max<Index>(velkard_lvwork(n, pmax), 1)), kSentinel)
{
}

namespace {

// The clamp comes before the cast: a size of -1 for arguments out of range would otherwise turn
// into a huge unsigned count. Both -1 and 0 give one entry.
std::size_t size(Index n) { return static_cast<std::size_t>(std::max<Index>(n, 1)); }

Solved outputs(std::size_t n, Index job, Index lwork, Index lvwork)
{
    Solved o;
    o.x.assign(n, kSentinel);
    // With job = 0 the single entry is still a sentinel, so a stray write to sigma shows up.
    o.sigma.assign(job != 0 ? n : 1, kSentinel);
    o.work.assign(size(lwork), kSentinel);
    o.vwork.assign(size(lvwork), kSentinel);
    return o;
}

void expect_work_untouched(const Solved& o, Index pmax)
{
    // Covers pmax of zero and below as well, where work is one entry long.
    if (pmax <= 2) {
        EXPECT_TRUE(same_bits(o.work, Vec(o.work.size(), kSentinel)))
            << "work was touched with pmax = " << pmax;
    }
}

} // namespace

Solved solve_sy(const Vec& t, const Vec& b, Index pmax, Index job, Index lwork)
{
    const Index n = static_cast<Index>(t.size());
    // lwork only sets the length of the buffer; dsytep has no argument that would tell it that
    // length.
    Solved o = outputs(t.size(), job, lwork < 0 ? velkard_lwork(pmax) : lwork,
                       velkard_lvwork(n, pmax));
    const Vec t0 = t, b0 = b;
    dsytep(&n, t.data(), b.data(), &pmax, &job, o.work.data(), o.vwork.data(),
           o.x.data(), &o.cond1, &o.cond2, &o.nlook, o.sigma.data(), &o.info);
    EXPECT_TRUE(same_bits(t, t0)) << "t was written";
    EXPECT_TRUE(same_bits(b, b0)) << "b was written";
    expect_work_untouched(o, pmax);
    return o;
}

Solved solve_ge(const Vec& r, const Vec& c, const Vec& b, Index pmax, Index job)
{
    const Index n = static_cast<Index>(r.size());
    Solved o = outputs(r.size(), job, velkard_lwork(pmax), velkard_lvwork(n, pmax));
    // Must come before the call, while vwork still holds nothing but sentinels.
    o.wwork = o.vwork;
    const Vec r0 = r, c0 = c, b0 = b;
    dgetep(&n, r.data(), c.data(), b.data(), &pmax, &job, o.work.data(),
           o.vwork.data(), o.wwork.data(), o.x.data(), &o.cond1, &o.cond2,
           &o.nlook, o.sigma.data(), &o.info);
    EXPECT_TRUE(same_bits(r, r0)) << "r was written";
    EXPECT_TRUE(same_bits(c, c0)) << "c was written";
    EXPECT_TRUE(same_bits(b, b0)) << "b was written";
    expect_work_untouched(o, pmax);
    return o;
}

Checked solve_checked(const Vec& r, const Vec& c, const Vec& b, Index pmax,
                      bool general, const velkard::Allocator& alloc)
{
    // The order comes from b, so r needs as many entries, and c too when general is true.
    const Index n = static_cast<Index>(b.size());
    Vec work(size(velkard_lwork(pmax)), kSentinel);
    Vec vwork(size(velkard_lvwork(n, pmax)), kSentinel);
    Vec wwork(size(velkard_lvwork(n, pmax)), kSentinel);
    Vec cwork(size(velkard_lcwork(n)), kSentinel);
    Checked o;
    o.x.assign(b.size(), kSentinel);
    const Vec r0 = r, c0 = c, b0 = b;
    if (general)
        velkard::getsc(&n, r.data(), c.data(), b.data(), &pmax, work.data(),
                       vwork.data(), wwork.data(), cwork.data(), o.x.data(),
                       &o.cond1, &o.cond2, &o.nlook, &o.eta, &o.path, &o.info,
                       alloc);
    else
        velkard::sytsc(&n, r.data(), b.data(), &pmax, work.data(),
                       vwork.data(), cwork.data(), o.x.data(), &o.cond1,
                       &o.cond2, &o.nlook, &o.eta, &o.path, &o.info, alloc);
    EXPECT_TRUE(same_bits(r, r0) && same_bits(c, c0) && same_bits(b, b0))
        << "an input was written";
    return o;
}

Vec toeplitz(const Vec& r, const Vec& c)
{
    const std::size_t n = r.size();
    Vec a(n * n);
    // The diagonal is r[0]; c[0] is not read. For r = (1, 2, 3) and c = (1, 5, 6) the columns are
    // (1, 5, 6), (2, 1, 5) and (3, 2, 1).
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i)
            a[i + j * n] = j >= i ? r[j - i] : c[i - j];
    return a;
}

Vec banded(const Vec& head, std::size_t n)
{
    Vec v(n, 0.0);
    // head may hold at most n entries, because the copy does not check the length of v.
    std::copy(head.begin(), head.end(), v.begin());
    return v;
}

double asum(const Vec& v)
{
    double s = 0.0;
    for (double e : v)
        s += std::fabs(e);
    return s;
}

double norm_inf(const Vec& v)
{
    double m = 0.0;
    for (double e : v)
        m = std::max(m, std::fabs(e));
    return m;
}

double norm1(const Vec& a, Index n)
{
    double m = 0.0;
    for (Index j = 0; j < n; ++j) {
        double s = 0.0;
        for (Index i = 0; i < n; ++i)
            s += std::fabs(a[static_cast<std::size_t>(i + j * n)]);
        m = std::max(m, s);
    }
    return m;
}

double inverse_norm1(Vec a, Index n)
{
    Vec inv(static_cast<std::size_t>(n * n), 0.0);
    // With the identity as its n right-hand sides, the solve leaves the inverse in inv.
    for (Index i = 0; i < n; ++i)
        inv[static_cast<std::size_t>(i + i * n)] = 1.0;
    std::vector<Index> ipiv(static_cast<std::size_t>(n));
    Index info = 0;
    dgesv_(&n, &n, a.data(), &n, ipiv.data(), inv.data(), &n, &info);
    return info != 0 ? INFINITY : norm1(inv, n);
}

double dense_cond(const Vec& r, const Vec& c)
{
    const Index n = static_cast<Index>(r.size());
    const Vec a = toeplitz(r, c);
    return norm1(a, n) * inverse_norm1(a, n);
}

Vec lu_solve(Vec a, Vec b)
{
    const Index n = static_cast<Index>(b.size());
    const Index one = 1;
    std::vector<Index> ipiv(b.size());
    Index info = 0;
    dgesv_(&n, &one, a.data(), &n, ipiv.data(), b.data(), &n, &info);
    // A failed solve leaves no solution in b, so it throws rather than return one.
    if (info != 0)
        throw std::runtime_error("dgesv: singular matrix");
    return b;
}

bool close(double got, double want, double tol)
{
    // These values need an exact match: a relative tolerance of zero allows nothing, and the
    // difference of two infinities is NaN. The sign bit tells -0 from +0.
    if (want == kSentinel || std::isinf(want) || want == 0.0)
        return got == want && std::signbit(got) == std::signbit(want);
    return std::fabs(got - want) <= tol * std::fabs(want);
}

void expect_close(const Vec& got, const Vec& want, double tol, const char* what)
{
    // Stops here on a size mismatch, since the loop indexes want by the length of got.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(close(got[i], want[i], tol))
            << what << "(" << i + 1 << ") = " << got[i] << ", expected "
            << want[i];
}

void singular_values(double a, double b, double c, double d, long double& smax,
                     long double& smin)
{
    const long double la = a, lb = b, lc = c, ld = d;
    // p and q are the sum and the difference of the two singular values, in an order set by the
    // sign of the determinant, so p + q is twice the larger. For diag(3, 4), p = 7 and q = 1 give
    // smax = 4 and smin = 12 / 4 = 3.
    const long double p = std::sqrt((la + ld) * (la + ld) + (lb - lc) * (lb - lc));
    const long double q = std::sqrt((la - ld) * (la - ld) + (lb + lc) * (lb + lc));
    smax = (p + q) / 2;
    // Dividing the determinant avoids the cancellation that subtracting p and q would suffer when
    // the matrix is nearly singular.
    smin = smax == 0 ? 0 : std::fabs(la * ld - lb * lc) / smax;
}

Vec uniform(std::size_t n, double lo, double hi, std::mt19937_64& rng)
{
    // The standard leaves the algorithm of this distribution open, so one seed can give different
    // values under another standard library.
    std::uniform_real_distribution<double> dist(lo, hi);
    Vec v(n);
    for (double& e : v)
        e = dist(rng);
    return v;
}

std::vector<velkard::Simd> simd_paths()
{
    std::vector<velkard::Simd> v;
    for (velkard::Simd p : {velkard::Simd::scalar, velkard::Simd::sse2,
                            velkard::Simd::avx2, velkard::Simd::fma})
        if (velkard::simd_available(p))
            v.push_back(p);
    return v;
}

const char* simd_name(velkard::Simd p)
{
    switch (p) {
    case velkard::Simd::scalar:
        return "scalar";
    case velkard::Simd::sse2:
        return "sse2";
    case velkard::Simd::avx2:
        return "avx2";
    case velkard::Simd::fma:
        return "fma";
    }
    return "?";
}

} // namespace vt
