#!/usr/bin/python3
"""Bit-for-bit comparison of libvelkard's dense kernels (dgesl2, dsysv2,
dgesv2, dgefa, dgesl, dgesm) with the model in toeplitz_ref.py.

    kernels_check.py LIBVELKARD [--cases N] [--seed S]
"""

import argparse
import ctypes
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toeplitz_ref as R  # noqa: E402

PD = ctypes.POINTER(ctypes.c_double)
PI = ctypes.POINTER(ctypes.c_int64)
VP = ctypes.c_void_p


def bits(v):
    return struct.pack("<d", v)


def same(a, b):
    return bits(a) == bits(b) or (a != a and b != b)


def value(rng):
    u = rng.random()
    if u < 0.3:
        return float(rng.randint(-3, 3))
    if u < 0.35:
        return rng.choice((0.0, -0.0, float("nan"), float("inf"), -float("inf"),
                           1e-300, 1e300, 5e-324))
    return rng.gauss(0, 1) * 10.0 ** rng.randint(-5, 5)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("lib")
    ap.add_argument("--cases", type=int, default=20000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    L = ctypes.CDLL(a.lib)
    rng = random.Random(a.seed)
    bad = 0
    D = ctypes.c_double
    for it in range(a.cases):
        v = [value(rng) for _ in range(6)]
        if rng.random() < 0.3:
            v[2] = v[1]
        if rng.random() < 0.2:
            v[3] = v[0]
        # dgesl2
        x1, x2, info = D(7.5), D(8.5), ctypes.c_int64(-5)
        L.dgesl2(*[ctypes.byref(D(q)) for q in v], ctypes.byref(x1),
                 ctypes.byref(x2), ctypes.byref(info))
        e1, e2, ei = R.dgesl2(*v)
        if ei:
            e1, e2 = 7.5, 8.5
        if not (same(e1, x1.value) and same(e2, x2.value) and ei == info.value):
            bad += 1
            print("dgesl2", v, (e1, e2, ei), (x1.value, x2.value, info.value))
        # dsysv2, dgesv2
        smax, smin = D(), D()
        L.dsysv2(ctypes.byref(D(v[0])), ctypes.byref(D(v[1])),
                 ctypes.byref(D(v[3])), ctypes.byref(smax), ctypes.byref(smin))
        ex = R.dsysv2(v[0], v[1], v[3])
        if not (same(ex[0], smax.value) and same(ex[1], smin.value)):
            bad += 1
            print("dsysv2", v, ex, (smax.value, smin.value))
        L.dgesv2(ctypes.byref(D(v[0])), ctypes.byref(D(v[1])),
                 ctypes.byref(D(v[2])), ctypes.byref(D(v[3])),
                 ctypes.byref(smax), ctypes.byref(smin))
        ex = R.dgesv2(v[0], v[1], v[2], v[3])
        if not (same(ex[0], smax.value) and same(ex[1], smin.value)):
            bad += 1
            print("dgesv2", v, ex, (smax.value, smin.value))
        # dgesm, dgesl on a random or Toeplitz matrix
        n = rng.randint(1, 9)
        if rng.random() < 0.5:
            vals = [value(rng) if rng.random() < 0.2 else float(rng.randint(-2, 2))
                    for _ in range(n * n)]
        else:
            vals = [rng.gauss(0, 1) for _ in range(n * n)]
        A = R.Mat(R.Arr(n * n), n)
        for i in range(n * n):
            A.v.b[i + 1] = vals[i]
        piv = [0] * (n + 1)
        z = R.Arr(n)
        est = R.dgesm(A, n, piv, z, 0)
        ca = (ctypes.c_double * (n * n))(*vals)
        cp = (ctypes.c_int64 * n)()
        cz = (ctypes.c_double * n)()
        cs = D()
        nn = ctypes.c_int64(n)
        L.dgesm(ca, ctypes.byref(nn), ctypes.byref(nn), cp, ctypes.byref(cs), cz)
        ok = same(est, cs.value) and list(cp) == piv[1:] and all(
            same(A.v.b[i + 1], ca[i]) for i in range(n * n)) and all(
            same(z.b[i + 1], cz[i]) for i in range(n))
        if not ok:
            bad += 1
            print("dgesm n=%d" % n, vals, est, cs.value)
        for job in (0, 1):
            rhs = [rng.gauss(0, 1) for _ in range(n)]
            bv = R.Arr.of(rhs)
            R.dgesl(A, n, piv, bv, 0, job)
            cb = (ctypes.c_double * n)(*rhs)
            L.dgesl(ca, ctypes.byref(nn), ctypes.byref(nn), cp, cb,
                    ctypes.byref(ctypes.c_int64(job)))
            if not all(same(bv.b[i + 1], cb[i]) for i in range(n)):
                bad += 1
                print("dgesl job=%d n=%d" % (job, n), vals)
    print("kernels: %d cases, %d differ" % (a.cases, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
