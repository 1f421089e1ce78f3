// cauchy_factor, cauchy_solve: the Cauchy-like factorisation of T and the
// solve with it (cauchy.h). One file, since both read the one layout of the
// storage.
//
// cauchy_factor(n, r, c, storage)
//   n        in      order of T (n >= 1)
//   r, c     in      n reals each: T's first row and first column (c(1) is
//                    not read)
//   storage  out     cauchy_bytes(n) bytes: the factors and tables below
// cauchy_solve(n, storage, rhs, x)
//   storage  in/out  from cauchy_factor; its factors are read, its vectors
//                    z, zr, zi and the DFT's buffer written
//   rhs      in      n reals
//   x        out     n reals, T^-1 rhs
//
// With w = exp(-2 pi i / n), xi = exp(-pi i / n), F(j, k) = w^(jk) and
// D0 = diag(xi^k) (indices from 0), C = F T D0^-1 F^-1 satisfies
// D1 C - C (xi D1) = G H^T with D1 = diag(w^k), so that
//   C(i, j) = (G(i, :) . H(j, :)) / (d(i) - e(j)),  d(i) = w^i, e(j) = xi w^j,
// for the n-by-2 generators
//   G = F [e_1, v],  H = F^-1 D0^-1 [u, e_n],
//   u(j) = c(n - j) - r(j + 2) (j < n - 1), u(n - 1) = r(1),
//   v(0) = r(1), v(i) = r(n - i + 1) + c(i + 1) (i >= 1)
// (r and c 1-based, as T's first row and column). Gaussian elimination with
// partial pivoting on C runs on G and H: step k forms column k and row k of
// the Schur complement from them, O(n), and updates them to the generators
// of the next Schur complement. Row exchanges permute G and d together.
// T x = b is then C (F D0 x) = F b: x = D0^-1 F^-1 C^-1 F b.
//
// Each 1 / (d(i) - e(j)) is a product: with pi(i) the node index of row i,
//   1 / (d(i) - e(j)) = w^-j q((pi(i) - j) mod n),  q(m) = 1 / (w^m - xi),
//                     = w^-pi(i) p((j - pi(i)) mod n),  p(m) = 1 / (1 - xi w^m),
// and the factors w^-j (for a column) and w^-pi(i) (for a row) scale the one
// generator row the step shares, so the inner loops multiply only.
//
// L is kept as the columns of the Schur complements, L(i, k) U(k, k), so
// that the elimination stores them as they are computed; the solve divides
// by U(k, k) once per step instead.
//
// Storage, in order; complex vectors are split into a vector of real parts
// and one of imaginary parts, so that the loops run over contiguous reals
// (the DFT's vectors are pairs (re, im)):
//   lu     2 n^2   n (n + 1) reals of U by rows, the last row first: row k
//                  from real (n - k - 1) (n - k), the real parts of
//                  U(k, k .. n-1) then their imaginary parts; then n (n - 1)
//                  reals of L by columns, the first column first: column k
//                  from real n (n + 1) + k (2n - 1 - k), the real parts of
//                  L(k+1 .. n-1, k) U(k, k) then their imaginary parts. Each
//                  substitution thus streams through one contiguous half.
//   d0inv  2n      xi^-k, pairs
//   z      2n      the solve's vector, pairs
//   zr, zi n each  the same, split
//   work           dft_work_length(n)
//   qr, qi 2n each q(m mod n) at m, so that an index m + n with -n < m < n
//                  needs no reduction
//   pim    2n      the same for P(m) = 2 Im p(m), as p(m) = (1 + i P(m)) / 2
//   g1r, g1i, g2r, g2i, h1r, h1i, h2r, h2i   n each: the generators' columns
//   colr, coli, size  n each: the column of the Schur complement being
//                  eliminated and |re| + |im| of its entries
//   ipvt   n       Index: the row (from 0) exchanged with row k at step k
//   node   n       Index: pi(i), the node index that row i holds now
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "blas.h"
#include "cauchy.h"
#include "fft.h"

namespace velkard {

namespace {

const double kPi = 3.14159265358979323846;

// Offsets of the pieces of the storage, in reals; ipvt and node follow the
// reals.
struct Layout {
    std::size_t d0inv, z, zr, zi, work, qr, qi, pim, gen, col, reals;

