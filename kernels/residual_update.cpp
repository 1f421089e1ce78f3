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

} // namespace

Index refinement_residual_length(Index n)
{
    return n < kUpdateMin ? n : n + 5 * fft_length(2 * n - 1);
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
    double squares = 0.0;
    for (Index k = 0; k < n; ++k)
        squares = squares + std::ldexp(r[k], gscale_) * std::ldexp(r[k], gscale_);
    for (Index k = 1; k < n; ++k)
        squares = squares + std::ldexp(c[k], gscale_) * std::ldexp(c[k], gscale_);
    gnorm_ = std::ldexp(std::sqrt(squares), -gscale_);
}

// The transform of the scaled g and the twiddles, on the first update.
void RefinementResidual::prepare()
{
    for (Index k = 0; k < 2 * len_; ++k)
        g_[k] = 0.0;
    g_[0] = std::ldexp(r_[0], gscale_);
    for (Index m = 1; m < n_; ++m) {
        g_[2 * m] = std::ldexp(c_[m], gscale_);
        g_[2 * (len_ - m)] = std::ldexp(r_[m], gscale_);
    }
    fft_twiddles(len_, tw_);
    fft(len_, g_, tw_, false);
    prepared_ = true;
}

double RefinementResidual::rows(const double* x, double* res)
{
    reverse_into(n_, x, xr_);
    return doubled_residual_rows(n_, r_, c_, b_, x, xr_, 1, n_, res, den_);
}

double RefinementResidual::first(const double* x, double* res)
{
    return rows(x, res);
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
        prepare();

    const int dscale = unit_exponent(dlargest);
    for (Index i = 0; i < n_; ++i) {
        d_[2 * i] = std::ldexp(x[i] - before[i], dscale);
        d_[2 * i + 1] = 0.0;
    }
    for (Index k = 2 * n_; k < 2 * len_; ++k)
        d_[k] = 0.0;
    fft(len_, d_, tw_, false);
    for (Index k = 0; k < len_; ++k)
        put(d_, k, get(d_, k) * get(g_, k));
    fft(len_, d_, tw_, true);

    const double bound =
        2.0 * (34.0 * static_cast<double>(levels_) + 4.0) * 0x1p-53 * gnorm_
            * (std::sqrt(static_cast<double>(n_)) * dlargest)
        + 0x1p-1074;
    const double tol = static_cast<double>(n_) * 0x1p-76;
    const int back = -dscale - gscale_ - static_cast<int>(levels_);
    Index failed = 0;
    for (Index i = 0; i < n_; ++i) {
        const double product = std::ldexp(d_[2 * i], back);
        if (!std::isfinite(product))
            return rows(x, res);
        res[i] = res[i] - product;
        if (!(bound <= tol * den_[i]))
            ++failed;
    }
    if (failed > n_ / 8)
        return rows(x, res);

    if (failed > 0)
        reverse_into(n_, x, xr_);
    double be = 0.0;
    for (Index i = 1; i <= n_; ++i) {
        if (!(bound <= tol * at(den_, i)))
            doubled_residual_rows(n_, r_, c_, b_, x, xr_, i, i, res, den_);
        be = dmax(be, backward_ratio(at(res, i), at(den_, i)));
    }
    return be;
}

} // namespace velkard
