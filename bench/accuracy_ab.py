#!/usr/bin/python3
"""Accuracy of two builds of libvelkard side by side, for a change to the
arithmetic of the look-ahead (the before and after of a mend).

    accuracy_ab.py OLD.so NEW.so [--sizes N ...] [--all-families]
                   [--random COUNT] [--seed S] [--nmin N] [--nmax N]
                   [--pmax P] [--jobs J]

Part 1: the accuracy families of systems.py (by default the banded
zero-diagonal ones and the upper shift "ns shift"; --all-families for every
one) at the given orders, each cell the forward error / residual of
bench/run.py's accuracy report (x* uniform, b = T x* in extended
precision), with dense LU alongside. Part 2: COUNT random banded zero-diagonal systems per solver
(systems.random_band, n uniform in NMIN..NMAX): of those with cond(T) < 1e6
(2-norm), how many return info = 2 or, with info = 0, a forward error above
1e-8, with the remaining cases of NEW listed. Needs Debian's python3 with
NumPy and SciPy; run with OPENBLAS_NUM_THREADS=1.
"""

import argparse
import ctypes
import multiprocessing
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import systems  # noqa: E402
from run import measure  # noqa: E402

_I = ctypes.c_int64
_P = ctypes.c_void_p
_libs = {}


def lib(path):
    if path not in _libs:
        _libs[path] = ctypes.CDLL(os.path.abspath(path))
    return _libs[path]


def velkard(path, r, c, b, sym, pmax):
    """x, info, cond1 from dsytep (sym) or dgetep with job = 0."""
    n = len(r)
    r = np.ascontiguousarray(r, dtype=np.float64)
    c = np.ascontiguousarray(c, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    x = np.zeros(n)
    sigma = np.zeros(1)
    work = np.zeros(pmax * (pmax * pmax + 20) // 3 + 2 * pmax * pmax - 2)
    vwork = np.zeros(n * (pmax + 2))
    wwork = np.zeros(n * (pmax + 2))
    c1, c2 = ctypes.c_double(), ctypes.c_double()
    nlook, info = _I(), _I()
    nn, pp, job = _I(n), _I(pmax), _I(0)
    ptr = lambda a: a.ctypes.data_as(_P)  # noqa: E731
    L = lib(path)
    if sym:
        L.dsytep(ctypes.byref(nn), ptr(r), ptr(b), ctypes.byref(pp), ctypes.byref(job),
                 ptr(work), ptr(vwork), ptr(x), ctypes.byref(c1), ctypes.byref(c2),
                 ctypes.byref(nlook), ptr(sigma), ctypes.byref(info))
    else:
        L.dgetep(ctypes.byref(nn), ptr(r), ptr(c), ptr(b), ctypes.byref(pp),
                 ctypes.byref(job), ptr(work), ptr(vwork), ptr(wwork), ptr(x),
                 ctypes.byref(c1), ctypes.byref(c2), ctypes.byref(nlook), ptr(sigma),
                 ctypes.byref(info))
    return x, info.value, c1.value


def solve_both(args, r, c, b, sym, x_true):
    """measure() cells of OLD, NEW and dense LU, and NEW's cond1."""
    T = systems.dense(r, c)
    TL = systems.dense(r, c, np.longdouble)
    bL = b.astype(np.longdouble)
    cells = []
    cond1 = None
    for path in (args.old, args.new):
        x, info, cond1 = velkard(path, r, c, b, sym, args.pmax)
        cells.append(measure(x, x_true, TL, bL, None if info == 0 else "info=%d" % info))
    try:
        cells.append(measure(np.linalg.solve(T, b), x_true, TL, bL, None))
    except np.linalg.LinAlgError:
        cells.append({"fail": "LinAlgError"})
    return cells, cond1


def cell(m):
    return "**%s**" % m["fail"] if "fail" in m else "%.1e / %.0e" % (m["err"], m["res"])


def families(args):
    names = [name for group, name in systems.ACCURACY_FAMILIES
             if args.all_families or group == "banded, zero diagonal"
             or name == "ns shift"]
    print("| family | n | cond(T) | before | after | dense LU |")
    print("|---|---:|---:|---|---|---|")
    for name in names:
        for n in args.sizes:
            r, c, b, sym, x_true = systems.accuracy_system(name, n)
            cond = np.linalg.cond(systems.dense(r, c))
            cells, _ = solve_both(args, r, c, b, sym, x_true)
            print("| %s | %d | %.2g | %s | %s | %s |" % (name, n, cond, *map(cell, cells)))


def random_case(job):
    args, sym, i = job
    rng = np.random.default_rng([args.seed, i, int(sym)])
    n = int(rng.integers(args.nmin, args.nmax + 1))
    r, c = systems.random_band(n, sym, rng)
    cond = float(np.linalg.cond(systems.dense(r, c)))
    if not cond < 1e6:
        return None
    x_true = rng.uniform(-1.0, 1.0, n)
    b = (systems.dense(r, c, np.longdouble) @ x_true.astype(np.longdouble)).astype(np.float64)
    cells, cond1 = solve_both(args, r, c, b, sym, x_true)
    return n, list(r[1:4]), None if sym else list(c[1:4]), cond, cells, cond1


def random_bands(args):
    for sym in (True, False):
        jobs = [(args, sym, i) for i in range(args.random)]
        with multiprocessing.Pool(args.jobs) as pool:
            rows = [row for row in pool.map(random_case, jobs, chunksize=4) if row]
        kind = "symmetric" if sym else "general"
        print("\n%s: %d random banded zero-diagonal systems, %d with cond(T) < 1e6"
              % (kind, args.random, len(rows)))
        for label, k in (("before", 0), ("after", 1)):
            info2 = sum(1 for row in rows if row[4][k].get("fail") == "info=2")
            wrong = sum(1 for row in rows if "fail" not in row[4][k]
                        and not row[4][k]["err"] <= 1e-8)
            other = sum(1 for row in rows if "fail" in row[4][k]
                        and row[4][k]["fail"] != "info=2")
            worst = max((row[4][k]["err"] for row in rows if "fail" not in row[4][k]
                         and row[4][k]["err"] <= 1e-8), default=0.0)
            print("  %-6s info = 2: %d; info = 0 with error > 1e-8: %d; non-finite: %d; "
                  "largest error of the others %.1e" % (label, info2, wrong, other, worst))
        left = [row for row in rows if "fail" in row[4][1] or not row[4][1]["err"] <= 1e-8]
        for n, rh, ch, cond, cells, cond1 in sorted(left, key=lambda row: row[0]):
            band = "t(2..4) = %s" % rh if ch is None else "r(2..4) = %s, c(2..4) = %s" % (rh, ch)
            print("    after: n = %d, %s, cond(T) = %.1e, cond1 = %.1e: %s (LU %s)"
                  % (n, band, cond, cond1, cell(cells[1]), cell(cells[2])))


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--sizes", type=int, nargs="+", default=[100, 1000])
    ap.add_argument("--all-families", action="store_true")
    ap.add_argument("--random", type=int, default=400)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--nmin", type=int, default=50)
    ap.add_argument("--nmax", type=int, default=1000)
    ap.add_argument("--pmax", type=int, default=10)
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    families(args)
    if args.random > 0:
        random_bands(args)


if __name__ == "__main__":
    main()
