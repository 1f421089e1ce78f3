"""Operation-by-operation model of the block look-ahead solvers.

This module restates, in plain Python, the arithmetic of dsytep and dgetep
for pmax >= 3 (n < 1, n = 1 and the block look-ahead for n >= 2), together
with the dense kernels they call (dgesl2, dsysv2, dgesv2, dtplz, dgefa,
dgesl, dgesm). Python floats are IEEE doubles and CPython evaluates every
product and every sum separately, so each expression below rounds exactly
where the C++ code must round. The five level-1 BLAS routines are not
modelled: they are called in the reference BLAS (64-bit integers) through
ctypes, with the same pointers and increments as the engines use, so that
their summation order is the library's own.

Vectors are ctypes arrays indexed from 1 (element 0 is unused), so that
pointers into them can be handed to the BLAS exactly as the formulas read,
for example ddot(k, t(2...), 1, x, -1) with x based at x(1).
"""

import ctypes
import math
import os
import struct

BLAS_PATH = os.environ.get(
    "VERIFY_BLAS", "/usr/lib/x86_64-linux-gnu/blas64/libblas64.so.3")

_blas = ctypes.CDLL(BLAS_PATH)
_P = ctypes.c_void_p
_I = ctypes.POINTER(ctypes.c_int64)
_D = ctypes.POINTER(ctypes.c_double)
_blas.ddot_.restype = ctypes.c_double
_blas.ddot_.argtypes = [_I, _P, _I, _P, _I]
_blas.dasum_.restype = ctypes.c_double
_blas.dasum_.argtypes = [_I, _P, _I]
_blas.daxpy_.restype = None
_blas.daxpy_.argtypes = [_I, _D, _P, _I, _P, _I]
_blas.dscal_.restype = None
_blas.dscal_.argtypes = [_I, _D, _P, _I]
_blas.idamax_.restype = ctypes.c_int64
_blas.idamax_.argtypes = [_I, _P, _I]

_n = ctypes.c_int64()
_ix = ctypes.c_int64()
_iy = ctypes.c_int64()
_a = ctypes.c_double()
_rn = ctypes.byref(_n)
_rix = ctypes.byref(_ix)
_riy = ctypes.byref(_iy)
_ra = ctypes.byref(_a)

INF = float("inf")
NAN = float("nan")


def ddot(n, xp, incx, yp, incy):
    _n.value = n
    _ix.value = incx
    _iy.value = incy
    return _blas.ddot_(_rn, xp, _rix, yp, _riy)


def dasum(n, xp, incx):
    _n.value = n
    _ix.value = incx
    return _blas.dasum_(_rn, xp, _rix)


def daxpy(n, a, xp, incx, yp, incy):
    _n.value = n
    _a.value = a
    _ix.value = incx
    _iy.value = incy
    _blas.daxpy_(_rn, _ra, xp, _rix, yp, _riy)


def dscal(n, a, xp, incx):
    _n.value = n
    _a.value = a
    _ix.value = incx
    _blas.dscal_(_rn, _ra, xp, _rix)


def idamax(n, xp, incx):
    _n.value = n
    _ix.value = incx
    return _blas.idamax_(_rn, xp, _rix)


class Arr:
    """A Real vector v(1..n) in C storage; v.b[i] is v(i), v.p(i) its address."""

    __slots__ = ("b", "base")

    def __init__(self, n, fill=0.0):
        self.b = (ctypes.c_double * (n + 1))()
        self.base = ctypes.addressof(self.b)
        if fill != 0.0:
            for i in range(n + 1):
                self.b[i] = fill

    def p(self, i):
        return self.base + 8 * i

    @staticmethod
    def of(values, guard=NAN):
        """v(1..len) from a list, with one guard entry after the end."""
        a = Arr(len(values) + 1)
        for i, v in enumerate(values):
            a.b[i + 1] = v
        a.b[len(values) + 1] = guard
        return a


# IEEE operations that Python would otherwise refuse or do differently.

# the NaN that x86-64 hardware makes for an invalid operation
DEFAULT_NAN = struct.unpack("<d", bytes.fromhex("000000000000f8ff"))[0]


def fdiv(a, b):
    if b == 0.0:
        if a != a:
            return a
        if a == 0.0:
            return DEFAULT_NAN
        return math.copysign(INF, a) * math.copysign(1.0, b)
    return a / b


def sign(x, y):
    return math.copysign(x, y)


def dmax(a, b):
    # a NaN in either argument propagates
    if a != a:
        return a
    if b != b:
        return b
    return a if a > b else b


def dmin(a, b):
    if a != a:
        return a
    if b != b:
        return b
    return a if a < b else b


def sqrt(x):
    if x != x:
        return x
    return math.sqrt(x)


# ---------------------------------------------------------------- kernels

def dgesl2(a11, a21, a12, a22, b1, b2):
    """Cramer's rule; returns (x1, x2, info), x1 = x2 = None when det = 0."""
    det = a11 * a22 - a12 * a21
    if det == 0.0:
        return None, None, 1
    x1 = fdiv(a22 * b1 - a12 * b2, det)
    x2 = fdiv(a11 * b2 - a21 * b1, det)
    return x1, x2, 0


def dsysv2(a11, a12, a22):
    if a12 == 0.0:
        smax = abs(a11)
        smin = abs(a22)
    elif a11 == a22:
        smax = abs(a12 + a11)
        smin = abs(a11 - a12)
    else:
        if abs(2.0 * a12) > abs(a22 - a11):
            zeta = fdiv(a22 - a11, 2.0 * a12)
            tau = fdiv(sign(1.0, zeta), abs(zeta) + sqrt(zeta * zeta + 1.0))
        else:
            theta = fdiv(2.0 * a12, a22 - a11)
            tau = fdiv(theta, sqrt(theta * theta + 1.0) + 1.0)
        cs = fdiv(1.0, sqrt(tau * tau + 1.0))
        sn = tau * cs
        smax = abs(cs * (cs * a11 - sn * a12) - sn * (cs * a12 - sn * a22))
        smin = abs(sn * (sn * a11 + cs * a12) + cs * (sn * a12 + cs * a22))
    if smin > smax:
        smax, smin = smin, smax
    return smax, smin


def dgesv2(a11, a12, a21, a22):
    if a12 == a21:
        return dsysv2(a11, a12, a22)
    tr = a11 + a22
    sk = a12 - a21
    if abs(sk) > abs(tr):
        rho = fdiv(tr, sk)
        sl = fdiv(1.0, sqrt(rho * rho + 1.0))
        cl = rho * sl
    else:
        rho = fdiv(sk, tr)
        cl = fdiv(1.0, sqrt(rho * rho + 1.0))
        sl = rho * cl
    off = 2.0 * (cl * a12 - sl * a22)
    dif = sl * (a12 + a21) + (a22 - a11) * cl
    if off == 0.0:
        cj = 1.0
        sj = 0.0
    else:
        if abs(off) > abs(dif):
            zeta = fdiv(dif, off)
            tau = fdiv(sign(1.0, zeta), abs(zeta) + sqrt(zeta * zeta + 1.0))
        else:
            theta = fdiv(off, dif)
            tau = fdiv(theta, sqrt(theta * theta + 1.0) + 1.0)
        cj = fdiv(1.0, sqrt(tau * tau + 1.0))
        sj = tau * cj
    cc = cl * cj - sl * sj
    ss = cl * sj + sl * cj
    smax = abs(cc * (cj * a11 - sj * a12) - ss * (cj * a21 - sj * a22))
    smin = abs(ss * (sj * a11 + cj * a12) + cc * (sj * a21 + cj * a22))
    if smin > smax:
        smax, smin = smin, smax
    return smax, smin


