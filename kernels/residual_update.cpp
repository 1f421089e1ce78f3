// RefinementResidual: the residuals of residual_update.h.
//
// T v is the first n entries of the cyclic convolution of v (padded with
// zeros to the power of two N >= 2n - 1) with g: g(0) = r(1), g(m) =
// c(m + 1) and g(N - m) = r(m + 1) for m = 1..n - 1, zeros between. g is
// scaled by a power of two into [1, 2) and each difference too, so that no
// transform overflows or underflows; the product is scaled back exactly.
#include "residual_update.h"

#include <cmath>

#include "cpair.h"
#include "doubled_residual.h"
#include "exact_residual.h"
#include "fft.h"
#include "util.h"

namespace velkard {

namespace {

bool finite_entries(Index n, const double* v)
{
    for (Index i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// The exponent e with 2^e m in [1, 2) for a finite m > 0.
int unit_exponent(double m) { return -std::ilogb(m); }

// A largest magnitude that exact_residual takes: 0, or within
// [2^-256, 2^256].
bool exact_range(double m)
{
    return m == 0.0 || (m >= 0x1p-256 && m <= 0x1p256);
}

} // namespace

Index refinement_residual_length(Index n)
{
    if (n < kUpdateMin)
        return n;
    const Index transforms = 5 * fft_length(2 * n - 1);
    const Index exact = exact_residual_work_length(n);
    return n + (transforms > exact ? transforms : exact);
}

RefinementResidual::RefinementResidual(Index n, const double* r,
                                       const double* c, const double* b,
                                       double* work, double* xr)
    : n_(n), r_(r), c_(c), b_(b), den_(work), xr_(xr)
{
    fast_ = n >= kUpdateMin && finite_entries(n, r)
            && finite_entries(n - 1, c + 1) && finite_entries(n, b);
    if (!fast_)
        return;
    len_ = fft_length(2 * n - 1);
    for (Index m = len_; m > 1; m /= 2)
        ++levels_;
    g_ = work + n;
    d_ = g_ + 2 * len_;
    tw_ = d_ + 2 * len_;

    double gmax = 0.0;
    for (Index k = 0; k < n; ++k)
        gmax = std::fmax(gmax, std::fabs(r[k]));
    for (Index k = 1; k < n; ++k)
        gmax = std::fmax(gmax, std::fabs(c[k]));
    gscale_ = gmax > 0.0 ? unit_exponent(gmax) : 0;
    double bmax = 0.0;
    for (Index i = 0; i < n; ++i)
        bmax = std::fmax(bmax, std::fabs(b[i]));
    exact_ = n <= kExactResidualMaxOrder && exact_range(gmax)
             && exact_range(bmax);
    double squares = 0.0;
    for (Index k = 0; k < n; ++k)
        squares = squares + std::ldexp(r[k], gscale_) * std::ldexp(r[k], gscale_);
    for (Index k = 1; k < n; ++k)
        squares = squares + std::ldexp(c[k], gscale_) * std::ldexp(c[k], gscale_);
    gnorm_ = std::ldexp(std::sqrt(squares), -gscale_);
}

// d_ := N times the cyclic convolution of v, v(i) = 2^scale entry(i) for
// i < n and 0 beyond, with the sequence whose transform g_ holds.
template <class Entry>
void RefinementResidual::convolve(int scale, Entry entry)
{
    for (Index i = 0; i < n_; ++i) {
        d_[2 * i] = std::ldexp(entry(i), scale);
        d_[2 * i + 1] = 0.0;
    }
    for (Index k = 2 * n_; k < 2 * len_; ++k)
        d_[k] = 0.0;
    fft(len_, d_, tw_, false);
    for (Index k = 0; k < len_; ++k)
        put(d_, k, get(d_, k) * get(g_, k));
    fft(len_, d_, tw_, true);
}

// The bound on each entry of a product by convolve of a vector whose
// largest |entry| is vmax.
double RefinementResidual::product_bound(double vmax) const
{
    return 2.0 * (34.0 * static_cast<double>(levels_) + 4.0) * 0x1p-53
               * gnorm_ * (std::sqrt(static_cast<double>(n_)) * vmax)
           + 0x1p-1074;
}

// The transform of g scaled into [1, 2), or of |g| when magnitudes is set.
void RefinementResidual::prepare(bool magnitudes)
{
    for (Index k = 0; k < 2 * len_; ++k)
        g_[k] = 0.0;
    const auto entry = [&](double v) {
        const double s = std::ldexp(v, gscale_);
        return magnitudes ? std::fabs(s) : s;
    };
    g_[0] = entry(r_[0]);
    for (Index m = 1; m < n_; ++m) {
        g_[2 * m] = entry(c_[m]);
        g_[2 * (len_ - m)] = entry(r_[m]);
    }
    if (!twiddled_)
        fft_twiddles(len_, tw_);
    twiddled_ = true;
    fft(len_, g_, tw_, false);
    prepared_ = !magnitudes;
}

// The residual of x from the products in res and den_, failed of whose rows
// are not kept: those formed by the rows, or all rows when more than n/8
// fail. Returns the largest ratio.
template <class Kept>
double RefinementResidual::settle(const double* x, double* res, Index failed,
                                  Kept kept)
{
    if (failed > n_ / 8)
        return rows(x, res);
    if (failed > 0)
        reverse_into(n_, x, xr_);
    double be = 0.0;
    for (Index i = 1; i <= n_; ++i) {
        if (!kept(i))
            doubled_residual_rows(n_, r_, c_, b_, x, xr_, i, i, res, den_);
        be = dmax(be, backward_ratio(at(res, i), at(den_, i)));
    }
    return be;
}

double RefinementResidual::rows(const double* x, double* res)
{
    reverse_into(n_, x, xr_);
    return doubled_residual_rows(n_, r_, c_, b_, x, xr_, 1, n_, res, den_);
}

// The residual exact but for E (exact_residual.h), and the denominators
// |b(i)| + (|T| |x|)(i) through the FFT, within Ed of each. A row keeps
// both where Ed is at most 2^-20 of its denominator and E at most half the
// rows' tolerance; it is formed by the rows otherwise, and all rows are
// when more than n/8 fail.
double RefinementResidual::first(const double* x, double* res)
{
    if (!fast_)
        return rows(x, res);
    double xlargest = 0.0;
    for (Index i = 0; i < n_; ++i)
        xlargest = std::fmax(xlargest, std::fabs(x[i]));
    if (!exact_ || xlargest == 0.0 || !exact_range(xlargest))
        return rows(x, res);
    const double bound = exact_residual(n_, r_, c_, b_, x, g_, res);

    prepare(true);
    const int xscale = unit_exponent(xlargest);
    convolve(xscale, [&](Index i) { return std::fabs(x[i]); });
    const double dbound = product_bound(xlargest);
    const double tol = 0.5 * static_cast<double>(n_) * 0x1p-76;
    const int back = -xscale - gscale_ - static_cast<int>(levels_);
    const auto kept = [&](Index i) {
        return dbound <= 0x1p-20 * at(den_, i) && bound <= tol * at(den_, i);
    };
    Index failed = 0;
    for (Index i = 1; i <= n_; ++i) {
        at(den_, i) = std::fabs(at(b_, i)) + std::ldexp(d_[2 * (i - 1)], back);
        if (!kept(i))
            ++failed;
    }
    return settle(x, res, failed, kept);
}

double RefinementResidual::next(const double* before, const double* x,
                                double* res)
{
    if (!fast_)
        return rows(x, res);
    double dlargest = 0.0;
    for (Index i = 0; i < n_; ++i)
        dlargest = std::fmax(dlargest, std::fabs(x[i] - before[i]));
    if (dlargest == 0.0)
        return rows(x, res);
    if (!prepared_)
        prepare(false);

    const int dscale = unit_exponent(dlargest);
    convolve(dscale, [&](Index i) { return x[i] - before[i]; });

    const double bound = product_bound(dlargest);
    const double tol = static_cast<double>(n_) * 0x1p-76;
    const int back = -dscale - gscale_ - static_cast<int>(levels_);
    // A row is formed again where the bound is too large for its
    // denominator, and where the update leaves it within the bound of 0, so
    // that a residual that is exactly 0 comes out 0.
    const auto kept = [&](Index i) {
        return bound <= tol * at(den_, i) && bound < std::fabs(at(res, i));
    };
    Index failed = 0;
    for (Index i = 1; i <= n_; ++i) {
        const double product = std::ldexp(d_[2 * (i - 1)], back);
        if (!std::isfinite(product))
            return rows(x, res);
        at(res, i) = at(res, i) - product;
        if (!kept(i))
            ++failed;
    }
    return settle(x, res, failed, kept);
}

} // namespace velkard
