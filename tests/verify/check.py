#!/usr/bin/python3
"""Bit-for-bit comparison of libvelkard's block look-ahead solvers with the
operation-level model in toeplitz_ref.py.

    check.py LIBVELKARD [--engine general|symmetric|both|kernels]
             [--cases N] [--seed S] [--jobs J] [--nmax N] [--verbose]

Every case fills x, cond1, cond2, nlook, sigma and info with sentinels,
fills the workspaces with NaN or garbage, places a NaN guard after the end
of every input vector and compares every output (all n entries of x and
sigma, written or not) bit for bit. NaNs that differ only in their bits
are counted apart and do not fail the run. The inputs are checked to be
unchanged. libvelkard must be linked against the same BLAS as the model
(the reference BLAS with 64-bit integers).
"""

import argparse
import ctypes
import math
import multiprocessing
import random
import struct
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toeplitz_ref as R  # noqa: E402

SENT = struct.unpack("<d", bytes.fromhex("5a5a5a5a5a5a5a5a"))[0]
SENT_I = -777
GARBAGE = struct.unpack("<d", bytes.fromhex("3f3f3f3f3f3f3f3f"))[0]
NAN = float("nan")
INF = float("inf")

PI64 = ctypes.POINTER(ctypes.c_int64)
PD = ctypes.c_void_p

_lib = None


def lib(path):
    global _lib
    if _lib is None:
        _lib = ctypes.CDLL(path)
        _lib.dgetep.restype = None
        _lib.dgetep.argtypes = [PI64, PD, PD, PD, PI64, PI64, PD, PD, PD, PD,
                                PD, PD, PI64, PD, PI64]
        _lib.dsytep.restype = None
        _lib.dsytep.argtypes = [PI64, PD, PD, PI64, PI64, PD, PD, PD, PD, PD,
                                PI64, PD, PI64]
    return _lib


def bits(v):
    return struct.pack("<d", v)


def lwork(p):
    return p * (p * p + 20) // 3 + 2 * p * p - 2


class Buffers:
    """Workspaces reused between calls, refilled before each call."""

    def __init__(self):
        self.cache = {}

    def get(self, name, size, fill):
        key = (name, size, fill)
        ent = self.cache.get(key)
        if ent is None:
            tmpl = (ctypes.c_double * size)(*([fill] * size)) if size else None
            buf = (ctypes.c_double * max(size, 1))()
            ent = (buf, tmpl)
            if len(self.cache) > 64:
                self.cache.clear()
            self.cache[key] = ent
        buf, tmpl = ent
        if size:
            ctypes.memmove(buf, tmpl, 8 * size)
        return buf


BUFS = Buffers()


def vec(values, guard):
    a = (ctypes.c_double * (len(values) + 4))()
    for i, v in enumerate(values):
        a[i] = v
    for i in range(len(values), len(values) + 4):
        a[i] = guard
    return a


def call_lib(engine, n, pmax, job, vecs, fill):
    L = _lib
    nn = max(n, 0)
    guard = NAN
    ins = [vec(v, guard) for v in vecs]
    snapshot = [bytes(a) for a in ins]
    x = vec([SENT] * nn, SENT)
    sigma = vec([SENT] * nn, SENT)
    c1 = ctypes.c_double(SENT)
    c2 = ctypes.c_double(SENT)
    nlook = ctypes.c_int64(SENT_I)
    info = ctypes.c_int64(SENT_I)
    n_ = ctypes.c_int64(n)
    p_ = ctypes.c_int64(pmax)
    j_ = ctypes.c_int64(job)
    lw = lwork(pmax) if pmax >= 1 else 1
    vw = nn * (pmax + 2) if pmax >= 1 else 1
    work = BUFS.get("work", lw, fill)
    vwork = BUFS.get("vwork", vw, fill)
    if engine == "general":
        wwork = BUFS.get("wwork", vw, fill)
        L.dgetep(ctypes.byref(n_), ins[0], ins[1], ins[2], ctypes.byref(p_),
                 ctypes.byref(j_), work, vwork, wwork, x, ctypes.byref(c1),
                 ctypes.byref(c2), ctypes.byref(nlook), sigma,
                 ctypes.byref(info))
    else:
        L.dsytep(ctypes.byref(n_), ins[0], ins[1], ctypes.byref(p_),
                 ctypes.byref(j_), work, vwork, x, ctypes.byref(c1),
                 ctypes.byref(c2), ctypes.byref(nlook), sigma,
                 ctypes.byref(info))
    changed = [bytes(a) != s for a, s in zip(ins, snapshot)]
    return {
        "x": [x[i] for i in range(nn + 4)],
        "sigma": [sigma[i] for i in range(nn + 4)],
        "cond1": c1.value, "cond2": c2.value,
        "nlook": nlook.value, "info": info.value,
        "inputs_changed": any(changed),
    }


