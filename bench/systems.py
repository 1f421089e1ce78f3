"""The Toeplitz systems of the benchmark and of the accuracy report.

A system is (r, c, b): r the first row, c the first column, b the right-hand
side; r[0] is the diagonal and c[0] == r[0] always, so that every peer
(scipy.linalg.solve_toeplitz, toeplitz(c, r) in NumPy and Octave, which take
the diagonal from c) sees the same matrix. For a symmetric system r == c.
Every family is generated from a fixed seed, so each run solves the same
systems.
"""

import math
import struct

import numpy as np


def write_system(path, r, c, b, sym):
    """Write the file that bench/driver.cpp, bench/pyworker.py and
    bench/octave_worker.m read: int64 n, int64 sym, then r, c, b."""
    n = len(r)
    with open(path, "wb") as f:
        f.write(struct.pack("=qq", n, 1 if sym else 0))
        for v in (r, c, b):
            f.write(np.ascontiguousarray(v, dtype=np.float64).tobytes())


def read_system(path):
    with open(path, "rb") as f:
        n, sym = struct.unpack("=qq", f.read(16))
        data = np.frombuffer(f.read(24 * n), dtype=np.float64)
    return data[:n].copy(), data[n:2 * n].copy(), data[2 * n:].copy(), bool(sym)


def dense(r, c, dtype=np.float64):
    """The n-by-n Toeplitz matrix T(i, j) = r(j - i) for j >= i, c(i - j)
    below the diagonal (0-based)."""
    n = len(r)
    i = np.arange(n)
    d = i[None, :] - i[:, None]
    r = np.asarray(r, dtype=dtype)
    c = np.asarray(c, dtype=dtype)
    return np.where(d >= 0, r[np.abs(d)], c[np.abs(d)])


# ---------------------------------------------------------------------------
# Benchmark systems: a diagonal of 2 and random off-diagonals decaying as
# 1/k^2, so that for these seeds T and its leading blocks are well
# conditioned (bench/bench.py reports cond(T) up to n = 3000; other seeds can
# give cond(T) of 1e4 and more) and every solver takes the same classical
# path.

def bench_system(n, sym, seed=20240611):
    rng = np.random.default_rng(seed + n + (0 if sym else 7))
    k = np.arange(1, n, dtype=np.float64)
    r = np.empty(n)
    r[0] = 2.0
    r[1:] = rng.uniform(-1.0, 1.0, n - 1) / k**2
    if sym:
        c = r.copy()
    else:
        c = np.empty(n)
        c[0] = r[0]
        c[1:] = rng.uniform(-1.0, 1.0, n - 1) / k**2
    b = rng.uniform(-1.0, 1.0, n)
    return r, c, b


# ---------------------------------------------------------------------------
# Accuracy families.

def _tail(n, seed, scale=0.3):
    """Small decaying entries t(3), t(4), ... (1-based) for the symmetric
    families built on t(1), t(2): they make T generic without changing its
    conditioning much."""
    rng = np.random.default_rng(seed)
    t = np.zeros(n)
    k = np.arange(2, n, dtype=np.float64)
    t[2:] = scale * rng.uniform(-1.0, 1.0, n - 2) / k**2
    return t


