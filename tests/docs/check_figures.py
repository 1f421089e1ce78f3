#!/usr/bin/python3
"""The figures that docs/method.md, docs/refine.md, docs/fuzzing.md and the
help texts quote of the C library, run on the library the build made.

    check_figures.py LIBVELKARD [--blas-linked-in]

Each case names the document and the figure it checks. Figures of the
recursion's wrong answers depend on the BLAS (the order of its sums), so
they are checked as the ranges the documents state, with a margin: an
order of magnitude for errors that grow geometrically with n, the
documents' own bounds for condition estimates. The rest is exact.
Needs NumPy and SciPy; a 64-bit Index (the default of 64-bit targets).
"""

import ctypes as C
import os
import sys

import numpy as np
import scipy.linalg as sl

lib = C.CDLL(sys.argv[1])
Index = C.c_int64
failures = []


def ptr(a):
    return a.ctypes.data_as(C.POINTER(C.c_double))


def lwork(pmax):
    # VELKARD_LWORK of velkard.h
    return pmax * (pmax * pmax + 20) // 3 + 2 * pmax * pmax - 2


def solve(r, c, b, pmax=10, checked=False):
    """dsytep/dsytsc where c is None, else dgetep/dgetsc: (x, cond1, info,
    path), path None for the plain solve."""
    n = len(r)
    r, b = np.array(r, float), np.array(b, float)
    work, vwork, wwork = np.zeros(lwork(pmax)), np.zeros(n * (pmax + 2)), np.zeros(n * (pmax + 2))
    x, cwork = np.zeros(n), np.zeros(26 * n + 16)
    cond1, cond2, sigma, eta = C.c_double(), C.c_double(), C.c_double(), C.c_double()
    nlook, info, path = Index(), Index(), Index()
    head = [C.byref(Index(n)), ptr(r)]
    if c is not None:
        c = np.array(c, float)
        head.append(ptr(c))
    head += [ptr(b), C.byref(Index(pmax))]
    tail = [ptr(x), C.byref(cond1), C.byref(cond2), C.byref(nlook)]
    ws = [ptr(work), ptr(vwork)] + ([ptr(wwork)] if c is not None else [])
    if checked:
        fn = lib.dgetsc if c is not None else lib.dsytsc
        fn(*head, *ws, ptr(cwork), *tail, C.byref(eta), C.byref(path), C.byref(info))
        return x, cond1.value, info.value, path.value
    fn = lib.dgetep if c is not None else lib.dsytep
    fn(*head, C.byref(Index(0)), *ws, *tail, C.byref(sigma), C.byref(info))
    return x, cond1.value, info.value, None


def banded(head, n):
    t = np.zeros(n)
    t[: len(head)] = head
    return t


def rel(x, x0):
    return np.linalg.norm(x - x0) / np.linalg.norm(x0)


def check(what, ok, shown):
    print(("ok   " if ok else "FAIL ") + what + ": " + shown)
    if not ok:
        failures.append(what)


def within(what, value, lo, hi):
    check(what, lo <= value <= hi, "%.3g in [%.3g, %.3g]" % (value, lo, hi))


# docs/method.md, known limitation: the recursion's error grows with n on
# banded t = (0, a, +-a, a) with every leading block it passes well
# conditioned (cond1 about 50), until every digit is lost.
for head in ([0, 1, 1, 1], [0, 1, -1, 1], [0, 2.5, -2.5, 2.5]):
    for n, lo, hi in ((100, 1e-15, 1e-11), (400, 1e-11, 1e-6), (700, 1e-6, 1e-1)):
        t = banded(head, n)
        x, cond1, info, _ = solve(t, None, sl.toeplitz(t) @ np.ones(n))
        within("method.md, t = %s, n = %d: error" % (head, n), rel(x, np.ones(n)), lo, hi)
        within("method.md, t = %s, n = %d: cond1 about 50" % (head, n), cond1, 20, 100)
    n = 1000
    t = banded(head, n)
    x, cond1, info, _ = solve(t, None, sl.toeplitz(t) @ np.ones(n))
    within("method.md, t = %s, n = 1000: every digit lost" % head, rel(x, np.ones(n)), 0.05, 1e3)
    within("method.md, t = %s, n = 1000: cond1" % head, cond1, 1e2, 1e6)

# t = (0, +-1, +-2, +-1) from n = 60, cond1 1e4 to 5e6.
for head in ([0, 1, 2, 1], [0, -1, 2, -1], [0, -1, -2, -1]):
    for n in (60, 80, 100):
        t = banded(head, n)
        x, cond1, info, _ = solve(t, None, sl.toeplitz(t) @ np.ones(n))
        within("method.md, t = %s, n = %d: every digit lost" % (head, n),
               rel(x, np.ones(n)), 0.05, 1e3)
        within("method.md, t = %s, n = %d: cond1" % (head, n), cond1, 1e3, 1e7)