def call_ref(engine, n, pmax, job, vecs):
    if engine == "general":
        res = R.dgetep(n, vecs[0], vecs[1], vecs[2], pmax, job)
    else:
        res = R.dsytep(n, vecs[0], vecs[1], pmax, job)
    nn = max(n, 0)
    x = [SENT if v is None else v for v in res.x[1:nn + 1]] + [SENT] * 4
    sigma = [SENT if v is None else v for v in res.sigma[1:nn + 1]] + [SENT] * 4
    return {
        "x": x, "sigma": sigma,
        "cond1": SENT if res.cond1 is None else res.cond1,
        "cond2": SENT if res.cond2 is None else res.cond2,
        "nlook": SENT_I if res.nlook is None else res.nlook,
        "info": SENT_I if res.info is None else res.info,
        "inputs_changed": False,
        "path": res.path,
    }


def cmp_real(a, b):
    """0 equal bits, 1 NaNs with other bits, 2 different."""
    if bits(a) == bits(b):
        return 0
    if a != a and b != b:
        return 1
    return 2


def compare(exp, got):
    diffs = []
    nanp = []
    for name in ("x", "sigma"):
        for i, (a, b) in enumerate(zip(exp[name], got[name])):
            d = cmp_real(a, b)
            if d == 2:
                diffs.append("%s(%d): expected %r [%s] got %r [%s]" % (
                    name, i + 1, a, bits(a)[::-1].hex(), b, bits(b)[::-1].hex()))
            elif d == 1:
                nanp.append("%s(%d)" % (name, i + 1))
    for name in ("cond1", "cond2"):
        d = cmp_real(exp[name], got[name])
        if d == 2:
            a, b = exp[name], got[name]
            diffs.append("%s: expected %r [%s] got %r [%s]" % (
                name, a, bits(a)[::-1].hex(), b, bits(b)[::-1].hex()))
        elif d == 1:
            nanp.append(name)
    for name in ("nlook", "info", "inputs_changed"):
        if exp[name] != got[name]:
            diffs.append("%s: expected %r got %r" % (name, exp[name], got[name]))
    return diffs, nanp


# ---------------------------------------------------------------- inputs

SCALES = [1.0, 1.0, 1.0, 1.0, 1e-300, 1e-200, 1e-160, 1e-100, 1e100, 1e155,
          1e200, 1e300, 2.0 ** -1070, 2.0 ** 1000]