    explicit Layout(Index n)
    {
        const std::size_t m = static_cast<std::size_t>(n);
        d0inv = 2 * m * m;
        z = d0inv + 2 * m;
        zr = z + 2 * m;
        zi = zr + m;
        work = zi + m;
        qr = work + static_cast<std::size_t>(dft_work_length(n));
        qi = qr + 2 * m;
        pim = qi + 2 * m;
        gen = pim + 2 * m;
        col = gen + 8 * m;
        reals = col + 3 * m;
    }
};

// The first real of row k of U in lu.
std::size_t urow(Index n, Index k)
{
    const std::size_t m = static_cast<std::size_t>(n - k);
    return (m - 1) * m;
}

// The first real of column k of L in lu.
std::size_t lcol(Index n, Index k)
{
    const std::size_t m = static_cast<std::size_t>(n);
    const std::size_t kk = static_cast<std::size_t>(k);
    return m * (m + 1) + kk * (2 * m - 1 - kk);
}

// (re, im) := exp(pi i a / (2 n)) for an integer a, reduced to an angle in
// [-pi, pi) first so that the cosine and sine are as accurate as they are.
void expi(Index a, Index n, double* re, double* im)
{
    const Index full = 4 * n;
    Index b = a % full;
    if (b < 0)
        b += full;
    if (b >= 2 * n)
        b -= full;
    const double angle = kPi * static_cast<double>(b) / static_cast<double>(2 * n);
    *re = std::cos(angle);
    *im = std::sin(angle);
}

// (re, im) := 1 / (a + b i), scaled so that no square overflows (Smith).
void reciprocal(double a, double b, double* re, double* im)
{
    if (std::fabs(a) >= std::fabs(b)) {
        const double ratio = b / a;
        const double den = a + b * ratio;
        *re = 1.0 / den;
        *im = -ratio / den;
    } else {
        const double ratio = a / b;
        const double den = a * ratio + b;
        *re = ratio / den;
        *im = -1.0 / den;
    }
}

// (re, im) := (ar + ai i) (br + bi i).
void product(double ar, double ai, double br, double bi, double* re, double* im)
{
    *re = ar * br - ai * bi;
    *im = ar * bi + ai * br;
}

void swap(double* v, Index i, Index j)
{
    const double t = v[i];
    v[i] = v[j];
    v[j] = t;
}

// The generators' columns, the split parts of G(:, 1), G(:, 2), H(:, 1),
// H(:, 2).
struct Generators {
    double *g1r, *g1i, *g2r, *g2i, *h1r, *h1i, *h2r, *h2i;