# t = (0, 1, 0, -2): 1e-8 at n = 100 with cond1 about 20, 1e-4 to 1e-2 and
# more from n = 450 with cond1 up to 1e6.
t = banded([0, 1, 0, -2], 100)
x, cond1, info, _ = solve(t, None, sl.toeplitz(t) @ np.ones(100))
within("method.md, t = (0, 1, 0, -2), n = 100: error", rel(x, np.ones(100)), 1e-10, 1e-6)
within("method.md, t = (0, 1, 0, -2), n = 100: cond1", cond1, 10, 100)
for n in (500, 1000):
    t = banded([0, 1, 0, -2], n)
    x, cond1, info, _ = solve(t, None, sl.toeplitz(t) @ np.ones(n))
    within("method.md, t = (0, 1, 0, -2), n = %d: error" % n, rel(x, np.ones(n)), 1e-5, 1)
    within("method.md, t = (0, 1, 0, -2), n = %d: cond1" % n, cond1, 1e4, 1e7)

# docs/method.md: the mend of the look-ahead after a block step, t =
# (0, 1, 1, 1) at n = 100: an error of about 1e-13.
t = banded([0, 1, 1, 1], 100)
x, cond1, info, _ = solve(t, None, sl.toeplitz(t) @ np.ones(100))
within("method.md, t = (0, 1, 1, 1), n = 100: error", rel(x, np.ones(100)), 1e-15, 1e-12)

# docs/method.md: the fallback's x, refined while each step gains tenfold,
# for t = (0, 1, 2, 1, 0, ...) at n = 1000 is within a few times dense LU's
# error.
n = 1000
t = banded([0, 1, 2, 1], n)
T = sl.toeplitz(t)
b = T @ np.ones(n)
x, cond1, info, path = solve(t, None, b, checked=True)
lu = rel(np.linalg.solve(T, b), np.ones(n))
check("method.md, t = (0, 1, 2, 1), n = 1000: from the fallback", path == 2, "path %d" % path)
within("method.md, t = (0, 1, 2, 1), n = 1000: error over dense LU's",
       rel(x, np.ones(n)) / lu, 0, 4)

# docs/refine.md and velkard_refine.m: t = (0, 1, 1, 1) at n = 1000, the
# recursion's x wrong in every digit (berr above 1e-3) with cond1 2e3 to
# 1e5; the checked solve takes it from the fallback.
t = banded([0, 1, 1, 1], n)
T = sl.toeplitz(t)
b = T @ np.ones(n)
x, cond1, info, _ = solve(t, None, b)
berr = np.max(np.abs(b - T @ x) / (np.abs(T) @ np.abs(x) + np.abs(b)))
within("refine.md, t = (0, 1, 1, 1), n = 1000: recursion's berr", berr, 1e-3, 1)
within("refine.md, t = (0, 1, 1, 1), n = 1000: cond1", cond1, 1e3, 1e6)
x, cond1, info, path = solve(t, None, b, checked=True)
check("refine.md, t = (0, 1, 1, 1), n = 1000: from the fallback", path == 2, "path %d" % path)

# velkard_refine.m: the general example's recursion x fails the check and
# is refined with the recursion (path 1), not taken from the fallback.
c = np.r_[0, 0.75, -0.25 * 0.5 ** np.arange(2, 32)]
r = np.r_[0, 1, 0.5 ** np.arange(2, 32)]
x0 = np.arange(1, 33.0)
x, cond1, info, path = solve(r, c, sl.toeplitz(c, r) @ x0, checked=True)
check("velkard_refine.m, general example: refined by the recursion", path == 1, "path %d" % path)
# velkard.m and velkard_refine.m: velkard([1e-17 1], [1 1], 1), the
# recursion's [0; 1] refined to [1; 1] by one step of the recursion.
x, cond1, info, _ = solve([1e-17, 1], None, [1, 1], pmax=1)
check("velkard.m, [1e-17 1] with pmax = 1: the recursion's x", list(x) == [0, 1], str(x))
x, cond1, info, path = solve([1e-17, 1], None, [1, 1], pmax=1, checked=True)
check("velkard.m, [1e-17 1] with pmax = 1: refined", path == 1 and list(x) == [1, 1],
      "path %d, x %s" % (path, x))

# docs/fuzzing.md: the fuzzer's case, n = 55, pmax = 34, r = c = -1 but
# r(15) = 0 and c(15 ... 21) = 0, b = e1: T of 1-norm condition number
# 1.4e3, solved to 1e-14.
n = 55
r = -np.ones(n)
c = -np.ones(n)
r[14] = 0
c[14:21] = 0
T = sl.toeplitz(c, r)
b = np.zeros(n)
b[0] = 1
x, cond1, info, _ = solve(r, c, b, pmax=34)
within("fuzzing.md, n = 55 case: cond(T, 1)", np.linalg.cond(T, 1), 1.35e3, 1.45e3)
check("fuzzing.md, n = 55 case: info", info == 0, "info %d" % info)
within("fuzzing.md, n = 55 case: error", rel(x, np.linalg.solve(T, b)), 0, 1e-13)

# docs/blas.md: the BLAS archive linked into libvelkard.so, with kernels for
# every x86-64 core, makes it about 25 MB.
if "--blas-linked-in" in sys.argv[2:]:
    within("blas.md, libvelkard.so with the BLAS linked in: MiB",
           os.path.getsize(os.path.realpath(sys.argv[1])) / 2**20, 15, 40)

if failures:
    print("%d figures do not hold" % len(failures))
    sys.exit(1)
print("every figure holds")