def base_values(rng, n, kind):
    if kind == "normal":
        return [rng.gauss(0, 1) for _ in range(n)]
    if kind == "uniform":
        return [rng.uniform(-1, 1) for _ in range(n)]
    if kind == "int":
        return [float(rng.randint(-3, 3)) for _ in range(n)]
    if kind == "int01":
        return [float(rng.choice((0, 0, 1, -1))) for _ in range(n)]
    if kind == "sparse":
        v = [0.0] * n
        for _ in range(rng.randint(1, 3)):
            v[rng.randrange(n)] = float(rng.choice((1, -1, 2, 0.5, 3)))
        return v
    if kind == "onehot":
        v = [0.0] * n
        v[rng.randrange(min(n, 6))] = 1.0
        return v
    if kind == "repeat":
        per = rng.randint(1, 4)
        pat = [float(rng.randint(-2, 2)) for _ in range(per)]
        return [pat[i % per] for i in range(n)]
    if kind == "geom":
        rho = rng.choice((0.5, -0.5, 0.9, 1.0, -1.0, 2.0, 0.99))
        return [rho ** i for i in range(n)]
    if kind == "zero":
        return [0.0] * n
    if kind == "int-noise":
        return [float(rng.choice((0, 0, 1, -1, 2))) + 1e-6 * rng.gauss(0, 1)
                for _ in range(n)]
    if kind == "tie":
        # r(1) = 10 makes thr = 1 after a starting block of size 1, so that
        # integer estimates can meet the threshold exactly
        v = [float(rng.choice((0, 1, -1, 2, -2, 3, 5, -5, 10, -10, 20)))
             for _ in range(n)]
        v[0] = 10.0
        return v
    if kind == "band0":
        # zero diagonal and three integer bands: runs of singular leading
        # blocks right after block steps, where u comes from the block
        v = [0.0] * n
        for i in range(1, min(n, 4)):
            v[i] = float(rng.randint(-3, 3))
        return v
    if kind == "big-range":
        return [rng.gauss(0, 1) * 10.0 ** rng.randint(-20, 20) for _ in range(n)]
    return [rng.gauss(0, 1) for _ in range(n)]


KINDS = ["normal", "normal", "uniform", "int", "int", "int01", "int01",
         "sparse", "onehot", "repeat", "geom", "zero", "big-range",
         "int-noise", "int-noise", "tie", "tie", "band0", "band0"]


def leading_singular_sym(rng, t):
    """Make a leading block of the symmetric T exactly singular."""
    n = len(t)
    what = rng.choice(("t1", "t12", "T2", "T3", "T3b", "run"))
    if what == "t1":
        t[0] = 0.0
    elif what == "t12" and n >= 2:
        t[0] = t[1] = 0.0
    elif what == "T2" and n >= 2:
        t[1] = t[0] * rng.choice((1.0, -1.0))
    elif what == "T3" and n >= 3:
        t[2] = t[0]  # det T3 = (t1 - t3)(t1^2 + t1 t3 - 2 t2^2)
    elif what == "T3b" and n >= 3:
        a = float(rng.choice((1, 2, -1)))
        b = float(rng.choice((1, 2, 3, -1)))
        t[0], t[1], t[2] = a, b, 2 * b * b / a - a
    elif what == "run":
        z = rng.randint(1, min(n, 5))
        start = rng.randint(0, max(0, n - z))
        for i in range(start, start + z):
            t[i] = 0.0
    return t


def leading_singular_gen(rng, r, c):
    n = len(r)
    what = rng.choice(("r1", "r1c2", "T2", "T3", "run", "runc"))
    if what == "r1":
        r[0] = 0.0
    elif what == "r1c2" and n >= 2:
        r[0] = 0.0
        r[1] = 0.0 if rng.random() < 0.5 else r[1]
        c[1] = 0.0 if rng.random() < 0.5 else c[1]
    elif what == "T2" and n >= 2:
        a = float(rng.choice((1, 2, -2, 3)))
        b = float(rng.choice((1, 2, 4, -1)))
        r[0], r[1], c[1] = a, b, a * a / b
    elif what == "T3" and n >= 3:
        # rows (a, p, q), (u, a, p), (v, u, a): pick v to zero the det
        a, p, q, u = [float(rng.randint(-2, 2)) for _ in range(4)]
        # det = a(a a - p u) - p(u a - p v) + q(u u - a v)
        coef = p * p - q * a
        rest = a * (a * a - p * u) - p * u * a + q * u * u
        if coef != 0 and rest % coef == 0:
            v = -rest / coef
        else:
            v = float(rng.randint(-2, 2))
        r[0], r[1], r[2], c[1], c[2] = a, p, q, u, v
    elif what in ("run", "runc"):
        z = rng.randint(1, min(n, 5))
        start = rng.randint(0, max(0, n - z))
        tgt = r if what == "run" else c
        for i in range(start, start + z):
            tgt[i] = 0.0
        if rng.random() < 0.5:
            r[0] = 0.0
    return r, c