    Generators(double* s, Index n)
    {
        const std::size_t m = static_cast<std::size_t>(n);
        g1r = s;
        g1i = s + m;
        g2r = s + 2 * m;
        g2i = s + 3 * m;
        h1r = s + 4 * m;
        h1i = s + 5 * m;
        h2r = s + 6 * m;
        h2i = s + 7 * m;
    }
};

// Row k of the Schur complement at step k, U(k, j) = (gk . H(j, :)) (1 +
// i P(j - pi(k))) for j = k+1 .. n-1 into ur, ui (from index 0), and the
// update H(j, :) -= (U(k, j) / pivot) H(k, :) = U(k, j) hk.
//   gk     in   w^-pi(k) G(k, :) / 2, (re, im) of its two entries
//   hk     in   H(k, :) / pivot, the same way
//   pk     in   pim from index n - pi(k), so that pk[j] = P(j - pi(k))
void eliminate_row(Index k, Index n, const double* gk, const double* hk,
                   const double* __restrict pk, const Generators& gen,
                   double* __restrict ur, double* __restrict ui)
{
    double* __restrict h1r = gen.h1r;
    double* __restrict h1i = gen.h1i;
    double* __restrict h2r = gen.h2r;
    double* __restrict h2i = gen.h2i;
    for (Index j = k + 1; j < n; ++j) {
        const double sr = gk[0] * h1r[j] - gk[1] * h1i[j] + gk[2] * h2r[j] - gk[3] * h2i[j];
        const double si = gk[0] * h1i[j] + gk[1] * h1r[j] + gk[2] * h2i[j] + gk[3] * h2r[j];
        const double tr = sr - pk[j] * si;
        const double ti = si + pk[j] * sr;
        ur[j - k - 1] = tr;
        ui[j - k - 1] = ti;
        h1r[j] -= tr * hk[0] - ti * hk[1];
        h1i[j] -= tr * hk[1] + ti * hk[0];
        h2r[j] -= tr * hk[2] - ti * hk[3];
        h2i[j] -= tr * hk[3] + ti * hk[2];
    }
}

// Column k of the Schur complement, colr and coli, into lr, li (from index
// 0), the update G(i, :) -= (C(i, k) / pivot) G(k, :) = C(i, k) gk, and
// G(i, :) . hn into colr, coli, for i = k+1 .. n-1.
//   gk     in   G(k, :) / pivot, (re, im) of its two entries
//   hn     in   w^-(k+1) H(k+1, :), the same way
void eliminate_column(Index k, Index n, const double* gk, const double* hn,
                      const Generators& gen, double* __restrict colr,
                      double* __restrict coli, double* __restrict lr,
                      double* __restrict li)
{
    double* __restrict g1r = gen.g1r;
    double* __restrict g1i = gen.g1i;
    double* __restrict g2r = gen.g2r;
    double* __restrict g2i = gen.g2i;
    for (Index i = k + 1; i < n; ++i) {
        const double cr = colr[i];
        const double ci = coli[i];
        lr[i - k - 1] = cr;
        li[i - k - 1] = ci;
        g1r[i] -= cr * gk[0] - ci * gk[1];
        g1i[i] -= cr * gk[1] + ci * gk[0];
        g2r[i] -= cr * gk[2] - ci * gk[3];
        g2i[i] -= cr * gk[3] + ci * gk[2];
        colr[i] = g1r[i] * hn[0] - g1i[i] * hn[1] + g2r[i] * hn[2] - g2i[i] * hn[3];
        coli[i] = g1r[i] * hn[1] + g1i[i] * hn[0] + g2r[i] * hn[3] + g2i[i] * hn[2];
    }
}

} // namespace

bool cauchy_bytes(Index n, std::size_t* bytes)
{
    const std::size_t m = static_cast<std::size_t>(n);
    // lu's 16 n^2 bytes first: once they fit, n is small enough for the
    // O(n) rest not to overflow on its own.
    if (m > SIZE_MAX / 16 / m)
        return false;
    const std::size_t square = 16 * m * m;
    const std::size_t rest = 8 * (Layout(n).reals - 2 * m * m) + 2 * m * sizeof(Index);
    if (rest > SIZE_MAX - square)
        return false;
    *bytes = square + rest;
    return true;
}

void cauchy_factor(Index n, const double* r, const double* c, void* storage)
{
    const Layout lay(n);
    double* s = static_cast<double*>(storage);
    double* lu = s;
    double* d0inv = s + lay.d0inv;
    double* z = s + lay.z;
    double* work = s + lay.work;
    double* qr = s + lay.qr;
    double* qi = s + lay.qi;
    double* pim = s + lay.pim;
    const Generators gen(s + lay.gen, n);
    double* colr = s + lay.col;
    double* coli = colr + n;
    double* size = coli + n;
    Index* ipvt = reinterpret_cast<Index*>(s + lay.reals);
    Index* node = ipvt + n;
    const double nd = static_cast<double>(n);

    // Tables: q(m) = 1 / (w^m - xi) = i e^(i theta) / (2 sin(theta - pi/n))
    // and p(m) = 1 / (1 - xi w^m) = (1 - i cot(theta)) / 2, theta =
    // pi (2m + 1) / (2n): closed forms, free of the cancellation in w^m - xi.
    for (Index m = 0; m < n; ++m) {
        double ct, st, cb, sb;
        expi(2 * m + 1, n, &ct, &st);
        expi(2 * m - 1, n, &cb, &sb);
        qr[m] = qr[m + n] = -st / (2.0 * sb);
        qi[m] = qi[m + n] = ct / (2.0 * sb);
        pim[m] = pim[m + n] = -ct / st;
        expi(2 * m, n, &d0inv[2 * m], &d0inv[2 * m + 1]);
    }

    // G(:, 1) = F e_1 = 1; G(:, 2) = F v.
    dft_prepare(n, work);
    z[0] = r[0];
    z[1] = 0.0;
    for (Index i = 1; i < n; ++i) {
        z[2 * i] = r[n - i] + c[i];
        z[2 * i + 1] = 0.0;
    }
    dft(n, z, false, work);
    for (Index i = 0; i < n; ++i) {
        gen.g1r[i] = 1.0;
        gen.g1i[i] = 0.0;
        gen.g2r[i] = z[2 * i];
        gen.g2i[i] = z[2 * i + 1];
    }
    // H(:, 1) = F^-1 D0^-1 u = conj(F) (xi^-j u(j)) / n; H(:, 2) =
    // F^-1 D0^-1 e_n = xi^-(n-1) w^j / n = exp(pi i (n - 1 - 2j) / n) / n.
    for (Index j = 0; j < n; ++j) {
        const double u = j < n - 1 ? c[n - 1 - j] - r[j + 1] : r[0];
        z[2 * j] = u * d0inv[2 * j];
        z[2 * j + 1] = u * d0inv[2 * j + 1];
    }
    dft(n, z, true, work);
    for (Index j = 0; j < n; ++j) {
        double er, ei;
        expi(2 * (n - 1 - 2 * j), n, &er, &ei);
        gen.h1r[j] = z[2 * j] / nd;
        gen.h1i[j] = z[2 * j + 1] / nd;
        gen.h2r[j] = er / nd;
        gen.h2i[j] = ei / nd;
    }

    // Column 0: C(i, 0) = (G(i, :) . H(0, :)) q(i).
    for (Index i = 0; i < n; ++i) {
        node[i] = i;
        const double sr = gen.g1r[i] * gen.h1r[0] - gen.g1i[i] * gen.h1i[0]
                          + gen.g2r[i] * gen.h2r[0] - gen.g2i[i] * gen.h2i[0];
        const double si = gen.g1r[i] * gen.h1i[0] + gen.g1i[i] * gen.h1r[0]
                          + gen.g2r[i] * gen.h2i[0] + gen.g2i[i] * gen.h2r[0];
        product(sr, si, qr[i + n], qi[i + n], &colr[i], &coli[i]);
        size[i] = std::fabs(colr[i]) + std::fabs(coli[i]);
    }

    for (Index k = 0; k < n; ++k) {
        // The pivot: the first row of largest |re| + |im| in column k.
        const Index best = k + idamax(n - k, size + k, 1) - 1;
        ipvt[k] = best;
        if (best != k) {
            for (double* v : {gen.g1r, gen.g1i, gen.g2r, gen.g2i, colr, coli})
                swap(v, k, best);
            const Index t = node[k];
            node[k] = node[best];
            node[best] = t;
        }
        const std::size_t len = static_cast<std::size_t>(n - k);
        double* ur = lu + urow(n, k);
        double* ui = ur + len;
        double* lr = lu + lcol(n, k);
        double* li = lr + len - 1;
        ur[0] = colr[k];
        ui[0] = coli[k];
        if (k == n - 1)
            break;
        double vr, vi;
        reciprocal(colr[k], coli[k], &vr, &vi);

        // Row k: U(k, j) = (w^-pi(k) G(k, :)) . H(j, :) p(j - pi(k)), with
        // w^-pi(k) = exp(2 pi i pi(k) / n).
        double gk[4], hk[4];
        double er, ei;
        expi(4 * node[k], n, &er, &ei);
        product(0.5 * er, 0.5 * ei, gen.g1r[k], gen.g1i[k], &gk[0], &gk[1]);
        product(0.5 * er, 0.5 * ei, gen.g2r[k], gen.g2i[k], &gk[2], &gk[3]);
        product(vr, vi, gen.h1r[k], gen.h1i[k], &hk[0], &hk[1]);
        product(vr, vi, gen.h2r[k], gen.h2i[k], &hk[2], &hk[3]);
        eliminate_row(k, n, gk, hk, pim + (n - node[k]), gen, ur + 1, ui + 1);

        // Column k + 1 of the new Schur complement, C(i, k+1) =
        // G(i, :) . (w^-(k+1) H(k+1, :)) q(pi(i) - k - 1).
        double hn[4];
        expi(4 * (k + 1), n, &er, &ei);
        product(vr, vi, gen.g1r[k], gen.g1i[k], &gk[0], &gk[1]);
        product(vr, vi, gen.g2r[k], gen.g2i[k], &gk[2], &gk[3]);
        product(er, ei, gen.h1r[k + 1], gen.h1i[k + 1], &hn[0], &hn[1]);
        product(er, ei, gen.h2r[k + 1], gen.h2i[k + 1], &hn[2], &hn[3]);
        eliminate_column(k, n, gk, hn, gen, colr, coli, lr, li);
        const double* qrk = qr + (n - k - 1);
        const double* qik = qi + (n - k - 1);
        for (Index i = k + 1; i < n; ++i) {
            const Index m = node[i];
            product(colr[i], coli[i], qrk[m], qik[m], &colr[i], &coli[i]);
            size[i] = std::fabs(colr[i]) + std::fabs(coli[i]);
        }
    }
}

void cauchy_solve(Index n, void* storage, const double* rhs, double* x)
{
    const Layout lay(n);
    double* s = static_cast<double*>(storage);
    const double* lu = s;
    const double* d0inv = s + lay.d0inv;
    double* z = s + lay.z;
    double* __restrict zr = s + lay.zr;
    double* __restrict zi = s + lay.zi;
    double* work = s + lay.work;
    const Index* ipvt = reinterpret_cast<const Index*>(s + lay.reals);

    // f = F rhs.
    for (Index i = 0; i < n; ++i) {
        z[2 * i] = rhs[i];
        z[2 * i + 1] = 0.0;
    }
    dft(n, z, false, work);
    for (Index i = 0; i < n; ++i) {
        zr[i] = z[2 * i];
        zi[i] = z[2 * i + 1];
    }

    // The exchange of each step, then z(i) -= L(i, k) z(k), i > k, with
    // L(i, k) = lr, li divided by U(k, k).
    for (Index k = 0; k + 1 < n; ++k) {
        const Index pk = ipvt[k];
        if (pk != k) {
            swap(zr, k, pk);
            swap(zi, k, pk);
        }
        const std::size_t len = static_cast<std::size_t>(n - k);
        const double* ur = lu + urow(n, k);
        const double* __restrict lr = lu + lcol(n, k);
        const double* __restrict li = lr + len - 1;
        double vr, vi, tr, ti;
        reciprocal(ur[0], ur[len], &vr, &vi);
        product(zr[k], zi[k], vr, vi, &tr, &ti);
        for (Index i = k + 1; i < n; ++i) {
            zr[i] -= lr[i - k - 1] * tr - li[i - k - 1] * ti;
            zi[i] -= lr[i - k - 1] * ti + li[i - k - 1] * tr;
        }
    }

    // U y = z from the last row up, the sums over j > k split into the
    // terms of even and of odd j - k, two chains of additions side by side.
    for (Index k = n - 1; k >= 0; --k) {
        const std::size_t len = static_cast<std::size_t>(n - k);
        const double* __restrict ur = lu + urow(n, k) - k;
        const double* __restrict ui = ur + len;
        double sr0 = zr[k], si0 = zi[k], sr1 = 0.0, si1 = 0.0;
        Index j = k + 1;
        for (; j + 1 < n; j += 2) {
            sr0 -= ur[j] * zr[j] - ui[j] * zi[j];
            sr1 -= ur[j + 1] * zr[j + 1] - ui[j + 1] * zi[j + 1];
            si0 -= ur[j] * zi[j] + ui[j] * zr[j];
            si1 -= ur[j + 1] * zi[j + 1] + ui[j + 1] * zr[j + 1];
        }
        if (j < n) {
            sr0 -= ur[j] * zr[j] - ui[j] * zi[j];
            si0 -= ur[j] * zi[j] + ui[j] * zr[j];
        }
        double vr, vi;
        reciprocal(ur[k], ui[k], &vr, &vi);
        product(sr0 + sr1, si0 + si1, vr, vi, &zr[k], &zi[k]);
    }

    // x = real(D0^-1 F^-1 y), F^-1 = conj(F) / n.
    for (Index i = 0; i < n; ++i) {
        z[2 * i] = zr[i];
        z[2 * i + 1] = zi[i];
    }
    dft(n, z, true, work);
    const double nd = static_cast<double>(n);
    for (Index k = 0; k < n; ++k)
        x[k] = (z[2 * k] * d0inv[2 * k] - z[2 * k + 1] * d0inv[2 * k + 1]) / nd;
}

} // namespace velkard