def dtplz(k, r, c, T):
    """T: Arr of k*k, T(i, j) at T.b[(i - 1) + (j - 1)*k + 1]."""
    rb, cb, tb = r.b, c.b, T.b
    for i in range(1, k + 1):
        tb[(i - 1) + (i - 1) * k + 1] = rb[1]
        for j in range(i + 1, k + 1):
            tb[(i - 1) + (j - 1) * k + 1] = rb[j - i + 1]
            tb[(j - 1) + (i - 1) * k + 1] = cb[j - i + 1]


class Mat:
    """Column-major lda-by-* matrix in an Arr; a(i, j) at b[(i-1)+(j-1)lda+1]."""

    __slots__ = ("v", "lda")

    def __init__(self, v, lda):
        self.v = v
        self.lda = lda

    def ix(self, i, j):
        return (i - 1) + (j - 1) * self.lda + 1

    def p(self, i, j):
        return self.v.base + 8 * ((i - 1) + (j - 1) * self.lda + 1)


def dgefa(a, n, ipvt):
    """ipvt: Python list indexed 1..n."""
    b = a.v.b
    ix = a.ix
    info = 0
    for k in range(1, n):
        lp = idamax(n - k + 1, a.p(k, k), 1) + k - 1
        ipvt[k] = lp
        if b[ix(lp, k)] == 0.0:
            info = k
            continue
        if lp != k:
            t = b[ix(lp, k)]
            b[ix(lp, k)] = b[ix(k, k)]
            b[ix(k, k)] = t
        tk = fdiv(-1.0, b[ix(k, k)])
        dscal(n - k, tk, a.p(k + 1, k), 1)
        for j in range(k + 1, n + 1):
            tk = b[ix(lp, j)]
            if lp != k:
                b[ix(lp, j)] = b[ix(k, j)]
                b[ix(k, j)] = tk
            daxpy(n - k, tk, a.p(k + 1, k), 1, a.p(k + 1, j), 1)
    ipvt[n] = n
    if b[ix(n, n)] == 0.0:
        info = n
    return info


def dgesl(a, n, ipvt, v, off, job):
    """Solve in place on v(off + 1 .. off + n) (v an Arr)."""
    ab = a.v.b
    ix = a.ix
    vb = v.b
    if job == 0:
        for k in range(1, n):
            lp = ipvt[k]
            tk = vb[off + lp]
            if lp != k:
                vb[off + lp] = vb[off + k]
                vb[off + k] = tk
            daxpy(n - k, tk, a.p(k + 1, k), 1, v.p(off + k + 1), 1)
        for k in range(n, 0, -1):
            vb[off + k] = fdiv(vb[off + k], ab[ix(k, k)])
            tk = -vb[off + k]
            daxpy(k - 1, tk, a.p(1, k), 1, v.p(off + 1), 1)
    else:
        for k in range(1, n + 1):
            tk = ddot(k - 1, a.p(1, k), 1, v.p(off + 1), 1)
            vb[off + k] = fdiv(vb[off + k] - tk, ab[ix(k, k)])
        for k in range(n - 1, 0, -1):
            vb[off + k] = ddot(n - k, a.p(k + 1, k), 1, v.p(off + k + 1), 1) + vb[off + k]
            lp = ipvt[k]
            if lp != k:
                t = vb[off + lp]
                vb[off + lp] = vb[off + k]
                vb[off + k] = t


def dgesm(a, n, ipvt, z, zoff):
    """Factorise a (Mat, order n) and return the smallest-singular-value
    estimate; z(zoff + 1 .. zoff + n) is the scratch vector."""
    dgefa(a, n, ipvt)
    ab = a.v.b
    ix = a.ix
    zb = z.b
    zp = z.p(zoff + 1)
    o = zoff

    def u(i, j):
        return ab[ix(i, j)]

    # Stage 1: U^T w = e, signs chosen for growth.
    ek = 1.0
    for j in range(1, n + 1):
        zb[o + j] = 0.0
    for k in range(1, n + 1):
        zk = zb[o + k]
        if zk != 0.0:
            ek = sign(ek, -zk)
        ukk = u(k, k)
        if abs(ek - zb[o + k]) > abs(ukk):
            f = dmin(fdiv(abs(ukk), abs(ek - zb[o + k])), 0.001)
            dscal(n, f, zp, 1)
            ek = f * ek
        wk = ek - zb[o + k]
        wkm = -ek - zb[o + k]
        swk = abs(wk)
        swkm = abs(wkm)
        if ukk == 0.0:
            wk = 1.0
            wkm = 1.0
        else:
            wk = fdiv(wk, ukk)
            wkm = fdiv(wkm, ukk)
        if k < n:
            for j in range(k + 1, n + 1):
                ukj = u(k, j)
                swkm = swkm + abs(zb[o + j] + wkm * ukj)
                zb[o + j] = zb[o + j] + wk * ukj
                swk = swk + abs(zb[o + j])
            if swk < swkm:
                d = wkm - wk
                for j in range(k + 1, n + 1):
                    zb[o + j] = zb[o + j] + d * u(k, j)
                wk = wkm
        zb[o + k] = wk
    dscal(n, fdiv(1.0, dasum(n, zp, 1)), zp, 1)

    # Stage 2: L^T and the pivots.
    for k in range(n, 0, -1):
        if k < n:
            zb[o + k] = ddot(n - k, a.p(k + 1, k), 1, z.p(o + k + 1), 1) + zb[o + k]
        if abs(zb[o + k]) > 1.0:
            dscal(n, dmin(fdiv(1.0, abs(zb[o + k])), 0.001), zp, 1)
        lp = ipvt[k]
        t = zb[o + lp]
        zb[o + lp] = zb[o + k]
        zb[o + k] = t
    dscal(n, fdiv(1.0, dasum(n, zp, 1)), zp, 1)

    # Stage 3: L and the pivots.
    ynorm = 1.0
    for k in range(1, n + 1):
        lp = ipvt[k]
        tk = zb[o + lp]
        zb[o + lp] = zb[o + k]
        zb[o + k] = tk
        if k < n:
            daxpy(n - k, tk, a.p(k + 1, k), 1, z.p(o + k + 1), 1)
        if abs(zb[o + k]) > 1.0:
            f = dmin(fdiv(1.0, abs(zb[o + k])), 0.001)
            dscal(n, f, zp, 1)
            ynorm = ynorm * f
    f = fdiv(1.0, dasum(n, zp, 1))
    dscal(n, f, zp, 1)
    ynorm = ynorm * f

    # Stage 4: U.
    for k in range(n, 0, -1):
        ukk = u(k, k)
        if abs(zb[o + k]) > abs(ukk):
            f = dmin(fdiv(abs(ukk), abs(zb[o + k])), 0.001)
            dscal(n, f, zp, 1)
            ynorm = ynorm * f
        if ukk != 0.0:
            zb[o + k] = fdiv(zb[o + k], ukk)
        else:
            zb[o + k] = 1.0
        tk = -zb[o + k]
        daxpy(k - 1, tk, a.p(1, k), 1, z.p(o + 1), 1)
    return fdiv(1.0, dasum(n, zp, 1)) * ynorm