def _laurent_exp(n, a1, b1, a2, b2, m=512):
    """Coefficients of f = exp(a1 z + b1/z + a2 z^2 + b2/z^2) on |z| = 1:
    r(k) = f_k and c(k) = f_-k (0-based k). f never vanishes and has winding
    number 0, so T_n(f) stays well conditioned for every n, whatever the
    leading blocks do."""
    z = np.exp(2j * np.pi * np.arange(m) / m)
    f = np.exp(a1 * z + b1 / z + a2 * z**2 + b2 / z**2)
    F = np.fft.fft(f).real / m  # F[k] = f_k, F[m - k] = f_-k
    K = min(n, m // 2 - 1)
    r = np.zeros(n)
    c = np.zeros(n)
    r[0] = c[0] = F[0]
    r[1:K] = F[1:K]
    c[1:K] = F[m - 1:m - K:-1]
    return r, c


def _exact_singular_2(r, c):
    """Replace r(1), r(2), c(2) by nearby numbers with r(1)^2 = r(2) c(2)
    exactly: r(1) = u v 2^e, r(2) = u^2 2^e', c(2) = v^2 2^e'' with integers
    u, v of 20 bits and e' + e'' = 2e, all exactly representable."""
    r1, r2, c2 = r[0], r[1], c[1]
    su, sv = math.copysign(1.0, r2), math.copysign(1.0, c2)
    assert su * sv * r1 * r1 > 0
    f = math.floor(math.log2(abs(r2))) - 40
    g = math.floor(math.log2(abs(c2))) - 40
    if (f + g) % 2:
        g -= 1
    u = round(math.sqrt(abs(r2) / 2.0**f))
    v = round(math.sqrt(abs(c2) / 2.0**g))
    r = r.copy()
    c = c.copy()
    r[1] = su * u * u * 2.0**f
    c[1] = sv * v * v * 2.0**g
    r[0] = c[0] = math.copysign(u * v * 2.0**((f + g) // 2), r1)
    assert r[0] * r[0] == r[1] * c[1]
    return r, c


# The nonsymmetric T_2-singular symbol: exp(h) with its parameters found so
# that f_0^2 = f_1 f_-1; cond(T) is about 6 for every n.
_G2 = (0.8, -0.8, -1.2477175935851226, 0.5)
# exp(i a sin(theta)) with J_0(a) = 0: r(k) = J_k(a), c(k) = (-1)^k J_k(a),
# a zero diagonal and |f| = 1, so cond(T) is about 2 for every n.
_BESSEL_A = 2.404825557695773


def _bessel(n):
    return _laurent_exp(n, _BESSEL_A / 2, -_BESSEL_A / 2, 0.0, 0.0)


def _band(head, n):
    """(head, 0, 0, ...) of length n."""
    v = np.zeros(n)
    v[:len(head)] = head
    return v


# Banded families with a zero diagonal: T_1 is singular and so are many
# leading blocks further on, often several right after a block step, while
# T itself is well conditioned. (0, 1, 1, 1), (0, -3, 3, -3) and
# (0, 1, 0, -2) keep their pattern of singular blocks for every n; the
# others are draws of random_band that are well conditioned at n = 100 and
# 1000.
_BANDS = {
    "band 0 1 1 1": ((0, 1, 1, 1), None),
    "band 0 -3 3 -3": ((0, -3, 3, -3), None),
    "band 0 1 0 -2": ((0, 1, 0, -2), None),
    "band 0 2 -1 -2": ((0, 2, -1, -2), None),
    "ns band 0 1 1 1": ((0, 1, 1, 1), (0, 1, 1, 1)),
    "ns band 0 2 -1 -2 / 0 3 -2 -1": ((0, 2, -1, -2), (0, 3, -2, -1)),
    "ns band 0 0 -2 2 / 0 -3 -2 -2": ((0, 0, -2, 2), (0, -3, -2, -2)),
    "ns skew band 0 -1 3 -2": ((0, -1, 3, -2), (0, 3, -1, 2)),
}


def random_band(n, sym, rng):
    """A random banded Toeplitz matrix with a zero diagonal: r(2..4) and
    c(2..4) (1-based) integers in -3..3, the rest zero; c = r when sym."""
    r = _band(np.r_[0.0, rng.integers(-3, 4, 3)], n)
    c = r.copy() if sym else _band(np.r_[0.0, rng.integers(-3, 4, 3)], n)
    return r, c


def _family(name, n):
    """(r, c, sym) of the named family at order n."""
    sym_base = lambda t0, t1, seed: np.concatenate(([t0, t1], _tail(n, seed)[2:]))
    if name == "t(1) = 0":
        t = sym_base(0.0, 1.0, 11)
        return t, t, True
    if name == "T2 singular":
        t = sym_base(1.0, 1.0, 12)
        t[2] = -0.3
        return t, t, True
    if name == "T3 singular":
        t = sym_base(0.5, 1.0, 13)
        t[2] = 0.5  # det T_3 = (t1 - t3)(t1^2 + t1 t3 - 2 t2^2) = 0
        return t, t, True
    if name == "T2-T4 singular":
        t = sym_base(1.0, 1.0, 19)
        t[2], t[3] = 1.0, -0.3  # rows 2 and 3 of T_3 and T_4 are equal
        return t, t, True
    if name.startswith("t(1) = 1e-"):
        t = sym_base(float(name.split("=")[1]), 1.0, 11)
        return t, t, True
    if name.startswith("T2 1e-"):
        d = float(name.split()[1])
        t = sym_base(1.0, 1.0 - d, 12)
        t[2] = -0.3
        return t, t, True
    if name == "KMS 0.5":
        t = 0.5 ** np.arange(n, dtype=np.float64)
        return t, t, True
    if name == "tridiagonal":
        t = np.zeros(n)
        t[0], t[1] = 2.0, -1.0
        return t, t, True
    if name == "banded":
        rng = np.random.default_rng(14)
        t = np.zeros(n)
        t[0] = 4.0
        t[1:5] = rng.uniform(-1.0, 1.0, 4)
        return t, t, True
    if name == "random":
        rng = np.random.default_rng(15)
        t = rng.standard_normal(n)
        return t, t, True
    # Nonsymmetric families.
    if name == "ns r(1) = 0":
        r, c = _bessel(n)
        r[0] = c[0] = 0.0
        return r, c, False
    if name == "ns T2 singular":
        r, c = _exact_singular_2(*_laurent_exp(n, *_G2))
        return r, c, False
    if name.startswith("ns r(1) = 1e-"):
        r, c = _bessel(n)
        r[0] = c[0] = float(name.split("=")[1])
        return r, c, False
    if name.startswith("ns T2 1e-"):
        d = float(name.split()[2])
        r, c = _exact_singular_2(*_laurent_exp(n, *_G2))
        r[0] = c[0] = r[0] * (1.0 + d)
        return r, c, False
    if name == "ns KMS 0.5/-0.7":
        k = np.arange(n, dtype=np.float64)
        return 0.5**k, (-0.7)**k, False
    if name == "ns tridiagonal":
        r = np.zeros(n)
        c = np.zeros(n)
        r[0] = c[0] = 2.0
        r[1], c[1] = -1.0, -0.5
        return r, c, False
    if name == "ns banded":
        rng = np.random.default_rng(16)
        r = np.zeros(n)
        c = np.zeros(n)
        r[0] = c[0] = 4.0
        r[1:5] = rng.uniform(-1.0, 1.0, 4)
        c[1:5] = rng.uniform(-1.0, 1.0, 4)
        return r, c, False
    if name == "ns shift":
        # A zero diagonal, T_1 singular and every leading block beyond it of
        # condition 1e3 to 1e5; T itself of condition 1e5 to 1e6.
        rng = np.random.default_rng(18)
        r = np.zeros(n)
        c = np.zeros(n)
        r[1] = 1.0
        c[1:] = 1e-3 * rng.standard_normal(n - 1) / np.arange(1, n)
        return r, c, False
    if name == "prolate":
        w = 0.25
        k = np.arange(1, n, dtype=np.float64)
        t = np.concatenate(([2 * w], np.sin(2 * np.pi * w * k) / (np.pi * k)))
        return t, t, True
    if name == "ns random":
        rng = np.random.default_rng(17)
        r = rng.standard_normal(n)
        c = rng.standard_normal(n)
        c[0] = r[0]
        return r, c, False
    if name in _BANDS:
        rh, ch = _BANDS[name]
        r = _band(rh, n)
        return r, (r.copy() if ch is None else _band(ch, n)), ch is None
    raise KeyError(name)


# (group, name) in the order of the report.
ACCURACY_FAMILIES = (
    [("exactly singular leading block", "t(1) = 0"),
     ("exactly singular leading block", "T2 singular"),
     ("exactly singular leading block", "T3 singular"),
     ("exactly singular leading block", "T2-T4 singular"),
     ("exactly singular leading block", "ns r(1) = 0"),
     ("exactly singular leading block", "ns T2 singular")]
    + [("nearly singular leading block", "t(1) = 1e-%d" % e) for e in (4, 6, 8, 10, 12, 14)]
    + [("nearly singular leading block", "T2 1e-%d" % e) for e in (6, 8, 10, 12)]
    + [("nearly singular leading block", "ns r(1) = 1e-%d" % e) for e in (4, 8, 14)]
    + [("nearly singular leading block", "ns T2 1e-%d" % e) for e in (6, 12)]
    + [("classical", f) for f in ("KMS 0.5", "tridiagonal", "banded", "random",
                                  "ns KMS 0.5/-0.7", "ns tridiagonal",
                                  "ns banded", "ns random")]
    + [("ill-conditioned T", f) for f in ("ns shift", "prolate")]
    + [("banded, zero diagonal", f) for f in _BANDS]
)

FAMILY_NOTES = {
    "t(1) = 0": "symmetric, t = (0, 1, small decaying tail)",
    "T2 singular": "symmetric, t = (1, 1, -0.3, tail)",
    "T3 singular": "symmetric, t = (0.5, 1, 0.5, tail): T_1, T_2 regular, T_3 singular",
    "T2-T4 singular": "symmetric, t = (1, 1, 1, -0.3, tail): T_2, T_3 and T_4 singular, "
                      "a run that only a block step of size 4 or more passes",
    "ns r(1) = 0": "nonsymmetric, symbol exp(i a sin θ) with J_0(a) = 0, zero diagonal",
    "ns T2 singular": "nonsymmetric, symbol exp(h) with r(1)^2 = r(2) c(2) exactly",
    "KMS 0.5": "Kac–Murdock–Szegő, t(k) = 0.5^(k-1)",
    "tridiagonal": "t = (2, -1, 0, …)",
    "banded": "t = (4, four uniform entries, 0, …)",
    "random": "t standard normal",
    "ns KMS 0.5/-0.7": "r(k) = 0.5^(k-1), c(k) = (-0.7)^(k-1)",
    "ns tridiagonal": "r = (2, -1, 0, …), c = (2, -0.5, 0, …)",
    "ns banded": "diagonal 4, four uniform entries on each side",
    "ns random": "r, c standard normal",
    "ns shift": "r = (0, 1, 0, …), c = (0, 1e-3·g(k)/k), g standard normal: "
                "zero diagonal, leading blocks of condition 1e3 to 1e5, T of "
                "condition 1e5 to 1e6",
    "prolate": "symmetric, t(1) = 1/2, t(k + 1) = sin(πk/2)/(πk): the prolate "
               "matrix of bandwidth 1/4, numerically singular from n ≈ 100 on",
    "band 0 1 1 1": "t = (0, 1, 1, 1, 0, …): T_1, T_4 … T_8 and more singular",
    "band 0 -3 3 -3": "t = (0, -3, 3, -3, 0, …)",
    "band 0 1 0 -2": "t = (0, 1, 0, -2, 0, …)",
    "band 0 2 -1 -2": "t = (0, 2, -1, -2, 0, …)",
    "ns band 0 1 1 1": "r = c = (0, 1, 1, 1, 0, …) through the general solver",
    "ns band 0 2 -1 -2 / 0 3 -2 -1": "r = (0, 2, -1, -2, 0, …), c = (0, 3, -2, -1, 0, …)",
    "ns band 0 0 -2 2 / 0 -3 -2 -2": "r = (0, 0, -2, 2, 0, …), c = (0, -3, -2, -2, 0, …)",
    "ns skew band 0 -1 3 -2": "r = (0, -1, 3, -2, 0, …), c = -r: skew-symmetric, every odd leading block singular",
}


def accuracy_system(name, n, seed=99):
    """(r, c, b, sym, x_true): b = T x_true is formed in extended precision
    and rounded once, so x_true solves the stored system to within
    cond(T) times the unit roundoff."""
    r, c, sym = _family(name, n)
    rng = np.random.default_rng(seed + n)
    x_true = rng.uniform(-1.0, 1.0, n)
    T = dense(r, c, np.longdouble)
    b = (T @ x_true.astype(np.longdouble)).astype(np.float64)
    return r, c, b, sym, x_true
