#include "testutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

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

Vec toeplitz(const Vec& r, const Vec& c)
{
    const std::size_t n = r.size();
    Vec a(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i)
            a[i + j * n] = j >= i ? r[j - i] : c[i - j];
    return a;
}

Vec lu_solve(Vec a, Vec b)
{
    const Index n = static_cast<Index>(b.size());
    const Index one = 1;
    std::vector<Index> ipiv(b.size());
    Index info = 0;
    dgesv_(&n, &one, a.data(), &n, ipiv.data(), b.data(), &n, &info);
    if (info != 0)
        throw std::runtime_error("dgesv: singular matrix");
    return b;
}

double residual(const Vec& r, const Vec& c, const Vec& x, const Vec& b)
{
    const std::size_t n = b.size();
    double res = 0.0, tnorm = 0.0, xnorm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double s = -b[i], row = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double tij = j >= i ? r[j - i] : c[i - j];
            s += tij * x[j];
            row += std::fabs(tij);
        }
        if (std::isnan(s))
            return s;  // fails every bound, as a NaN in x must
        res = std::max(res, std::fabs(s));
        tnorm = std::max(tnorm, row);
        xnorm = std::max(xnorm, std::fabs(x[i]));
    }
    return res / (tnorm * xnorm);
}

double relative_error(const Vec& x, const Vec& y)
{
    double d = 0.0, m = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A NaN difference makes the error NaN, which fails every bound.
        const double e = std::fabs(x[i] - y[i]);
        d = std::isnan(e) ? e : std::max(d, e);
        m = std::max(m, std::fabs(y[i]));
        if (std::isnan(d))
            break;
    }
    return d / m;
}

bool same_bits(const Vec& a, const Vec& b)
{
    return a.size() == b.size()
           && (a.empty()
               || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

Vec uniform(std::size_t n, double lo, double hi, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> dist(lo, hi);
    Vec v(n);
    for (double& e : v)
        e = dist(rng);
    return v;
}

} // namespace vt