def perturb(rng, v):
    eps = 10.0 ** -rng.randint(8, 14)
    j = rng.randrange(len(v))
    v[j] = v[j] + eps * rng.choice((1.0, -1.0)) * (1.0 if v[j] == 0 else abs(v[j]))
    if rng.random() < 0.5:
        v = [a + eps * rng.gauss(0, 1) for a in v]
    return v


def inject(rng, v):
    j = rng.randrange(len(v))
    v[j] = rng.choice((NAN, INF, -INF, 0.0, -0.0, 5e-324, 1.7e308))
    return v


def choose_n(rng, nmax):
    u = rng.random()
    if u < 0.03:
        return rng.choice((0, -1, 1))
    if u < 0.10:
        return 1
    if u < 0.45:
        return rng.randint(2, min(8, nmax))
    if u < 0.85:
        return rng.randint(2, min(24, nmax))
    return rng.randint(2, nmax)


def choose_p(rng, n):
    u = rng.random()
    if u < 0.7:
        return rng.choice((3, 3, 4, 4, 5, 10, 20, 200))
    return rng.randint(3, max(3, n + 3))


def rhs(rng, n, mat_vec):
    u = rng.random()
    if u < 0.5:
        return [rng.gauss(0, 1) for _ in range(n)]
    if u < 0.7:
        return [float(rng.randint(-5, 5)) for _ in range(n)]
    if u < 0.75:
        return [0.0] * n
    if u < 0.9:
        xt = [float(i + 1) for i in range(n)]
        return mat_vec(xt)
    return [1.0] * n


def gen_case(rng, engine, nmax):
    n = choose_n(rng, nmax)
    pmax = choose_p(rng, n)
    job = rng.choice((0, 1, 1, -3))
    nn = max(n, 0)
    if nn == 0:
        if engine == "general":
            return n, pmax, job, [[], [], []]
        return n, pmax, job, [[], []]
    scale = rng.choice(SCALES)
    kind = rng.choice(KINDS)
    if engine == "symmetric":
        t = base_values(rng, nn, kind)
        if rng.random() < 0.4:
            t = leading_singular_sym(rng, t)
        if rng.random() < 0.2:
            t = perturb(rng, t)
        t = [v * scale for v in t]
        if rng.random() < 0.03:
            t = inject(rng, t)

        def mv(xt):
            return [sum(t[abs(i - j)] * xt[j] for j in range(nn)) for i in range(nn)]
        b = rhs(rng, nn, mv)
        if rng.random() < 0.02:
            b = inject(rng, b)
        return n, pmax, job, [t, b]
    r = base_values(rng, nn, kind)
    u = rng.random()
    if u < 0.15:
        c = list(r)  # r = c, c(1) = r(1)
    elif u < 0.25:
        c = list(r)
        c[0] = rng.choice((0.0, 5.0, -100.0, rng.gauss(0, 1)))
    else:
        c = base_values(rng, nn, rng.choice(KINDS) if rng.random() < 0.3 else kind)
        if rng.random() < 0.5:
            c[0] = r[0]
    if kind == "tie" and rng.random() < 0.6:
        c = list(r)
    elif rng.random() < 0.4:
        r, c = leading_singular_gen(rng, r, c)
    if rng.random() < 0.2:
        r = perturb(rng, r)
    if rng.random() < 0.1:
        c = perturb(rng, c)
    r = [v * scale for v in r]
    c = [v * scale for v in c]
    if rng.random() < 0.03:
        if rng.random() < 0.5:
            r = inject(rng, r)
        else:
            c = inject(rng, c)

    def mv(xt):
        out = []
        for i in range(nn):
            s = 0.0
            for j in range(nn):
                s += (r[j - i] if j >= i else c[i - j]) * xt[j]
            out.append(s)
        return out
    b = rhs(rng, nn, mv)
    if rng.random() < 0.02:
        b = inject(rng, b)
    return n, pmax, job, [r, c, b]


