// product_prepare, product_method, product_residual: b - T x for a Toeplitz
// T in working precision.
//
//   work(1)        ||T||_inf
//   work(2)        the method: 0 direct, 1 FFT
//   work(3..)      the FFT method's tables (below); the direct method keeps
//                  none and reads r and c
//
// The FFT method embeds T in the circulant C of order len = fft_length(2n -
// 1) whose first column is a = (r(1), c(2..n), 0, ..., 0, r(n..2)): the
// first n entries of C (x, 0) are T x. Both a and (x, 0) are real, so each
// is transformed by one complex fft of length len/2 of its entries taken in
// pairs (even + i odd), whose transform E + i O gives the real sequence's
// spectrum X(k) = E(k) + w^k O(k), w = exp(-2 pi i / len), at k = 0..len/2;
// the product's spectrum is folded back the same way before the inverse.
// Every operation is a sum, a product with the data or with a fixed
// twiddle, or a scaling by a power of two, so that scaling T or x by a
// power of two scales the result by it exactly, barring underflow and
// overflow.
#include "tproduct.h"

#include <cmath>
#include <limits>

#include "cpair.h"
#include "fft.h"
#include "util.h"

namespace velkard {

namespace {

const Index kHead = 2;

// The FFT method is taken when the direct method's multiply-adds exceed
// kFftWeight len log2 len: measured on x86-64, the two transforms of length
// len/2 and their O(len) passes took about 0.8 ns per len log2 len and a
// multiply-add of the direct method 0.2 ns (up to 0.5 ns on diagonals
// shorter than 100), so that the two met at this count within 25% from
// n = 64 (dense) to n = 10000 (a band of about 125).
const double kFftWeight = 4.0;

// The direct method below this order whatever the weight above: the FFT
// method needs len/2 >= 4.
const Index kFftMinOrder = 4;

// The FFT method's tables in work: the twiddles of length len and len/2,
// the spectrum A(k) of a at k = 0..len/2, and the storage of one product.
struct Tables {
    Index len;
    double* twl;       // len reals
    double* twh;       // len/2 reals
    double* spectrum;  // len/2 + 1 complex
    double* z;         // len/2 + 1 complex
};

Tables tables(Index n, double* work)
{
    const Index len = fft_length(2 * n - 1);
    double* twl = work + kHead;
    double* twh = twl + len;
    double* spectrum = twh + len / 2;
    return {len, twl, twh, spectrum, spectrum + len + 2};
}

// z(k), k = 0..len/2 (len + 2 reals) := the spectrum of the real sequence
// held on entry in z's first len reals.
void real_forward(Index len, double* z, const double* twl, const double* twh)
{
    const Index half = len / 2;
    fft(half, z, twh, false);
    // E(k) = (Z(k) + conj Z(half - k)) / 2, O(k) = (Z(k) - conj Z(half - k))
    // / 2i, and X(half - k) = conj(E(k) - w^k O(k)); Z(half) is Z(0).
    const Cx z0 = get(z, 0);
    put(z, 0, {z0.re + z0.im, 0.0});
    put(z, half, {z0.re - z0.im, 0.0});
    for (Index k = 1; 2 * k <= half; ++k) {
        const Cx zk = get(z, k);
        const Cx zm = get(z, half - k);
        const Cx even = 0.5 * (zk + conj(zm));
        const Cx odd = 0.5 * times_minus_i(zk - conj(zm));
        const Cx wodd = get(twl, k) * odd;
        put(z, k, even + wodd);
        put(z, half - k, conj(even - wodd));
    }
}

// The inverse of real_forward, times len/2: z's first len reals := len/2
// times the real sequence whose spectrum at k = 0..len/2 z holds on entry.
void real_backward(Index len, double* z, const double* twl, const double* twh)
{
    const Index half = len / 2;
    // Z(k) = E(k) + i O(k) with E(k) = (Y(k) + conj Y(half - k)) / 2 and
    // O(k) = (Y(k) - conj Y(half - k)) conj(w^k) / 2; Z(half - k) is
    // conj E(k) + i conj O(k). At k = 0 the second write lands in Z(half),
    // which the transform does not read.
    for (Index k = 0; 2 * k <= half; ++k) {
        const Cx yk = get(z, k);
        const Cx ym = get(z, half - k);
        const Cx even = 0.5 * (yk + conj(ym));
        const Cx odd = 0.5 * ((yk - conj(ym)) * conj(get(twl, k)));
        put(z, k, even + times_i(odd));
        put(z, half - k, conj(even) + times_i(conj(odd)));
    }
    fft(half, z, twh, true);
}

// ||T||_inf: row i sums |r(1..n - i + 1)| and |c(2..i)|, the first from
// prefix sums of |r| kept in rsum (n reals), the second running.
double norm_inf(Index n, const double* r, const double* c, double* rsum)
{
    double s = 0.0;
    for (Index k = 1; k <= n; ++k) {
        s = s + std::fabs(at(r, k));
        at(rsum, k) = s;
    }
    double below = 0.0;
    double norm = 0.0;
    for (Index i = 1; i <= n; ++i) {
        if (i >= 2)
            below = below + std::fabs(at(c, i));
        norm = dmax(norm, at(rsum, n - i + 1) + below);
    }
    return norm;
}

// The multiply-adds of the direct method: n - k + 1 for each nonzero r(k)
// or c(k) (k >= 2), counted in double: exactly up to 2^53, and within a
// rounding beyond, which the comparison with the FFT's cost can bear.
double direct_terms(Index n, const double* r, const double* c)
{
    double terms = 0.0;
    for (Index k = 1; k <= n; ++k) {
        if (at(r, k) != 0.0)
            terms = terms + static_cast<double>(n - k + 1);
        if (k >= 2 && at(c, k) != 0.0)
            terms = terms + static_cast<double>(n - k + 1);
    }
    return terms;
}

// res := b - T x diagonal by diagonal, skipping the zero ones.
void direct(Index n, const double* r, const double* c, const double* b,
            const double* x, double* res)
{
    for (Index i = 1; i <= n; ++i)
        at(res, i) = at(b, i);
    for (Index k = 1; k <= n; ++k) {
        const double rk = at(r, k);
        if (rk != 0.0)
            for (Index i = 1; i <= n - k + 1; ++i)
                at(res, i) = at(res, i) - rk * at(x, i + k - 1);
    }
    for (Index k = 2; k <= n; ++k) {
        const double ck = at(c, k);
        if (ck != 0.0)
            for (Index i = k; i <= n; ++i)
                at(res, i) = at(res, i) - ck * at(x, i - k + 1);
    }
}

// res := b - T x through the circulant embedding.
void circulant(Index n, const double* b, const double* x, const Tables& t,
               double* res)
{
    const Index half = t.len / 2;
    for (Index i = 0; i < n; ++i)
        t.z[i] = x[i];
    for (Index i = n; i < t.len; ++i)
        t.z[i] = 0.0;
    real_forward(t.len, t.z, t.twl, t.twh);
    for (Index k = 0; k <= half; ++k)
        put(t.z, k, get(t.spectrum, k) * get(t.z, k));
    real_backward(t.len, t.z, t.twl, t.twh);
    const double scale = 1.0 / static_cast<double>(half);
    for (Index i = 0; i < n; ++i)
        res[i] = b[i] - scale * t.z[i];
}

} // namespace

void product_prepare(Index n, const double* r, const double* c, double* work)
{
    at(work, 1) = norm_inf(n, r, c, work + kHead);

    Index levels = 0;
    const Index len = fft_length(2 * n - 1);
    for (Index m = len; m > 1; m /= 2)
        ++levels;
    const double fft_cost =
        kFftWeight * static_cast<double>(len) * static_cast<double>(levels);
    const bool use_fft = n >= kFftMinOrder && direct_terms(n, r, c) > fft_cost;
    at(work, 2) = use_fft ? 1.0 : 0.0;
    if (!use_fft)
        return;

    const Tables t = tables(n, work);
    fft_twiddles(t.len, t.twl);
    fft_twiddles(t.len / 2, t.twh);
    // a = (r(1), c(2..n), 0, ..., 0, r(n..2)) as len reals.
    double* a = t.spectrum;
    for (Index m = 0; m < t.len; ++m)
        a[m] = 0.0;
    a[0] = at(r, 1);
    for (Index m = 1; m < n; ++m) {
        a[m] = at(c, m + 1);
        a[t.len - m] = at(r, m + 1);
    }
    real_forward(t.len, a, t.twl, t.twh);
}

ProductMethod product_method(const double* work)
{
    return at(work, 2) == 1.0 ? ProductMethod::fft : ProductMethod::direct;
}

double product_residual(Index n, const double* r, const double* c, const double* b,
                        const double* x, double* work, double* res)
{
    if (product_method(work) == ProductMethod::fft)
        circulant(n, b, x, tables(n, work), res);
    else
        direct(n, r, c, b, x, res);

    bool finite = true;
    double xnorm = 0.0;
    double bnorm = 0.0;
    double rnorm = 0.0;
    for (Index i = 1; i <= n; ++i) {
        finite = finite && std::isfinite(at(x, i)) && std::isfinite(at(res, i));
        xnorm = dmax(xnorm, std::fabs(at(x, i)));
        bnorm = dmax(bnorm, std::fabs(at(b, i)));
        rnorm = dmax(rnorm, std::fabs(at(res, i)));
    }
    if (!finite)
        return std::numeric_limits<double>::quiet_NaN();
    double scale = at(work, 1) * xnorm + bnorm;
    if (std::isinf(scale)) {
        // ||T|| ||x|| beyond the range: the quotient with all three norms
        // scaled by the power of two that brings ||x|| near 1, exactly but
        // for what underflows, which is below the rounding of the sum.
        int e = 0;
        std::frexp(xnorm, &e);
        rnorm = std::ldexp(rnorm, -e);
        scale = at(work, 1) * std::ldexp(xnorm, -e) + std::ldexp(bnorm, -e);
    }
    if (rnorm == 0.0 && scale == 0.0)
        return 0.0;
    return rnorm / scale;
}

} // namespace velkard
