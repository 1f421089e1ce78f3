/*
 * Judges numerical results by bit identity, by largest-entry error, or by a residual from a plain
 * O(n^2) Toeplitz product. Matrix entries come one at a time from entry(r, c, i, j), so no matrix
 * is stored. A NaN met in an error or residual sum is returned to the caller.
 */
#include "compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vt {

namespace {

std::uint64_t bits(double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

} // namespace

// Unlike ==, this tells +0 from -0 and accepts a NaN against one with the same payload.
bool same_bits(double a, double b) { return bits(a) == bits(b); }

bool same_bits(const double* a, const double* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!same_bits(a[i], b[i]))
            return false;
    return true;
}

bool same_bits(const Vec& a, const Vec& b)
{
    return a.size() == b.size() && same_bits(a.data(), b.data(), a.size());
}

double relative_error(const Vec& x, const Vec& y)
{
    if (x.size() != y.size())
        return std::numeric_limits<double>::infinity();
    double d = 0.0, m = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double e = std::fabs(x[i] - y[i]);
        // std::max(d, NaN) keeps d, so without this return a NaN would vanish from the result.
        if (std::isnan(e))
            return e;
        d = std::max(d, e);
        m = std::max(m, std::fabs(y[i]));
    }
    return d / m;
}

Vec toeplitz_times(const Vec& r, const Vec& c, const Vec& x)
{
    const std::size_t n = x.size();
    Vec y(n);
    for (std::size_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            s += entry(r, c, i, j) * x[j];
        y[i] = s;
    }
    return y;
}

// max-norm of T x - b over ||T|| ||x||, with ||T|| the largest absolute row sum; x needs at least
// b.size() entries.
double residual(const Vec& r, const Vec& c, const Vec& x, const Vec& b)
{
    const std::size_t n = b.size();
    double res = 0.0, tnorm = 0.0, xnorm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double s = -b[i], row = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double tij = entry(r, c, i, j);
            s += tij * x[j];
            row += std::fabs(tij);
        }
        if (std::isnan(s))
            return s;
        res = std::max(res, std::fabs(s));
        tnorm = std::max(tnorm, row);
        xnorm = std::max(xnorm, std::fabs(x[i]));
    }
    // Keeps x = 0 with b = 0 from becoming 0 / 0.
    return res == 0.0 ? 0.0 : res / (tnorm * xnorm);
}

bool refined_berr_agrees(double berr, double direct, long long n,
                         long long iter)
{
    if (n < 512 || std::isnan(direct))
        return same_bits(berr, direct);
    const double steps = static_cast<double>(iter + 1);
    const double size = static_cast<double>(n);
    // For n = 512 and iter = 1 the slack is 2^-19 direct + 3 * 2^-66; a NaN berr fails the
    // comparison.
    return std::fabs(berr - direct)
           <= steps * (size * 0x1p-29 * direct + 3.0 * size * 0x1p-76);
}

} // namespace vt