# ---------------------------------------------------------------- runs

def run_one(engine, case, fill):
    n, pmax, job, vecs = case
    exp = call_ref(engine, n, pmax, job, vecs)
    got = call_lib(engine, n, pmax, job, vecs, fill)
    diffs, nanp = compare(exp, got)
    return exp, got, diffs, nanp


def worker(args):
    libpath, engine, seed, count, nmax = args
    lib(libpath)
    rng = random.Random(seed)
    stats = {"cases": 0, "fail": 0, "nanpayload": 0}
    cover = {}
    fails = []
    for i in range(count):
        case = gen_case(rng, engine, nmax)
        fill = NAN if rng.random() < 0.5 else GARBAGE
        try:
            exp, got, diffs, nanp = run_one(engine, case, fill)
        except Exception as exc:  # a fault of the model itself
            fails.append((seed, i, case, ["model raised %r" % (exc,)], []))
            stats["fail"] += 1
            stats["cases"] += 1
            continue
        stats["cases"] += 1
        for tg in set(exp["path"]):
            cover[tg] = cover.get(tg, 0) + 1
        cover["info=%d" % exp["info"]] = cover.get("info=%d" % exp["info"], 0) + 1
        if nanp:
            stats["nanpayload"] += 1
        if diffs:
            stats["fail"] += 1
            if len(fails) < 20:
                fails.append((seed, i, case, diffs, exp["path"]))
    return stats, cover, fails


def fmt_case(engine, case):
    n, pmax, job, vecs = case
    names = ("r", "c", "b") if engine == "general" else ("t", "b")
    s = "n=%d pmax=%d job=%d" % (n, pmax, job)
    for nm, v in zip(names, vecs):
        s += "\n    %s = [%s]" % (nm, ", ".join(repr(a) for a in v))
    return s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("lib")
    ap.add_argument("--engine", default="both")
    ap.add_argument("--cases", type=int, default=20000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--nmax", type=int, default=60)
    ap.add_argument("--verbose", action="store_true")
    a = ap.parse_args()
    engines = ["general", "symmetric"] if a.engine == "both" else [a.engine]
    total_fail = 0
    for engine in engines:
        chunk = 250
        tasks = []
        left = a.cases
        s = 0
        while left > 0:
            cnt = min(chunk, left)
            tasks.append((a.lib, engine, a.seed * 1000003 + s, cnt, a.nmax))
            left -= cnt
            s += 1
        stats = {"cases": 0, "fail": 0, "nanpayload": 0}
        cover = {}
        fails = []
        with multiprocessing.Pool(a.jobs) as pool:
            for st, cv, fl in pool.imap_unordered(worker, tasks):
                for k2, v in st.items():
                    stats[k2] += v
                for k2, v in cv.items():
                    cover[k2] = cover.get(k2, 0) + v
                fails.extend(fl)
        print("%s: %d cases, %d differ, %d with NaN bit differences only" % (
            engine, stats["cases"], stats["fail"], stats["nanpayload"]))
        if a.verbose:
            for k2 in sorted(cover):
                print("    %-16s %d" % (k2, cover[k2]))
        fails.sort(key=lambda f: (len(f[2][3][0]) if f[2][3] else 0, f[2][0]))
        for seed, i, case, diffs, path in fails[:5]:
            print("  case seed=%d #%d: %s" % (seed, i, fmt_case(engine, case)))
            print("    path: %s" % " ".join(path))
            for d in diffs[:8]:
                print("    " + d)
        total_fail += stats["fail"]
    return 1 if total_fail else 0


if __name__ == "__main__":
    sys.exit(main())