# ---------------------------------------------------------------- u after a block step

# After a block step, the residual g = gy(1) (or gz(1)) of the auxiliary
# vector is divided by to recover u from the second shifted column, unless it
# is exactly zero or below NOISE times |f(k+2)| + dasum(k, f(2...)) max|v|,
# the size of the terms -f(k+2) and f(i+1) v(k+1-i) it is formed from (v = y
# or z, its largest magnitude taken with idamax): then T_(k+1) and T_(k+2)
# are nearly singular and g is mostly rounding error, and u comes from the
# block of the step instead.
NOISE = 1e-3


def too_small(g, k, f, vp, vb, voff):
    """f: the defining Arr (t, r or c); v(i) = vb[voff + i], at address vp."""
    mv = abs(vb[voff + idamax(k, vp, 1)])
    scale = abs(f.b[k + 2]) + dasum(k, f.p(2), 1) * mv
    return g == 0.0 or abs(g) < NOISE * scale


# ---------------------------------------------------------------- results

class Result:
    """Outputs of one call; None marks an output that was not written."""

    def __init__(self, n, job):
        self.x = [None] * (n + 1)
        self.sigma = [None] * (n + 1)
        self.cond1 = None
        self.cond2 = None
        self.nlook = None
        self.info = None
        self.job = job
        self.path = []  # coverage tags

    def tag(self, t):
        self.path.append(t)


# ---------------------------------------------------------------- general

def dgetep(n, r, c, b, pmax, job):
    """r, c, b: Python lists of length n (r(1) the diagonal)."""
    res = Result(max(n, 0), job)
    res.nlook = 0
    if pmax < 1:
        res.info = 1
        return res
    if pmax < 3:
        raise ValueError("only pmax >= 3 is modelled")
    res.info = 0
    if n < 1:
        res.info = 1
        res.tag("n<1")
        return res
    if n == 1:
        res.tag("n=1")
        r1 = r[0]
        if r1 == 0.0:
            res.info = 2
            if job != 0:
                res.sigma[1] = 0.0
            return res
        res.x[1] = fdiv(b[0], r1)
        if job != 0:
            res.sigma[1] = abs(r1)
        res.cond1 = res.cond2 = fdiv(dmax(abs(r1), abs(c[0])), abs(r1))
        return res
    _GeneralEngine(n, r, c, b, pmax, job, res).run()
    return res


class _Fail(Exception):
    pass


class _Slots(dict):
    # the j-by-j matrix of slot j, made on first use
    def __missing__(self, j):
        m = Mat(Arr(j * j), j)
        self[j] = m
        return m


class _Pivots(dict):
    def __missing__(self, j):
        p = [0] * (j + 1)
        self[j] = p
        return p


class _GeneralEngine:
    def __init__(self, n, r, c, b, P, job, res):
        self.n = n
        self.P = P
        self.job = job
        self.res = res
        self.r = Arr.of(r)
        self.c = Arr.of(c)
        self.bv = Arr.of(b)
        self.x = Arr(n + 1, NAN)  # written entries are tracked in res
        self.xw = [False] * (n + 1)
        self.e = Arr(P)
        self.ex = Arr(P)
        self.gy = Arr(P)
        self.gz = Arr(P)
        self.cy = Arr(P)  # also dgesm scratch and ty
        self.cz = Arr(P)  # also tz
        self.M = [[0.0] * (min(P, n) + 1) for _ in range(min(P, n) + 1)]
        self.V = Arr(n * (P + 2))
        self.W = Arr(n * (P + 2))
        # T_k^-T e_k and T_k^-1 e_k after a block step
        self.UV = Arr(n)
        self.UW = Arr(n)
        self.slot = _Slots()
        self.piv = _Pivots()
        self.M21 = self.M12 = self.M22 = None

    # V(i, j) lives at V.b[(j - 1)*n + i]
    def vi(self, i, j):
        return (j - 1) * self.n + i

    def vp(self, j):
        return self.V.p((j - 1) * self.n + 1)

    def wp(self, j):
        return self.W.p((j - 1) * self.n + 1)

    def setx(self, i, v):
        self.x.b[i] = v
        self.xw[i] = True

    def fail(self, k):
        res = self.res
        res.info = 2
        if self.job != 0:
            for i in range(k + 1, self.n + 1):
                res.sigma[i] = 0.0
        raise _Fail()

    def run(self):
        try:
            self._run()
        except _Fail:
            pass
        res = self.res
        for i in range(1, self.n + 1):
            if self.xw[i]:
                res.x[i] = self.x.b[i]

    def _run(self):
        n, P, job, res = self.n, self.P, self.job, self.res
        r, c, bb = self.r.b, self.c.b, self.bv.b
        e = self.e.b
        V, W = self.V.b, self.W.b
        vi = self.vi
        xb = self.x.b

        # A. leading-block estimates
        m = min(n, P)
        e[1] = abs(r[1])
        e[2] = dgesv2(r[1], r[2], c[2], r[1])[1]
        for j in range(3, m + 1):
            dtplz(j, self.r, self.c, self.slot[j].v)
            e[j] = dgesm(self.slot[j], j, self.piv[j], self.cy, 0)

        # B. starting block
        L = idamax(m, self.e.p(1), 1)
        sref = e[L]
        res.tag("L=%d" % min(L, 4))
        if e[L] == 0.0:
            res.tag("fail-start")
            self.fail(0)
        if job != 0:
            for j in range(1, L):
                res.sigma[j] = -e[j]
            res.sigma[L] = e[L]
        if L == 1:
            self.setx(1, fdiv(bb[1], r[1]))
            dprev = r[1]
            V[vi(1, 1)] = -fdiv(r[2], r[1])
            W[vi(1, 1)] = -fdiv(c[2], r[1])
        elif L == 2:
            x1, x2, inf2 = dgesl2(r[1], c[2], r[2], r[1], bb[1], bb[2])
            if inf2 != 0:
                res.tag("fail-det-start")
                self.fail(0)
            self.setx(1, x1)
            self.setx(2, x2)
            if n > 2:
                y1, y2, _ = dgesl2(r[1], r[2], c[2], r[1], -r[2], -r[3])
                V[vi(1, 1)] = y1
                V[vi(2, 1)] = y2
                z1, z2, _ = dgesl2(r[1], c[2], r[2], r[1], -c[2], -c[3])
                W[vi(1, 1)] = z1
                W[vi(2, 1)] = z2
            res.nlook = 1
            dprev = None
        else:
            for i in range(1, L + 1):
                self.setx(i, bb[i])
            dgesl(self.slot[L], L, self.piv[L], self.x, 0, 0)
            if n > L:
                for i in range(1, L + 1):
                    V[vi(i, 1)] = -r[i + 1]
                    W[vi(i, 1)] = -c[i + 1]
                dgesl(self.slot[L], L, self.piv[L], self.V, 0, 1)
                dgesl(self.slot[L], L, self.piv[L], self.W, 0, 0)
            res.nlook = 1
            dprev = None
        k = L
        s = L
        s_min = e[L]
        last = e[L]
        if k < n:
            delta = r[1]
            for i in range(1, k + 1):
                delta = delta + c[i + 1] * V[vi(i, 1)]

        # C. main loop
        while k < n:
            ex, gy, gz = self.ex.b, self.gy.b, self.gz.b
            ex[1] = bb[k + 1] - ddot(k, self.c.p(2), 1, self.x.p(1), -1)
            if k + 1 < n:
                gy[1] = -r[k + 2] - ddot(k, self.r.p(2), 1, self.vp(1), -1)
                gz[1] = -c[k + 2] - ddot(k, self.c.p(2), 1, self.wp(1), -1)
            my = abs(V[vi(idamax(k, self.vp(1), 1), 1)])
            mz = abs(W[vi(idamax(k, self.wp(1), 1), 1)])
            e[1] = fdiv(abs(delta), dmax(dmax(mz, dmax(my, 1.0)), my * mz))
            thr = 0.1 * sref
            step = None
            if e[1] == thr:
                res.tag("tie-unit")
            if e[1] >= thr or k + 1 == n:
                step = 1
            else:
                res.tag("search")
                l = 2
                while True:
                    my_l, mz_l = self._candidate(k, l, s, dprev, delta, my, mz)
                    if e[l] == thr:
                        res.tag("tie-candidate")
                    if e[l] >= thr:
                        step = l
                        res.tag("accept-%d" % min(l, 4))
                        break
                    if k + l == n:
                        lstar = idamax(l, self.e.p(1), 1)
                        res.tag("forced-cut")
                        break
                    my = my_l
                    mz = mz_l
                    if l < P:
                        l += 1
                        continue
                    lstar = idamax(P, self.e.p(1), 1)
                    res.tag("forced-pmax")
                    break
                if step is None:
                    res.tag("forced-l*=%d" % min(lstar, 4))
                    if e[lstar] == 0.0:
                        res.tag("fail-forced")
                        self.fail(k)
                    sref = dmin(e[lstar], sref)
                    step = lstar
            if step == 1:
                # C.9, the 1-by-1 step
                mu = fdiv(ex[1], delta)
                more = k + 1 < n
                if more:
                    cy1 = fdiv(gy[1], delta)
                    cz1 = fdiv(gz[1], delta)
                for i in range(1, k + 1):
                    yi = V[vi(i, 1)]
                    zi = W[vi(i, 1)]
                    V[vi(i, P + 1)] = yi
                    W[vi(i, P + 1)] = zi
                    xb[i] = mu * V[vi(k + 1 - i, 1)] + xb[i]
                    if more:
                        V[vi(i, P + 2)] = cy1 * W[vi(k + 1 - i, 1)] + yi
                        W[vi(i, P + 2)] = cz1 * V[vi(k + 1 - i, 1)] + zi
                if more:
                    for i in range(1, k + 1):
                        V[vi(i, 1)] = V[vi(i, P + 2)]
                        W[vi(i, 1)] = W[vi(i, P + 2)]
                k += 1
                self.setx(k, mu)
                if k < n:
                    V[vi(k, 1)] = cy1
                    W[vi(k, 1)] = cz1
                    dprev = delta
                    delta = delta - gy[1] * cz1
                s = 1
                s_min = dmin(e[1], s_min)
                if job != 0:
                    res.sigma[k] = e[1]
                last = e[1]
            else:
                l = step
                # C.10, the block step of size l
                cy, cz = self.cy.b, self.cz.b
                more = k + l < n
                if l == 2:
                    M = self.M
                    m11, m21, m12, m22 = delta, M[2][1], M[1][2], M[2][2]
                    mu1, mu2, inf2 = dgesl2(m11, m21, m12, m22, ex[1], ex[2])
                    if inf2 != 0:
                        res.tag("fail-det-step")
                        self.fail(k)
                    ex[1] = mu1
                    ex[2] = mu2
                    if k + 2 < n:
                        a1, a2, _ = dgesl2(m11, m12, m21, m22, gy[1], gy[2])
                        if a1 is not None:
                            cy[1] = a1
                            cy[2] = a2
                        a1, a2, _ = dgesl2(m11, m21, m12, m22, gz[1], gz[2])
                        if a1 is not None:
                            cz[1] = a1
                            cz[2] = a2
                else:
                    dgesl(self.slot[l], l, self.piv[l], self.ex, 0, 0)
                    if more:
                        for i in range(1, l + 1):
                            cy[i] = gy[i]
                            cz[i] = gz[i]
                        dgesl(self.slot[l], l, self.piv[l], self.cy, 0, 1)
                        dgesl(self.slot[l], l, self.piv[l], self.cz, 0, 0)
                if more:
                    self._last_columns(k, l, delta)
                mu = ex
                for i in range(1, k + 1):
                    xb[i] = (mu[1] * V[vi(k + 1 - i, 1)] + xb[i]) + mu[2] * V[vi(k + 1 - i, 2)]
                    V[vi(i, P + 1)] = V[vi(i, 1)]
                    W[vi(i, P + 1)] = W[vi(i, 1)]
                    if more:
                        V[vi(i, P + 2)] = (cy[1] * W[vi(k + 1 - i, 1)] + V[vi(i, 1)]) + cy[2] * W[vi(k + 1 - i, 2)]
                        W[vi(i, P + 2)] = (cz[1] * V[vi(k + 1 - i, 1)] + W[vi(i, 1)]) + cz[2] * V[vi(k + 1 - i, 2)]
                self.setx(k + 1, mu[1])
                self.setx(k + 2, mu[2])
                if more:
                    V[vi(k + 1, 1)] = cy[1]
                    V[vi(k + 2, 1)] = cy[2]
                    W[vi(k + 1, 1)] = cz[1]
                    W[vi(k + 2, 1)] = cz[2]
                for j in range(3, l + 1):
                    for i in range(1, k + 1):
                        xb[i] = mu[j] * V[vi(k + 1 - i, j)] + xb[i]
                        if more:
                            V[vi(i, P + 2)] = cy[j] * W[vi(k + 1 - i, j)] + V[vi(i, P + 2)]
                            W[vi(i, P + 2)] = cz[j] * V[vi(k + 1 - i, j)] + W[vi(i, P + 2)]
                    self.setx(k + j, mu[j])
                    if more:
                        V[vi(k + j, 1)] = cy[j]
                        W[vi(k + j, 1)] = cz[j]
                if more:
                    for i in range(1, k + 1):
                        V[vi(i, 1)] = V[vi(i, P + 2)]
                        W[vi(i, 1)] = W[vi(i, P + 2)]
                k0 = k
                k = k + l
                dprev = delta
                if k < n:
                    delta = ddot(k, self.c.p(2), 1, self.vp(1), 1) + r[1]
                s = l
                res.nlook += 1
                s_min = dmin(e[l], s_min)
                if job != 0:
                    for j in range(1, l):
                        res.sigma[k0 + j] = -e[j]
                    res.sigma[k0 + l] = e[l]
                last = e[l]
                res.tag("step-%d" % min(l, 4))

        # D. condition estimates
        a = dmax(dasum(n, self.r.p(1), 1), dasum(n, self.c.p(1), 1))
        res.cond1 = fdiv(a, s_min)
        res.cond2 = fdiv(a, last)
        if res.cond2 > res.cond1:
            res.cond1 = res.cond2

    def _last_columns(self, k, l, delta):
        """u_V := T_(k+l)^-T e_(k+l) and u_W := T_(k+l)^-1 e_(k+l) for a
        block step of size l from k, from y, z and the shifted solutions of
        order k, before y and z are overwritten.

        With T_(k+l) = [[T_k, B], [C, D]] and the persymmetry J T_k J = T_k^T,
        T_k^-1 B(:, j) is the reversal of -V(:, j) and T_k^-T C^T(:, j) that
        of -W(:, j) (V(:, 1) = y, W(:, 1) = z). So u_W has the tail cw with
        M cw = e_l and the head sum_j cw(j) V(k+1-i, j); u_V has the tail cv
        with M^T cv = e_l and the head sum_j cv(j) W(k+1-i, j): the pattern of
        the updates of z and y by the step itself, with the same solves.
        """
        V, W = self.V.b, self.W.b
        vi = self.vi
        uv, uw = self.UV.b, self.UW.b
        if l == 2:
            M = self.M
            m21, m12, m22 = M[2][1], M[1][2], M[2][2]
            a1, a2, _ = dgesl2(delta, m12, m21, m22, 0.0, 1.0)
            cv = [None, a1, a2]
            a1, a2, _ = dgesl2(delta, m21, m12, m22, 0.0, 1.0)
            cw = [None, a1, a2]
        else:
            av = Arr(l)
            av.b[l] = 1.0
            dgesl(self.slot[l], l, self.piv[l], av, 0, 1)
            aw = Arr(l)
            aw.b[l] = 1.0
            dgesl(self.slot[l], l, self.piv[l], aw, 0, 0)
            cv = list(av.b)
            cw = list(aw.b)
        for i in range(1, k + 1):
            uv[i] = cv[1] * W[vi(k + 1 - i, 1)] + cv[2] * W[vi(k + 1 - i, 2)]
            uw[i] = cw[1] * V[vi(k + 1 - i, 1)] + cw[2] * V[vi(k + 1 - i, 2)]
        for j in range(3, l + 1):
            for i in range(1, k + 1):
                uv[i] = cv[j] * W[vi(k + 1 - i, j)] + uv[i]
                uw[i] = cw[j] * V[vi(k + 1 - i, j)] + uw[i]
        for j in range(1, l + 1):
            uv[k + j] = cv[j]
            uw[k + j] = cw[j]

    def _candidate(self, k, l, s, dprev, delta, my, mz):
        """Form candidate l; returns (my_l, mz_l) and sets e(l), ex(l), ..."""
        n, P, res = self.n, self.P, self.res
        r, c, bb = self.r.b, self.c.b, self.bv.b
        V, W = self.V.b, self.W.b
        vi = self.vi
        gy, gz, ex, e = self.gy.b, self.gz.b, self.ex.b, self.e.b
        k0 = k - s
        # Step 1, the shifted columns
        if s == 1:
            res.tag("case-A")
            hy = fdiv(gy[l - 1], dprev)
            hz = fdiv(gz[l - 1], dprev)
            v1 = V[vi(1, l - 1)]
            w1 = W[vi(1, l - 1)]
            for i in range(1, k):
                V[vi(i, l)] = (V[vi(i + 1, l - 1)] - v1 * V[vi(i, 1)]) + W[vi(k - i, P + 1)] * hy
                W[vi(i, l)] = (W[vi(i + 1, l - 1)] - w1 * W[vi(i, 1)]) + V[vi(k - i, P + 1)] * hz
            V[vi(k, l)] = hy - v1 * V[vi(k, 1)]
            W[vi(k, l)] = hz - w1 * W[vi(k, 1)]
        elif s == k:
            if l == 2:
                res.tag("case-B%d" % min(k, 3))
                for j in range(2, min(P, n - k) + 1):
                    if k == 2:
                        a1, a2, _ = dgesl2(r[1], r[2], c[2], r[1], -r[j + 1], -r[j + 2])
                        if a1 is not None:
                            V[vi(1, j)] = a1
                            V[vi(2, j)] = a2
                        a1, a2, _ = dgesl2(r[1], c[2], r[2], r[1], -c[j + 1], -c[j + 2])
                        if a1 is not None:
                            W[vi(1, j)] = a1
                            W[vi(2, j)] = a2
                    else:
                        for i in range(1, k + 1):
                            V[vi(i, j)] = -r[i + j]
                            W[vi(i, j)] = -c[i + j]
                        dgesl(self.slot[k], k, self.piv[k], self.V, vi(1, j) - 1, 1)
                        dgesl(self.slot[k], k, self.piv[k], self.W, vi(1, j) - 1, 0)
        elif l == 2:
            res.tag("case-C%d" % min(s, 3))
            ty, tz = self.cy.b, self.cz.b
            for i in range(1, s + 1):
                ty[i] = -r[k0 + i + 2] - ddot(k0, self.r.p(i + 1), 1, self.vp(2), -1)
                tz[i] = -c[k0 + i + 2] - ddot(k0, self.c.p(i + 1), 1, self.wp(2), -1)
            if s == 2:
                a1, a2, _ = dgesl2(dprev, self.M12, self.M21, self.M22, ty[1], ty[2])
                if a1 is not None:
                    ty[1] = a1
                    ty[2] = a2
                a1, a2, _ = dgesl2(dprev, self.M21, self.M12, self.M22, tz[1], tz[2])
                if a1 is not None:
                    tz[1] = a1
                    tz[2] = a2
            else:
                dgesl(self.slot[s], s, self.piv[s], self.cy, 0, 1)
                dgesl(self.slot[s], s, self.piv[s], self.cz, 0, 0)
            for i in range(1, k0 + 1):
                V[vi(i, P + 2)] = ty[1] * W[vi(k0 + 1 - i, P + 1)] + V[vi(i, 2)]
                W[vi(i, P + 2)] = tz[1] * V[vi(k0 + 1 - i, P + 1)] + W[vi(i, 2)]
            V[vi(k0 + 1, 2)] = ty[1]
            W[vi(k0 + 1, 2)] = tz[1]
            for j in range(2, s + 1):
                for i in range(1, k0 + 1):
                    V[vi(i, P + 2)] = ty[j] * W[vi(k0 + 1 - i, j)] + V[vi(i, P + 2)]
                    W[vi(i, P + 2)] = tz[j] * V[vi(k0 + 1 - i, j)] + W[vi(i, P + 2)]
                V[vi(k0 + j, 2)] = ty[j]
                W[vi(k0 + j, 2)] = tz[j]
            for i in range(1, k0 + 1):
                V[vi(i, 2)] = V[vi(i, P + 2)]
                W[vi(i, 2)] = W[vi(i, P + 2)]
        else:
            # u_V and u_W: recovered from column 2 at l = 3 by dividing by
            # gy(1) and gz(1), or, each whose residual is too small to divide
            # by, formed by the block step to k (see _last_columns)
            res.tag("case-D")
            if l == 3:
                self.uvblock = too_small(gy[1], k, self.r, self.vp(1), V, vi(1, 1) - 1)
                self.uwblock = too_small(gz[1], k, self.c, self.wp(1), W, vi(1, 1) - 1)
                if self.uvblock or self.uwblock:
                    res.tag("case-D-block")
                y1 = V[vi(1, 1)]
                z1 = W[vi(1, 1)]
                for i in range(1, k):
                    if not self.uvblock:
                        V[vi(i, P + 2)] = fdiv((V[vi(i, 2)] - V[vi(i + 1, 1)]) + y1 * V[vi(i, 1)], gy[1])
                    if not self.uwblock:
                        W[vi(i, P + 2)] = fdiv((W[vi(i, 2)] - W[vi(i + 1, 1)]) + z1 * W[vi(i, 1)], gz[1])
                if not self.uvblock:
                    V[vi(k, P + 2)] = fdiv(y1 * V[vi(k, 1)] + V[vi(k, 2)], gy[1])
                if not self.uwblock:
                    W[vi(k, P + 2)] = fdiv(z1 * W[vi(k, 1)] + W[vi(k, 2)], gz[1])
            if self.uvblock:
                uv, ov = self.UV.b, 0
            else:
                uv, ov = V, vi(1, P + 2) - 1
            if self.uwblock:
                uw, ow = self.UW.b, 0
            else:
                uw, ow = W, vi(1, P + 2) - 1
            v1 = V[vi(1, l - 1)]
            w1 = W[vi(1, l - 1)]
            for i in range(1, k):
                V[vi(i, l)] = (V[vi(i + 1, l - 1)] - v1 * V[vi(i, 1)]) + gy[l - 1] * uv[ov + i]
                W[vi(i, l)] = (W[vi(i + 1, l - 1)] - w1 * W[vi(i, 1)]) + gz[l - 1] * uw[ow + i]
            V[vi(k, l)] = gy[l - 1] * uv[ov + k] - v1 * V[vi(k, 1)]
            W[vi(k, l)] = gz[l - 1] * uw[ow + k] - w1 * W[vi(k, 1)]

        # Step 2, the candidate matrix
        M = self.M
        if l == 2:
            M21 = c[2] + ddot(k, self.c.p(3), 1, self.vp(1), 1)
            M12 = r[2] + ddot(k, self.c.p(2), 1, self.vp(2), 1)
            M22 = r[1] + ddot(k, self.c.p(3), 1, self.vp(2), 1)
            M[1][1] = delta
            M[2][1] = M21
            M[1][2] = M12
            M[2][2] = M22
            self.M21, self.M12, self.M22 = M21, M12, M22
            smin = dgesv2(delta, M12, M21, M22)[1]
        else:
            for q in range(1, l):
                M[l][q] = c[l - q + 1] + ddot(k, self.c.p(l + 1), 1, self.vp(q), 1)
                M[q][l] = r[l - q + 1] + ddot(k, self.c.p(q + 1), 1, self.vp(l), 1)
            M[l][l] = r[1] + ddot(k, self.c.p(l + 1), 1, self.vp(l), 1)
            A = self.slot[l]
            ab = A.v.b
            for j in range(1, l + 1):
                for i in range(1, l + 1):
                    ab[A.ix(i, j)] = M[i][j]
            smin = dgesm(A, l, self.piv[l], self.cy, 0)

        # Step 3, the residuals
        ex[l] = bb[k + l] - ddot(k, self.c.p(l + 1), 1, self.x.p(1), -1)
        if k + l < n:
            gy[l] = -r[k + l + 1] - ddot(k, self.r.p(l + 1), 1, self.vp(1), -1)
            gz[l] = -c[k + l + 1] - ddot(k, self.c.p(l + 1), 1, self.wp(1), -1)

        # Step 4, the normalised estimate
        iv = idamax(k, self.vp(l), 1)
        iw = idamax(k, self.wp(l), 1)
        my_l = dmax(abs(V[vi(iv, l)]), my)
        mz_l = dmax(mz, abs(W[vi(iw, l)]))
        e[l] = fdiv(smin, dmax(dmax(mz_l, dmax(my_l, 1.0)), my_l * mz_l))
        return my_l, mz_l


# ---------------------------------------------------------------- symmetric

def dsytep(n, t, b, pmax, job):
    res = Result(max(n, 0), job)
    res.nlook = 0
    if pmax < 1:
        res.info = 1
        return res
    if pmax < 3:
        raise ValueError("only pmax >= 3 is modelled")
    res.info = 0
    if n < 1:
        res.info = 1
        res.tag("n<1")
        return res
    if n == 1:
        res.tag("n=1")
        t1 = t[0]
        if t1 == 0.0:
            res.info = 2
            if job != 0:
                res.sigma[1] = 0.0
            return res
        res.x[1] = fdiv(b[0], t1)
        if job != 0:
            res.sigma[1] = abs(t1)
        res.cond1 = res.cond2 = fdiv(abs(t1), abs(t1))
        return res
    _SymmetricEngine(n, t, b, pmax, job, res).run()
    return res


class _SymmetricEngine(_GeneralEngine):
    def __init__(self, n, t, b, P, job, res):
        self.n = n
        self.P = P
        self.job = job
        self.res = res
        self.t = Arr.of(t)
        self.bv = Arr.of(b)
        self.x = Arr(n + 1, NAN)
        self.xw = [False] * (n + 1)
        self.e = Arr(P)
        self.ex = Arr(P)
        self.gy = Arr(P)
        self.cy = Arr(P)  # also dgesm scratch and beta
        self.M = [[0.0] * (min(P, n) + 1) for _ in range(min(P, n) + 1)]
        self.V = Arr(n * (P + 2))
        self.U = Arr(n)  # u = T_k^-1 e_k after a block step
        self.slot = _Slots()
        self.piv = _Pivots()

    def _run(self):
        n, P, job, res = self.n, self.P, self.job, self.res
        t, bb = self.t.b, self.bv.b
        e = self.e.b
        V = self.V.b
        vi = self.vi
        xb = self.x.b

        # A. leading-block estimates
        m = min(n, P)
        e[1] = abs(t[1])
        e[2] = dmin(abs(t[1] + t[2]), abs(t[1] - t[2]))
        for j in range(3, m + 1):
            dtplz(j, self.t, self.t, self.slot[j].v)
            e[j] = dgesm(self.slot[j], j, self.piv[j], self.cy, 0)

        # B. starting block
        L = idamax(m, self.e.p(1), 1)
        sref = e[L]
        res.tag("L=%d" % min(L, 4))
        if e[L] == 0.0:
            res.tag("fail-start")
            self.fail(0)
        if job != 0:
            for j in range(1, L):
                res.sigma[j] = -e[j]
            res.sigma[L] = e[L]
        if L == 1:
            dprev = t[1]
            self.setx(1, fdiv(bb[1], t[1]))
            V[vi(1, 1)] = -fdiv(t[2], t[1])
        elif L == 2:
            x1, x2, inf2 = dgesl2(t[1], t[2], t[2], t[1], bb[1], bb[2])
            if inf2 != 0:
                res.tag("fail-det-start")
                self.fail(0)
            self.setx(1, x1)
            self.setx(2, x2)
            if n > 2:
                y1, y2, _ = dgesl2(t[1], t[2], t[2], t[1], -t[2], -t[3])
                V[vi(1, 1)] = y1
                V[vi(2, 1)] = y2
            res.nlook = 1
            dprev = None
        else:
            for i in range(1, L + 1):
                self.setx(i, bb[i])
            dgesl(self.slot[L], L, self.piv[L], self.x, 0, 0)
            if n > L:
                for i in range(1, L + 1):
                    V[vi(i, 1)] = -t[i + 1]
                dgesl(self.slot[L], L, self.piv[L], self.V, 0, 0)
            res.nlook = 1
            dprev = None
        k = L
        s = L
        s_min = e[L]
        last = e[L]
        if k < n:
            delta = t[1]
            for i in range(1, k + 1):
                delta = delta + t[i + 1] * V[vi(i, 1)]

        # C. main loop
        while k < n:
            ex, gy = self.ex.b, self.gy.b
            ex[1] = bb[k + 1] - ddot(k, self.t.p(2), 1, self.x.p(1), -1)
            if k + 1 < n:
                gy[1] = -t[k + 2] - ddot(k, self.t.p(2), 1, self.vp(1), -1)
            my = abs(V[vi(idamax(k, self.vp(1), 1), 1)])
            e[1] = fdiv(abs(delta), dmax(my * my, 1.0))
            thr = sref * 0.1
            step = None
            if e[1] == thr:
                res.tag("tie-unit")
            if e[1] >= thr or k + 1 == n:
                step = 1
            else:
                res.tag("search")
                l = 2
                while True:
                    my_l = self._candidate(k, l, s, dprev, delta, my)
                    if e[l] == thr:
                        res.tag("tie-candidate")
                    if e[l] >= thr:
                        step = l
                        res.tag("accept-%d" % min(l, 4))
                        break
                    if k + l == n:
                        lstar = idamax(l, self.e.p(1), 1)
                        res.tag("forced-cut")
                        break
                    my = my_l
                    if l < P:
                        l += 1
                        continue
                    lstar = idamax(P, self.e.p(1), 1)
                    res.tag("forced-pmax")
                    break
                if step is None:
                    res.tag("forced-l*=%d" % min(lstar, 4))
                    if e[lstar] == 0.0:
                        res.tag("fail-forced")
                        self.fail(k)
                    sref = dmin(e[lstar], sref)
                    step = lstar
            if step == 1:
                mu = fdiv(ex[1], delta)
                more = k + 1 < n
                if more:
                    cy1 = fdiv(gy[1], delta)
                for i in range(1, k + 1):
                    yi = V[vi(i, 1)]
                    V[vi(i, P + 1)] = yi
                    xb[i] = mu * V[vi(k + 1 - i, 1)] + xb[i]
                    if more:
                        V[vi(i, P + 2)] = cy1 * V[vi(k + 1 - i, 1)] + yi
                if more:
                    for i in range(1, k + 1):
                        V[vi(i, 1)] = V[vi(i, P + 2)]
                k += 1
                self.setx(k, mu)
                if k < n:
                    V[vi(k, 1)] = cy1
                    dprev = delta
                    delta = delta - gy[1] * cy1
                s = 1
                s_min = dmin(e[1], s_min)
                if job != 0:
                    res.sigma[k] = e[1]
                last = e[1]
            else:
                l = step
                cy = self.cy.b
                more = k + l < n
                if l == 2:
                    M = self.M
                    m21, m22 = M[2][1], M[2][2]
                    mu1, mu2, inf2 = dgesl2(delta, m21, m21, m22, ex[1], ex[2])
                    if inf2 != 0:
                        res.tag("fail-det-step")
                        self.fail(k)
                    ex[1] = mu1
                    ex[2] = mu2
                    if k + 2 < n:
                        a1, a2, _ = dgesl2(delta, m21, m21, m22, gy[1], gy[2])
                        if a1 is not None:
                            cy[1] = a1
                            cy[2] = a2
                else:
                    dgesl(self.slot[l], l, self.piv[l], self.ex, 0, 0)
                    if more:
                        for i in range(1, l + 1):
                            cy[i] = gy[i]
                        dgesl(self.slot[l], l, self.piv[l], self.cy, 0, 0)
                if more:
                    self._last_column(k, l, delta)
                mu = ex
                for i in range(1, k + 1):
                    xb[i] = (mu[1] * V[vi(k + 1 - i, 1)] + xb[i]) + mu[2] * V[vi(k + 1 - i, 2)]
                    V[vi(i, P + 1)] = V[vi(i, 1)]
                    if more:
                        V[vi(i, P + 2)] = (cy[1] * V[vi(k + 1 - i, 1)] + V[vi(i, 1)]) + cy[2] * V[vi(k + 1 - i, 2)]
                self.setx(k + 1, mu[1])
                self.setx(k + 2, mu[2])
                if more:
                    V[vi(k + 1, 1)] = cy[1]
                    V[vi(k + 2, 1)] = cy[2]
                for j in range(3, l + 1):
                    for i in range(1, k + 1):
                        xb[i] = mu[j] * V[vi(k + 1 - i, j)] + xb[i]
                        if more:
                            V[vi(i, P + 2)] = cy[j] * V[vi(k + 1 - i, j)] + V[vi(i, P + 2)]
                    self.setx(k + j, mu[j])
                    if more:
                        V[vi(k + j, 1)] = cy[j]
                if more:
                    for i in range(1, k + 1):
                        V[vi(i, 1)] = V[vi(i, P + 2)]
                k0 = k
                k = k + l
                dprev = delta
                if k < n:
                    delta = ddot(k, self.t.p(2), 1, self.vp(1), 1) + t[1]
                s = l
                res.nlook += 1
                s_min = dmin(e[l], s_min)
                if job != 0:
                    for j in range(1, l):
                        res.sigma[k0 + j] = -e[j]
                    res.sigma[k0 + l] = e[l]
                last = e[l]
                res.tag("step-%d" % min(l, 4))

        # D. condition estimates
        a = dasum(n, self.t.p(1), 1)
        res.cond1 = fdiv(a, s_min)
        res.cond2 = fdiv(a, last)

    def _last_column(self, k, l, delta):
        """u := T_(k+l)^-1 e_(k+l) for a block step of size l from k, from
        y and the shifted solutions of order k, before y is overwritten.

        With T_(k+l) = [[T_k, B], [B^T, D]], B(:, j) the reversal of
        -T_k V(:, j) (V(:, 1) = y), the unknowns k+1 .. k+l of u solve
        M cu = e_l with M the block of the step (the Schur complement), and
        the first k are sum_j cu(j) V(k+1-i, j). cu comes from the same
        formulas as the step's own coefficients: dgesl2 with the four
        entries for l = 2, dgesl with the factors of slot l otherwise.
        """
        P = self.P
        V = self.V.b
        vi = self.vi
        u = self.U.b
        if l == 2:
            m21, m22 = self.M[2][1], self.M[2][2]
            cu1, cu2, _ = dgesl2(delta, m21, m21, m22, 0.0, 1.0)
            cu = [None, cu1, cu2]
        else:
            cv = Arr(l)
            cv.b[l] = 1.0
            dgesl(self.slot[l], l, self.piv[l], cv, 0, 0)
            cu = list(cv.b)
        for i in range(1, k + 1):
            u[i] = cu[1] * V[vi(k + 1 - i, 1)] + cu[2] * V[vi(k + 1 - i, 2)]
        for j in range(3, l + 1):
            for i in range(1, k + 1):
                u[i] = cu[j] * V[vi(k + 1 - i, j)] + u[i]
        for j in range(1, l + 1):
            u[k + j] = cu[j]

    def _candidate(self, k, l, s, dprev, delta, my):
        n, P, res = self.n, self.P, self.res
        t, bb = self.t.b, self.bv.b
        V = self.V.b
        vi = self.vi
        gy, ex, e = self.gy.b, self.ex.b, self.e.b
        k0 = k - s
        # Step 1, the shifted column
        if s == 1:
            res.tag("case-a")
            h = fdiv(gy[l - 1], dprev)
            v1 = V[vi(1, l - 1)]
            for i in range(1, k):
                V[vi(i, l)] = (V[vi(i + 1, l - 1)] - v1 * V[vi(i, 1)]) + V[vi(k - i, P + 1)] * h
            V[vi(k, l)] = h - v1 * V[vi(k, 1)]
        elif s == k:
            if l == 2:
                res.tag("case-b%d" % min(k, 3))
                for j in range(2, min(P, n - k) + 1):
                    if k == 2:
                        a1, a2, _ = dgesl2(t[1], t[2], t[2], t[1], -t[j + 1], -t[j + 2])
                        if a1 is not None:
                            V[vi(1, j)] = a1
                            V[vi(2, j)] = a2
                    else:
                        for i in range(1, k + 1):
                            V[vi(i, j)] = -t[j + i]
                        dgesl(self.slot[k], k, self.piv[k], self.V, vi(1, j) - 1, 0)
        elif l == 2:
            res.tag("case-c%d" % min(s, 3))
            beta = self.cy.b
            for i in range(1, s + 1):
                beta[i] = -t[k0 + i + 2] - ddot(k0, self.t.p(i + 1), 1, self.vp(2), -1)
            if s == 2:
                m21, m22 = self.M[2][1], self.M[2][2]
                a1, a2, _ = dgesl2(dprev, m21, m21, m22, beta[1], beta[2])
                if a1 is not None:
                    beta[1] = a1
                    beta[2] = a2
            else:
                dgesl(self.slot[s], s, self.piv[s], self.cy, 0, 0)
            for i in range(1, k0 + 1):
                V[vi(i, P + 2)] = beta[1] * V[vi(k0 + 1 - i, P + 1)] + V[vi(i, 2)]
            V[vi(k0 + 1, 2)] = beta[1]
            for j in range(2, s + 1):
                for i in range(1, k0 + 1):
                    V[vi(i, P + 2)] = beta[j] * V[vi(k0 + 1 - i, j)] + V[vi(i, P + 2)]
                V[vi(k0 + j, 2)] = beta[j]
            for i in range(1, k0 + 1):
                V[vi(i, 2)] = V[vi(i, P + 2)]
        elif l == 3 and not too_small(gy[1], k, self.t, self.vp(1), V, vi(1, 1) - 1):
            # u recovered from V(., 2) and y by dividing by gy(1)
            self.ublock = False
            res.tag("case-d")
            y1 = V[vi(1, 1)]
            g1 = gy[1]
            g2 = gy[2]
            v12 = V[vi(1, 2)]
            for i in range(1, k):
                ui = fdiv((V[vi(i, 2)] - V[vi(i + 1, 1)]) + y1 * V[vi(i, 1)], g1)
                V[vi(i, P + 2)] = ui
                V[vi(i, 3)] = (V[vi(i + 1, 2)] - v12 * V[vi(i, 1)]) + g2 * ui
            uk = fdiv(y1 * V[vi(k, 1)] + V[vi(k, 2)], g1)
            V[vi(k, P + 2)] = uk
            V[vi(k, 3)] = g2 * uk - v12 * V[vi(k, 1)]
        else:
            # u = T_k^-1 e_k from the block of the step to k (see
            # _last_column) when gy(1) is too small to divide by, else the
            # one recovered at l = 3
            if l == 3:
                self.ublock = True
                res.tag("case-d-block")
            else:
                res.tag("case-e")
            if self.ublock:
                u = self.U.b
                uo = 0
            else:
                u = V
                uo = vi(1, P + 2) - 1
            v1 = V[vi(1, l - 1)]
            g = gy[l - 1]
            for i in range(1, k):
                V[vi(i, l)] = (V[vi(i + 1, l - 1)] - v1 * V[vi(i, 1)]) + g * u[uo + i]
            V[vi(k, l)] = g * u[uo + k] - v1 * V[vi(k, 1)]

        # Step 2, the candidate block and its estimate
        M = self.M
        if l == 2:
            M[1][1] = delta
            M[2][1] = M[1][2] = ddot(k, self.t.p(3), 1, self.vp(1), 1) + t[2]
            M[2][2] = ddot(k, self.t.p(3), 1, self.vp(2), 1) + t[1]
            est = dsysv2(M[1][1], M[2][1], M[2][2])[1]
        else:
            for q in range(1, l):
                M[l][q] = M[q][l] = ddot(k, self.t.p(l + 1), 1, self.vp(q), 1) + t[l - q + 1]
            M[l][l] = ddot(k, self.t.p(l + 1), 1, self.vp(l), 1) + t[1]
            A = self.slot[l]
            ab = A.v.b
            for j in range(1, l + 1):
                for i in range(1, l + 1):
                    ab[A.ix(i, j)] = M[i][j]
            est = dgesm(A, l, self.piv[l], self.cy, 0)

        # Step 3, the residuals
        ex[l] = bb[k + l] - ddot(k, self.t.p(l + 1), 1, self.x.p(1), -1)
        if k + l < n:
            gy[l] = -t[k + l + 1] - ddot(k, self.t.p(l + 1), 1, self.vp(1), -1)

        # Step 4, the normalised estimate
        iv = idamax(k, self.vp(l), 1)
        my_l = dmax(my, abs(V[vi(iv, l)]))
        e[l] = fdiv(est, dmax(my_l * my_l, 1.0))
        return my_l
