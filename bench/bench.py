"""velkard's benchmark and its comparison of two builds.

    bench.py run --build DIR [options]    the benchmark (scripts/bench.sh)
    bench.py ab bits OLD.so NEW.so ...    two builds bit for bit
    bench.py ab accuracy OLD.so NEW.so ...  two builds' accuracy

run: one run writes performance.md, accuracy.md and refine.md (and
time_vs_n.png and the README's figures block) from the same rows.

Timing: for each order n and each kind (symmetric, general) every solver is
timed on the same system, interleaved (A B C ... A B C ...), and the median
of the repeats is reported. Each sample runs back-to-back calls of one
solver for at least --seconds and divides by their number; one warm-up call
precedes it. The solvers run in long-lived processes (bench/velkard_bench,
bench/pyworker.py, bench/octave_worker.m) that time the call alone. The
machine's arithmetic limit, against which the rates are set, is measured by
velkard_bench peak. Peak memory: each solver once more in a fresh process
per n (the peak resident size of the call over the resident size before
it; for the dense solvers the call includes forming the matrix).

Accuracy: the families of bench/systems.py at n = 100, 1000 and 5000, each
solved once by every solver, with one dense LU per system (its solve, the
1-norm condition and x̂, the solution of the stored system); the forward
error against the known solution x* and against x̂, the residual, the
backward errors, velkard's condition estimates (bench/estimates.py).

ab bits runs velkard_bench bits (see bench/driver.cpp). ab accuracy solves
the families (by default the banded zero-diagonal ones and "ns shift") and
random banded zero-diagonal systems with both builds and dense LU.
"""

import argparse
import datetime
import json
import math
import multiprocessing
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.linalg

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import estimates  # noqa: E402
import systems  # noqa: E402

# MATLAB's eps, 2^-52, the spacing of the doubles at 1 (twice the unit
# roundoff); every ratio of the reports is in it.
EPS = 2.0 ** -52

# key, column label, worker, argument of the worker's commands
SOLVERS = [
    ("vk1", "velkard p=1", "c", "ep 1"),
    ("vk2", "velkard p=2", "c", "ep 2"),
    ("vk10", "velkard p=10", "c", "ep 10"),
    ("vk10t1", "velkard p=10 1T", "c1", "ep 10"),
    ("vksc10", "velkard checked p=10", "c", "checked 10"),
    ("vkir10", "velkard_refine p=10", "c", "refine 10"),
    ("mex1", "mex p=1", "oct", "velkard1"),
    ("mex2", "mex p=2", "oct", "velkard2"),
    ("mex10", "mex p=10", "oct", "velkard10"),
    ("scipy", "SciPy", "py", "scipy"),
    ("nplu", "NumPy LU", "py", "lu"),
    ("octlu", "Octave \\", "oct", "lu"),
    ("nplu1", "NumPy LU 1T", "py1", "lu"),
    ("octlu1", "Octave \\ 1T", "oct1", "lu"),
]
# velkard's C interface again, with OpenBLAS limited to one thread (p=10
# is in the main tables, beside the default environment's column).
THREAD_SOLVERS = [
    ("vk1t1", "velkard p=1, 1 thread", "c1", "ep 1"),
    ("vk2t1", "velkard p=2, 1 thread", "c1", "ep 2"),
]
# The residuals of refine.md, timed at --refine-sizes only; the
# working-precision comparators with --working-precision.
RESIDUALS = [("rr", "c", "rr 10"), ("rrport", "c", "rrport 10")]
PLAIN = [("irplain", "c", "irplain 10"), ("rrplain", "c", "rrplain 10")]
THREAD_VARIABLES = ("OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS",
                    "MKL_NUM_THREADS", "BLIS_NUM_THREADS")
ONE_THREAD = {"OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
DENSE = {"nplu", "octlu", "nplu1", "octlu1"}
# Columns that repeat another one's storage with one BLAS thread.
SAME_STORAGE = {"vk1t1", "vk2t1", "vk10t1", "nplu1", "octlu1"}
LEGEND = [
    "velkard p=P: `dsytep`/`dgetep` through the C interface (libvelkard.so as the build makes it, with its default BLAS), pmax = P, in the default environment (no thread variable set)",
    "velkard checked p=10: the checked solve `dsytsc`/`dgetsc` (`dsytep`/`dgetep`, then the normwise backward error, refinement or the pivoted fallback when it is above 2⁻⁴⁴) through the C interface, pmax = 10, in the same process and environment as velkard p=10; its ratio to velkard p=10 is the cost of the check",
    "velkard_refine p=10: the refined solve `dsytir`/`dgetir` (what `velkard_refine` calls) through the C interface, pmax = 10, in the same process and environment as velkard p=10 (default environment, libvelkard.so's single-threaded OpenBLAS); its ratio to velkard p=10 is the cost of refinement",
    "mex p=P: `velkard(t, b, P)` / `velkard(c, r, b, P)` in GNU Octave through the velkard.mex that the Octave package builds (`pkg install`, default BLAS choice), timed with tic/toc; the MEX file calls the checked solve",
    "SciPy: `scipy.linalg.solve_toeplitz` (Levinson recursion, Debian's python3-scipy)",
    "NumPy LU: `numpy.linalg.solve` on `scipy.linalg.toeplitz(c, r)` (LAPACK dgesv, partial pivoting)",
    "Octave \\: `toeplitz(c, r) \\ b` in GNU Octave (Octave picks Cholesky for a symmetric matrix with a positive diagonal and falls back to LU)",
    "1T: the same with OpenBLAS limited to one thread (OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1); every other column runs in the default environment, with no thread variable set",
]


class Worker:
    """A long-lived process that answers one line per command."""

    def __init__(self, argv, env=None):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, env=env, bufsize=1)

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        out = []
        while True:
            reply = self.proc.stdout.readline()
            if not reply:
                raise RuntimeError("worker died on: " + line)
            reply = reply.rstrip("\n")
            if reply.startswith("ok") or reply.startswith("error"):
                return out, reply
            out.append(reply)

    def solve(self, arg, xpath):
        """A velkard_bench solve: a cell with x and the figures of the kind,
        or with the failure."""
        parts = self.ask("solve %s %s" % (arg, xpath))[1].split()
        if parts[0] != "ok" or parts[1] != "0":
            return {"fail": "info=" + parts[1] if parts[0] == "ok" else "error"}, None
        kind = arg.split()[0]
        cell = {"cond1": float(parts[2]), "cond2": float(parts[3]), "nlook": int(parts[4])}
        if kind == "checked":
            cell.update(eta=float(parts[5]), path=int(parts[6]))
        elif kind in ("refine", "irplain"):
            cell.update(berr=float(parts[5]), iter=int(parts[6]))
        return cell, np.fromfile(xpath, dtype=np.float64)

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.close()
        except (BrokenPipeError, ValueError):
            pass
        self.proc.wait(timeout=60)


def env_default():
    """The environment without any thread variable: what a new user has."""
    return {k: v for k, v in os.environ.items() if k not in THREAD_VARIABLES}


def env_one():
    return dict(env_default(), **ONE_THREAD)


def cmake_cache(build, name):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "?"


def cpu_info():
    """The model name and the clock (MHz) of /proc/cpuinfo."""
    info = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                info.setdefault(key.strip(), value.strip())
    except OSError:
        pass
    return info.get("model name", platform.machine()), float(info.get("cpu MHz", "nan"))


# -- errors -------------------------------------------------------------------

def forward_error(x, x_ref):
    """‖x − x_ref‖₂/‖x_ref‖₂, the difference in extended precision; None for
    an x that is not finite."""
    if not np.all(np.isfinite(x)):
        return None
    d = x.astype(np.longdouble) - x_ref.astype(np.longdouble)
    return float(np.linalg.norm(d.astype(np.float64)) / np.linalg.norm(x_ref))


def measure(cell, x, x_true, TL, bL):
    """Adds the forward error and the relative residual ‖T x − b‖₂/‖b‖₂
    (extended precision) of x to cell, or a failure for an x not finite."""
    err = None if "fail" in cell else forward_error(x, x_true)
    if err is None:
        cell.setdefault("fail", "non-finite")
        return cell
    res = (TL @ x.astype(np.longdouble) - bL).astype(np.float64)
    cell.update(err=err, res=float(np.linalg.norm(res) / np.linalg.norm(bL.astype(np.float64))))
    return cell


def split(v):
    """Veltkamp's split v = hi + lo into halves of 26 and 27 bits (numpy
    rounds every operation and fuses none)."""
    c = 134217729.0 * v
    hi = c - (c - v)
    return hi, v - hi


def exact_residual(A, b, x):
    """b − A x, each entry the correctly rounded value of the exact residual:
    the products split into p + e exactly (Dekker), the sum by math.fsum."""
    xh, xl = split(x)
    r = np.empty_like(b)
    for i in range(len(b)):
        p = A[i] * x
        ah, al = split(A[i])
        e = ((ah * xh - p) + ah * xl + al * xh) + al * xl
        r[i] = math.fsum(np.concatenate(([b[i]], -p, -e)))
    return r


# -- the run ------------------------------------------------------------------

class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.driver = os.path.join(self.build, "bench", "velkard_bench")
        self.mexdir = os.path.abspath(args.mexdir) if args.mexdir else \
            os.path.join(self.build, "octave")
        self.tmp = tempfile.mkdtemp(prefix="velkard-bench-")
        self.xpath = os.path.join(self.tmp, "x.bin")
        self.workers = {}
        self.solvers = SOLVERS + ([] if args.no_threads else THREAD_SOLVERS)
        self.extra = RESIDUALS + (PLAIN if args.working_precision else [])

    def octave(self, *argv):
        return ["octave-cli", "--norc", "--no-history",
                os.path.join(HERE, "octave_worker.m")] + list(argv)

    def start(self):
        py = [sys.executable, os.path.join(HERE, "pyworker.py")]
        for key, env in (("", env_default()), ("1", env_one())):
            self.workers["c" + key] = Worker([self.driver, "serve"], env)
            self.workers["py" + key] = Worker(py + ["serve"], env)
            self.workers["oct" + key] = Worker(self.octave("serve", self.mexdir), env)

    def stop(self):
        for w in self.workers.values():
            w.close()

    def mem_argv(self, worker, arg, path):
        if worker.startswith("c"):
            return [self.driver, "mem", path] + arg.split()
        if worker.startswith("py"):
            return [sys.executable, os.path.join(HERE, "pyworker.py"), "mem", path, arg]
        return self.octave("mem", self.mexdir, path, arg)

    def environment(self):
        cpu, mhz = cpu_info()
        env = {"cpu": "%s, %d logical CPUs" % (cpu, os.cpu_count()), "mhz": mhz,
               "os": platform.platform(),
               "date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
               "load": "%.2f %.2f %.2f" % os.getloadavg()}
        env["velkard_commit"] = subprocess.run(
            ["git", "-C", HERE, "log", "-1", "--format=%h %s"],
            capture_output=True, text=True).stdout.strip()
        for key, name in (("c", "default environment"), ("c1", "OPENBLAS_NUM_THREADS=1")):
            d = dict(line.split(" ", 1) for line in self.workers[key].ask("info")[0])
            text = d.get("blas_library", "unknown")
            if "blas_config" in d:
                text += " (%s; core %s), %s BLAS threads" % (
                    d["blas_config"].strip(), d.get("blas_core", "?"), d.get("blas_threads", "?"))
            env["velkard_blas_" + key] = "%s; threads in the process: %s (%s)" % (
                text, d.get("process_threads", "?"), name)
        env["velkard_build_blas"] = cmake_cache(self.build, "VELKARD_BLAS")
        peak = subprocess.run([self.driver, "peak", "1"], capture_output=True,
                              text=True).stdout.split()
        env["peak"], env["lanes"] = float(peak[1]), int(peak[2])
        try:
            from threadpoolctl import threadpool_info
            env["numpy_blas"] = "; ".join(
                "%s (%s %s, %s), %d threads" % (p["filepath"], p["internal_api"],
                                                p.get("version"), p.get("architecture"),
                                                p["num_threads"])
                for p in threadpool_info() if p.get("user_api") == "blas")
        except ImportError:
            env["numpy_blas"] = "threadpoolctl not installed"
        env["python"] = "%s %s, NumPy %s, SciPy %s" % (
            sys.executable, platform.python_version(), np.__version__, scipy.__version__)
        d = dict(line.split(" ", 1) for line in self.workers["oct"].ask("info")[0])
        env["octave_blas"] = "%s: %s; process threads after BLAS start-up: %s" % (
            d.get("octave_blas"), d.get("octave_blas_libraries"), d.get("octave_threads"))
        env["octave"] = subprocess.run(["octave-cli", "--version"], capture_output=True,
                                       text=True).stdout.splitlines()[0]
        try:
            with open(os.path.join(self.mexdir, "velkard_blas.txt")) as f:
                env["mex_blas"] = "%s (%s)" % (f.read().strip(),
                                               os.path.join(self.mexdir, "velkard.mex"))
        except OSError:
            env["mex_blas"] = "unknown (no velkard_blas.txt in %s)" % self.mexdir
        return env

    def time_all(self):
        args = self.args
        results = {}
        for sym in (True, False):
            kind = "symmetric" if sym else "general"
            prev = {}
            for n in args.sizes:
                r, c, b = systems.bench_system(n, sym)
                path = os.path.join(self.tmp, "bench-%s-%d.bin" % (kind, n))
                systems.write_system(path, r, c, b, sym)
                for w in self.workers.values():
                    w.ask("load " + path)
                timed = [(key, worker, arg) for key, _, worker, arg in self.solvers]
                if n in args.refine_sizes:
                    timed += self.extra
                cell = {key: {"samples": [], "status": "0"} for key, *_ in timed}
                for key, *_ in timed:
                    if key in DENSE and key in prev:
                        pn, pt = prev[key]
                        est = pt * (n / pn) ** 3
                        if est > args.dense_limit:
                            cell[key].update(status="skipped", estimate=est)
                t_start = time.time()
                for rep in range(args.repeats):
                    for key, worker, arg in timed:
                        ck = cell[key]
                        if ck["status"] != "0" or (key in DENSE and rep >= args.dense_repeats
                                                   and statistics.median(ck["samples"]) > 5.0):
                            continue
                        parts = self.workers[worker].ask("time %s %g" % (arg, args.seconds))[1]
                        parts = parts.split()
                        if parts[0] != "ok":
                            ck["status"] = "error"
                        elif parts[2] != "0":
                            ck["status"] = ("info=" if worker.startswith("c") else "") + parts[2]
                        else:
                            ck["samples"].append(float(parts[1]))
                for key, *_ in timed:
                    ck = cell[key]
                    if ck["samples"] and ck["status"] == "0":
                        ck["median"] = statistics.median(ck["samples"])
                        if key in DENSE:
                            prev[key] = (n, ck["median"])
                if n in args.refine_sizes:  # the refinement steps, for refine.md
                    for key, arg in (("vkir10", "refine 10"), ("irplain", "irplain 10")):
                        if key in cell:
                            cell[key].update(self.workers["c"].solve(arg, self.xpath)[0])
                if n <= args.svd_limit:
                    cell["cond"] = float(np.linalg.cond(systems.dense(r, c)))
                results[(kind, n)] = cell
                print("  %-9s n = %5d: %s (%.0f s)" % (kind, n, "  ".join(
                    "%s %s" % (key, fmt_time(ck["median"]) if "median" in ck else ck["status"])
                    for key, ck in cell.items() if key != "cond"), time.time() - t_start),
                    flush=True)
        return results

    def memory_all(self, results):
        for (kind, n), cell in results.items():
            path = os.path.join(self.tmp, "bench-%s-%d.bin" % (kind, n))
            for key, _, worker, arg in self.solvers:
                if key in SAME_STORAGE or cell[key]["status"] == "skipped":
                    continue
                env = env_one() if worker.endswith("1") else env_default()
                out = subprocess.run(self.mem_argv(worker, arg, path), env=env,
                                     capture_output=True, text=True).stdout.splitlines()
                line = [l.split() for l in out if l.startswith("mem ")]
                cell[key]["mem_kb"] = int(line[-1][2]) - int(line[-1][1]) if line else None
            print("  memory %-9s n = %5d done" % (kind, n), flush=True)

    def accuracy(self):
        """One row per family and n: every solver once, one dense LU."""
        rows = []
        drv = self.workers["c"]
        path = os.path.join(self.tmp, "acc.bin")
        kinds = [("vk1", "ep 1"), ("vk2", "ep 2"), ("vk10", "ep 10"), ("vksc", "checked 10"),
                 ("vkir", "refine 10"), ("vk50", "ep 50")]
        if self.args.working_precision:
            kinds.append(("vkirplain", "irplain 10"))
        for n in self.args.accuracy_sizes:
            for group, name in systems.ACCURACY_FAMILIES:
                r, c, b, sym, x_true = systems.accuracy_system(name, n)
                systems.write_system(path, r, c, b, sym)
                drv.ask("load " + path)
                T = systems.dense(r, c)
                TL, bL = systems.dense(r, c, np.longdouble), b.astype(np.longdouble)
                row = {"group": group, "family": name, "n": n, "sym": sym}
                xs = {}
                for key, arg in kinds:
                    row[key], xs[key] = drv.solve(arg, self.xpath)
                    measure(row[key], xs[key], x_true, TL, bL)
                try:
                    xs["scipy"] = scipy.linalg.solve_toeplitz(c if sym else (c, r), b)
                    row["scipy"] = measure({}, xs["scipy"], x_true, TL, bL)
                except np.linalg.LinAlgError as e:
                    row["scipy"] = {"fail": type(e).__name__}
                lu = scipy.linalg.lu_factor(T, check_finite=False)
                inv = scipy.linalg.lu_solve(lu, np.eye(n))
                row["kappa1"] = float(np.linalg.norm(T, 1) * np.linalg.norm(inv, 1)) \
                    if np.all(np.isfinite(inv)) else math.inf
                del inv
                # A singular value decomposition per system would take most of
                # the run at n = 5000: there cond is the 1-norm condition.
                if n <= self.args.svd_limit:
                    row["cond"], row["cond_norm"] = float(np.linalg.cond(T)), 2
                else:
                    row["cond"], row["cond_norm"] = row["kappa1"], 1
                xs["nplu"] = scipy.linalg.lu_solve(lu, b)
                row["nplu"] = measure({"fail": "LinAlgError"} if np.any(np.diag(lu[0]) == 0)
                                      else {}, xs["nplu"], x_true, TL, bL)
                # x̂: dense LU refined with correctly rounded residuals.
                x_hat = xs["nplu"]
                for _ in range(4 if np.all(np.isfinite(x_hat)) else 0):
                    x_hat = x_hat + scipy.linalg.lu_solve(lu, exact_residual(T, b, x_hat))
                row["floor"] = forward_error(x_hat, x_true)
                for key in ("vk10", "vkir", "vkirplain", "nplu"):
                    if key in row and "err" in row[key]:
                        row[key]["err_hat"] = forward_error(xs[key], x_hat)
                        if "berr" not in row[key]:
                            xs[key].tofile(self.xpath)
                            row[key]["berr"] = float(drv.ask("berr " + self.xpath)[1].split()[1])
                rows.append(row)
            print("  accuracy n = %d done" % n, flush=True)
        return rows


# -- formatting ---------------------------------------------------------------

def fmt_time(t):
    if t is None:
        return "—"
    if t >= 1.0:
        return "%.3g s" % t
    if t >= 1e-3:
        return "%.3g ms" % (t * 1e3)
    return "%.3g µs" % (t * 1e6)


def fmt_kb(kb):
    if kb < 1024:
        return "%d KiB" % max(kb, 0)
    if kb < 1024 * 1024:
        return "%.3g MiB" % (kb / 1024)
    return "%.3g GiB" % (kb / 1024 / 1024)


def fmt_ratio(v):
    return "≥ 1e4" if v >= 1e4 else "%.3g" % v


def cell_text(ck, value):
    if ck["status"] == "skipped":
        return "skipped (est. %.0f s)" % ck["estimate"]
    if ck["status"] != "0":
        return "fails: " + ck["status"]
    return value


def md_table(head, rows):
    out = ["| " + " | ".join(head) + " |",
           "|" + "|".join("---:" if i else "---" for i in range(len(head))) + "|"]
    return "\n".join(out + ["| " + " | ".join(r) + " |" for r in rows])


def flops(kind, n):
    """The classical Levinson count: 4n² symmetric, 6n² general."""
    return (4.0 if kind == "symmetric" else 6.0) * n * n


def limit_text(env):
    return ("%.3g GFLOP/s, measured on one core by `velkard_bench peak` (six chains of "
            "%d-wide vector additions and six of multiplications, independent, without "
            "fused multiply-add, best of five runs of 0.2 s; %.3g flops per cycle at the "
            "%.0f MHz of /proc/cpuinfo)" % (env["peak"] / 1e9, env["lanes"],
                                            env["peak"] / (env["mhz"] * 1e6), env["mhz"]))


# -- performance.md -----------------------------------------------------------

def performance_md(env, results, args):
    solvers = SOLVERS + ([] if args.no_threads else THREAD_SOLVERS)
    label = {key: lab for key, lab, *_ in solvers}
    out = ["# velkard: performance", "",
           "Generated by `bash scripts/bench.sh` on %s." % env["date"], "",
           "## Machine and libraries", "",
           "- CPU: " + env["cpu"], "- OS: " + env["os"],
           "- load average (1, 5, 15 min) at the start: %s, at the end of the timing: %s"
           % (env["load"], env.get("load_end", "?")),
           "- velkard: " + env["velkard_commit"],
           "- velkard's BLAS (C interface, build option VELKARD_BLAS=%s): %s"
           % (env.get("velkard_build_blas", "?"), env["velkard_blas_c"]),
           "- velkard's BLAS, second driver: " + env["velkard_blas_c1"],
           "- velkard.mex in Octave: " + env["mex_blas"],
           "- Python: " + env["python"],
           "- NumPy/SciPy BLAS: " + env["numpy_blas"],
           "- " + env["octave"] + ", BLAS " + env["octave_blas"],
           "- arithmetic limit of one core: " + limit_text(env), "",
           "## How it was measured", "",
           "Systems: Toeplitz matrices with a diagonal of 2 and random off-diagonals decaying "
           "as 1/k² (well conditioned: cond(T) for n ≤ %d in the tables of the checked "
           "solve's cost), random right-hand side, the same system for "
           "every solver. Each time is the median of %d samples taken interleaved "
           "(every solver once, then every solver again); a sample times back-to-back "
           "calls for at least %g s after one warm-up call and divides by their number, "
           "and a call of a second or more is a sample of its own. Only the call is "
           "timed: the dense matrix is formed beforehand. The dense solvers stop at the "
           "first n whose time, extrapolated as n³ from the previous n, exceeds %g s, "
           "and take at most %d samples once a call lasts over 5 s."
           % (args.svd_limit, args.repeats, args.seconds, args.dense_limit,
              args.dense_repeats), "",
           "Rate: the classical Levinson flop count (4n² symmetric, 6n² general) over "
           "the time, for every solver alike, so that it compares times on one scale. "
           "velkard runs on one core (one thread), so its rate is set against the "
           "arithmetic limit of one core, %.3g GFLOP/s (above): its additions and "
           "multiplications, which the solve needs in about equal numbers, at the rate "
           "the core can issue them; the solve's vector code uses 4-wide (AVX2) vectors "
           "at most and no fused multiply-add." % (env["peak"] / 1e9), "",
           "Peak memory: one more call in a fresh process per solver and n; the peak "
           "resident size during the call minus the resident size just before it "
           "(the kernel's peak is reset through /proc/self/clear_refs first). It "
           "includes the workspaces and, for the dense solvers, forming the matrix.",
           "", "Columns:", ""]
    out += ["- " + l for l in LEGEND] + [""]
    keys = [key for key, *_ in SOLVERS]
    head = ["n"] + [label[k] for k in keys]
    for kind in ("symmetric", "general"):
        ns = [n for (k, n) in results if k == kind]
        ref = "vk10" if all("median" in results[(kind, n)]["vk10"] for n in ns) else "vk1"

        def table(fmt):
            return md_table(head, [[str(n)] + [cell_text(results[(kind, n)][k], fmt(
                n, results[(kind, n)], results[(kind, n)][k])) for k in keys] for n in ns])

        def median(f):
            return lambda n, cell, ck: f(n, cell, ck) if "median" in ck else "—"
        out += ["## %s T" % kind.capitalize(), "", "Median time per solve:", "",
                table(lambda n, cell, ck: fmt_time(ck.get("median"))), "",
                "Time over the time of %s (above 1: %s is faster):" % (label[ref], label[ref]),
                "", table(median(lambda n, cell, ck: "%.3g" % (ck["median"] / cell[ref]["median"])
                                 if "median" in cell[ref] else "—")), "",
                "Rate in GFLOP/s (%s):" % ("4n²" if kind == "symmetric" else "6n²"), "",
                table(median(lambda n, cell, ck: "%.3g" % (flops(kind, n) / ck["median"] / 1e9))),
                "", "velkard's time, rate and share of the arithmetic limit of one core "
                "(%.3g GFLOP/s), from the medians above:" % (env["peak"] / 1e9), ""]
        vkeys = ["vk1", "vk10", "vksc10", "vkir10"]
        body = []
        for n in ns:
            row = [str(n)]
            for k in vkeys:
                ck = results[(kind, n)][k]
                rate = flops(kind, n) / ck["median"] if "median" in ck else None
                row += [cell_text(ck, fmt_time(ck.get("median"))),
                        "%.3g" % (rate / 1e9) if rate else "—",
                        "%.2f" % (rate / env["peak"]) if rate else "—"]
            body.append(row)
        out += [md_table(["n"] + ["%s%s" % (label[k], s) for k in vkeys
                                  for s in ("", ": GFLOP/s", ": of the limit")], body), "",
                "Peak memory of the call:", "",
                table(lambda n, cell, ck: "—" if ck.get("mem_kb") is None
                      else fmt_kb(ck["mem_kb"])), ""]
        if not args.no_threads:
            tkeys = ["vk1", "vk1t1", "vk2", "vk2t1", "vk10", "vk10t1"]
            out += ["velkard in the default environment and with OPENBLAS_NUM_THREADS=1: "
                    "median time (interleaved with the runs above):", "",
                    md_table(["n"] + [label[k] for k in tkeys], [[str(n)] + [
                        cell_text(results[(kind, n)][k], fmt_time(results[(kind, n)][k].get("median")))
                        for k in tkeys] for n in ns]), ""]
        out += checked_ratios(results, kind, ns)
    return "\n".join(out)


def checked_ratios(results, kind, ns):
    """The checked solve's time over one dsytep/dgetep solve and velkard.mex's
    over SciPy's, against their targets."""
    def judged(cell, num, den, target):
        if "median" not in cell[num] or "median" not in cell[den]:
            return "—"
        value = cell[num]["median"] / cell[den]["median"]
        if target is None:
            return "%.3g" % value
        return "%.3g (%s)" % (value, "meets ≤ %.2f" % target if value <= target
                              else "**misses ≤ %.2f**" % target)
    body = []
    for n in ns:
        cell = results[(kind, n)]
        body.append([str(n), "%.3g" % cell["cond"] if "cond" in cell else "—",
                     judged(cell, "vksc10", "vk10", 1.3 if n == 1000 else 1.10 if n >= 3000
                            else None),
                     judged(cell, "mex10", "scipy", 0.33 if kind == "symmetric" and n >= 3000
                            else None)])
    return ["The checked solve's cost (time over time, medians above; targets ≤ 1.3 at "
            "n = 1000 and ≤ 1.10 at n ≥ 3000 for the checked solve, ≤ 0.33 for velkard.mex "
            "over SciPy on symmetric systems at n ≥ 3000):", "",
            md_table(["n", "cond(T)", "velkard checked p=10 / velkard p=10",
                      "mex p=10 (checked) / SciPy"], body), ""]


# -- accuracy.md --------------------------------------------------------------

ACC_COLS = [("vk1", "velkard p=1"), ("vk2", "velkard p=2"), ("vk10", "velkard p=10"),
            ("scipy", "SciPy"), ("nplu", "NumPy LU")]
TARGET_COND = 1e10


def accuracy_md(rows, env):
    out = ["# velkard: accuracy", "",
           "Generated by `bash scripts/bench.sh` on %s (%s)." % (env["date"],
                                                             env["velkard_commit"]), "",
           accuracy_intro(rows), "", accuracy_table(rows), ""]
    out += checked_summary(rows) + refine_targets(rows) + ["Families:", ""]
    for _, name in systems.ACCURACY_FAMILIES:
        if name in systems.FAMILY_NOTES:
            out.append("- %s: %s" % (name, systems.FAMILY_NOTES[name]))
    out += ["- t(1) = δ: t(1) replaced by δ in the t(1) = 0 family; T2 δ: t(2) = 1 − δ "
            "in the T2 singular family (T_2 is δ from singular); ns r(1) = δ: r(1) = c(1) = δ "
            "in the ns r(1) = 0 family; ns T2 δ: r(1) multiplied by 1 + δ in the ns T2 "
            "singular family.", "", estimates.section(rows, md_table, EPS), ""]
    return "\n".join(out)


def accuracy_intro(rows):
    big = sorted({row["n"] for row in rows if row.get("cond_norm") == 1})
    one_norm = ("; at n = %s, where a singular value decomposition of every system "
                "would take most of the run, it is the 1-norm condition number "
                "κ₁ = ‖T‖₁‖T⁻¹‖₁ (marked ₁)" % ", ".join(map(str, big))) if big else ""
    return ("Each cell: relative forward error ‖x − x*‖₂/‖x*‖₂ against the known "
            "solution x*, then the relative residual ‖T x − b‖₂/‖b‖₂ (b = T x* formed in "
            "extended precision). A failure shows what happened: info = 2 (an exactly "
            "singular step), info = 1, the exception raised, or non-finite output. "
            "cond is the 2-norm condition number of T%s. Symmetric families go "
            "through `dsytep` and `solve_toeplitz(t, b)`, nonsymmetric ones (ns) through "
            "`dgetep` and `solve_toeplitz((c, r), b)`; NumPy LU is LAPACK's dgetrf and "
            "dgetrs (the one dense LU of each system). velkard checked p=10: the checked "
            "solve `dsytsc`/`dgetsc`, pmax = 10, with the normwise backward error eta = "
            "‖b − T x‖∞/(‖T‖∞‖x‖∞ + ‖b‖∞) it computed and the path it took (below the "
            "table). velkard_refine p=10: the refined "
            "solve `dsytir`/`dgetir` (what `velkard_refine` calls), pmax = 10; its cell "
            "is the forward error, then the componentwise backward error berr = "
            "max_i |b − T x|_i / (|T||x| + |b|)_i of the returned x (formed by "
            "`dsytrr`/`dgetrr`), and steps the refinement steps it took." % one_norm)


def cond_text(row):
    return "%.2g%s" % (row["cond"], "₁" if row.get("cond_norm") == 1 else "")


def err_res(m):
    return "**fails: %s**" % m["fail"] if "fail" in m else "%.1e / %.0e" % (m["err"], m["res"])


def accuracy_table(rows):
    head = ["family", "n", "cond(T)"]
    for key, lab in ACC_COLS:
        head += [lab] + (["velkard checked p=10", "eta / path"] if key == "vk10" else [])
    head += ["velkard_refine p=10", "steps"]
    body = []
    for row in rows:
        cells = [row["family"], str(row["n"]), cond_text(row)]
        for key, _ in ACC_COLS:
            cells.append(err_res(row[key]))
            if key == "vk10":
                m = row["vksc"]
                cells += [err_res(m), "%.0e / %d" % (m["eta"], m["path"]) if "path" in m else "—"]
        m = row["vkir"]
        cells += ["**fails: %s**" % m["fail"], "—"] if "fail" in m else \
            ["%.1e / %.0e" % (m["err"], m["berr"]), str(m["iter"])]
        body.append(cells)
    return md_table(head, body)


def wrong(row, key, singular=False):
    """A returned x whose forward error exceeds 1e3 cond(T) eps, on a system
    with 1e3 cond(T) eps below 1, or at or above 1 (T numerically singular,
    its computed cond no more than a lower bound) with singular."""
    m = row[key]
    return ("err" in m and not m["err"] <= 1e3 * row["cond"] * EPS
            and (1e3 * row["cond"] * EPS >= 1.0) == singular)


def checked_summary(rows):
    """The checked solve's paths, per n and kind, and its wrong answers
    against those of one dsytep/dgetep solve."""
    out = ["## velkard checked p=10: paths and wrong answers", "",
           "Paths of the checked solve: 0 the first x passed (eta ≤ 2⁻⁴⁴ = %.3g), 1 refined, "
           "2 from the pivoted fallback, 3 no method reached the threshold (the x of smallest "
           "eta is returned); fails counts info ≠ 0. Wrong: a returned x whose forward error "
           "exceeds 1e3·cond(T)·eps (eps = 2⁻⁵², cond as in the table above); the target is no "
           "wrong answer with path ≠ 3. Systems with 1e3·cond(T)·eps ≥ 1 are numerically "
           "singular, their computed cond only a lower bound of the true one: their wrong "
           "answers are counted apart (singular T). velkard p=10 is one `dsytep`/`dgetep` solve, for "
           "comparison (its failures are not answers and not counted as wrong)." % 2.0 ** -44, ""]
    head = ["n", "kind", "systems", "path 0", "path 1", "path 2", "path 3", "fails",
            "wrong, path ≠ 3 (target 0)", "wrong, path 3", "wrong, path ≠ 3, singular T",
            "largest eta / eps, path ≠ 3", "wrong, velkard p=10",
            "wrong, velkard p=10, singular T", "fails, velkard p=10"]
    body, listed = [], []
    for n in sorted({row["n"] for row in rows}):
        for sym in (True, False):
            sel = [row for row in rows if row["n"] == n and row["sym"] == sym]
            if not sel:
                continue
            paths = [row["vksc"].get("path") for row in sel]
            bad = [row for row in sel if wrong(row, "vksc") and row["vksc"].get("path") != 3]
            bad_s = [row for row in sel if wrong(row, "vksc", True)
                     and row["vksc"].get("path") != 3]
            etas = [row["vksc"]["eta"] for row in sel if row["vksc"].get("path") in (0, 1, 2)]
            body.append([str(n), "symmetric" if sym else "general", str(len(sel))]
                        + [str(paths.count(p)) for p in range(4)]
                        + [str(sum(1 for row in sel if "fail" in row["vksc"])),
                           "**%d**" % len(bad) if bad else "0",
                           str(sum(1 for row in sel if wrong(row, "vksc")
                                   and row["vksc"].get("path") == 3)),
                           str(len(bad_s)), "%.3g" % (max(etas) / EPS) if etas else "—",
                           str(sum(1 for row in sel if wrong(row, "vk10"))),
                           str(sum(1 for row in sel if wrong(row, "vk10", True))),
                           str(sum(1 for row in sel if "fail" in row["vk10"]))])
            listed += bad + bad_s
    out += [md_table(head, body), ""]
    if listed:
        out += ["Wrong answers with path ≠ 3:", ""] + [
            "- %s, n = %d (cond %s): error %.1e, eta %.2g, path %d; velkard p=10 %s" % (
                row["family"], row["n"], cond_text(row), row["vksc"]["err"], row["vksc"]["eta"],
                row["vksc"]["path"], "%.1e" % row["vk10"]["err"] if "err" in row["vk10"]
                else row["vk10"]["fail"]) for row in listed] + [""]
    return out


def refine_targets(rows):
    """The refined solve against its targets, per n: over the families with
    cond(T) below 1e10, forward error at most dense LU's on every family and
    at least 10 times below it on the median family, berr at most 4 eps."""
    out = ["## velkard_refine against its targets", "",
           "Over the families with cond(T) below 1e10 at each n (the cond column "
           "above). Targets: forward error at most that of NumPy's dense LU on every "
           "such family and at least 10× below it on the median family; berr at most "
           "4 eps (eps = 2⁻⁵² = %.3g). LU / refined is dense LU's forward error over "
           "the refined one's (a zero error counts as 1e-300); berr of velkard p=10 and "
           "of dense LU for comparison. The second row of each n leaves out the banded "
           "families with a zero diagonal, where the look-ahead's own solve goes wrong "
           "at n ≥ 1000 and the refined solve starts from the checked solve's "
           "fallback. The errors are against x*, so "
           "they include the rounding of b = T x* to double; "
           "[refine.md](refine.md) measures them against the solution of the stored "
           "system as well." % EPS, ""]
    head = ["n", "families", "refined ≤ LU", "median LU / refined",
            "smallest LU / refined", "berr ≤ 4 eps", "largest berr / eps", "steps",
            "largest berr / eps, velkard p=10", "largest berr / eps, LU"]
    body, misses = [], []
    for n, banded in [(n, b) for n in sorted({row["n"] for row in rows}) for b in (True, False)]:
        sel = [row for row in rows if row["n"] == n and row["cond"] < TARGET_COND
               and (banded or row["group"] != "banded, zero diagonal")]
        if not sel:
            continue
        ok = [row for row in sel if "err" in row["vkir"] and "err" in row["nplu"]]
        ratio = [(row["nplu"]["err"] / max(row["vkir"]["err"], 1e-300), row["family"])
                 for row in ok]
        berr = [row["vkir"]["berr"] for row in ok]
        low = min(ratio) if ratio else None
        steps = sorted({row["vkir"]["iter"] for row in ok})

        def largest(key):
            v = [row[key]["berr"] for row in sel if "berr" in row[key]]
            return "%.3g" % (max(v) / EPS) if v else "—"
        body.append([
            str(n), "%d%s" % (len(sel), "" if banded else ", not banded"),
            "%d of %d" % (sum(1 for r, _ in ratio if r >= 1.0), len(sel)),
            "%.3g" % statistics.median(r for r, _ in ratio) if ratio else "—",
            "%.3g (%s)" % low if low else "—",
            "%d of %d" % (sum(1 for v in berr if v <= 4 * EPS), len(sel)),
            "%.3g" % (max(berr) / EPS) if berr else "—",
            "%d–%d" % (steps[0], steps[-1]) if steps else "—",
            largest("vk10"), largest("nplu")])
        for row in sel if banded else []:
            m, lu = row["vkir"], row["nplu"]
            why = []
            if "fail" in m:
                why.append("fails: " + m["fail"])
            else:
                if "err" in lu and m["err"] > lu["err"]:
                    why.append("error %.1e against LU's %.1e" % (m["err"], lu["err"]))
                if m["berr"] > 4 * EPS:
                    why.append("berr %.2g eps" % (m["berr"] / EPS))
            if why:
                misses.append("- %s, n = %d (cond %s, velkard p=10 %s): %s" % (
                    row["family"], n, cond_text(row), "%.1e" % row["vk10"]["err"]
                    if "err" in row["vk10"] else row["vk10"]["fail"], "; ".join(why)))
    out += [md_table(head, body), ""]
    if misses:
        out += ["Families with cond(T) below 1e10 where a target is missed:", ""] + misses + [""]
    else:
        out += ["No family with cond(T) below 1e10 misses a target.", ""]
    return out


# -- refine.md ----------------------------------------------------------------

def refine_md(env, rows, results, args):
    plain = args.working_precision
    out = ["# velkard: refined solves", "",
           "Generated by `bash scripts/bench.sh` on %s (%s), from the rows of the accuracy "
           "and performance reports; %s." % (env["date"], env["velkard_commit"], env["cpu"]),
           ""]

    def err_berr(m):
        return "**fails: %s**" % m["fail"] if "fail" in m else "%.1e / %.1e" % (m["err"], m["berr"])
    if rows:
        keys = ["vk10", "vkir"] + (["vkirplain"] if plain else []) + ["nplu"]
        names = ["velkard", "refined"] + (["plain"] if plain else []) + ["dense LU"]
        out += ["## Accuracy", "",
                "Each cell: relative forward error ‖x − x*‖₂/‖x*‖₂ against the known "
                "solution x* (b = T x* formed in extended precision, as in the accuracy "
                "report), then the componentwise backward error berr = max_i |b − T x|_i / "
                "(|T||x| + |b|)_i (formed by dgetrr). Refined: dsytir/dgetir (residual in "
                "doubled precision)%s. steps: refinement steps taken. cond: as in the "
                "accuracy report. pmax = 10 throughout. eps = 2⁻⁵²." % (
                    "; plain: the same loop from dsytep/dgetep with the residual in working "
                    "precision" if plain else ""), ""]
        body = []
        for row in rows:
            cells = [row["family"], str(row["n"]), cond_text(row)]
            for key in keys:
                cells.append(err_berr(row[key]))
                if key in ("vkir", "vkirplain"):
                    cells.append(str(row[key].get("iter", "—")))
            body.append(cells)
        out += [md_table(["family", "n", "cond"] + [h for k, name in zip(keys, names) for h in
                                                    ([name, "steps"] if k in ("vkir", "vkirplain")
                                                     else [name])], body), "",
                "The same solutions against x̂, the solution of the stored system (dense "
                "LU refined with correctly rounded residuals: products split exactly, sums "
                "by math.fsum), which no solver can improve on: the first column is the "
                "distance of x̂ from x*, the error that the rounding of b = T x* to double "
                "puts into the system itself. Each cell: ‖x − x̂‖₂/‖x̂‖₂.", "",
                md_table(["family", "n", "‖x̂ − x*‖"] + names, [
                    [row["family"], str(row["n"]), "%.1e" % row["floor"]
                     if row["floor"] is not None else "—"]
                    + ["%.1e" % row[k]["err_hat"] if "err_hat" in row[k] else "—" for k in keys]
                    for row in rows]), "",
                "Against the targets, families with cond below 1e10; ratios are dense "
                "LU's error over the refined solve's%s, a zero error counting as 1e-300:"
                % (" (or the plain one's)" if plain else ""), ""]
        body = []
        for n in sorted({row["n"] for row in rows}):
            sel = [row for row in rows if row["n"] == n and row["cond"] < TARGET_COND
                   and "err" in row["vkir"] and "err" in row["nplu"]]
            for key, label in (("err", "x*"), ("err_hat", "x̂")) if sel else ():
                ratio = [row["nplu"][key] / max(row["vkir"][key], 1e-300) for row in sel]
                line = [str(n), label, str(len(sel)),
                        str(sum(1 for row in sel if row["vkir"][key] <= row["nplu"][key])),
                        fmt_ratio(statistics.median(ratio)), fmt_ratio(min(ratio)),
                        "%.3g" % (max(row["vkir"]["berr"] for row in sel) / EPS)]
                if plain:
                    pl = [row for row in sel if key in row["vkirplain"]]
                    pratio = [row["nplu"][key] / max(row["vkirplain"][key], 1e-300) for row in pl]
                    line += [str(sum(1 for row in pl if row["vkirplain"][key] <= row["nplu"][key])),
                             fmt_ratio(statistics.median(pratio)) if pratio else "—"]
                body.append(line)
        out += [md_table(["n", "against", "families", "refined ≤ LU", "median LU / refined",
                          "smallest LU / refined", "largest berr / eps"]
                         + (["plain ≤ LU", "median LU / plain"] if plain else []), body), ""]
    timed = sorted(((k, n) for (k, n), cell in results.items() if "rr" in cell),
                   key=lambda kn: (kn[1], kn[0] != "symmetric"))
    if timed:
        out += ["## Time", "",
                "The systems of the performance report, pmax = 10, the medians of its "
                "interleaved run (same process and samples as its velkard p=10 column). "
                "refined: dsytir/dgetir%s; residual: one residual of dsytep/dgetep's "
                "solution, doubled precision as dsytrr/dgetrr run it (AVX2 rows on a "
                "processor that has AVX2), the same rows compiled for the build's own "
                "instruction set (SSE2 on x86-64)%s. ×: over one solve." % (
                    "; plain: the same loop with the residual in working precision"
                    if plain else "", ", and working precision" if plain else ""), ""]
        cols = [("vkir10", "refined")] + ([("irplain", "plain")] if plain else []) + [
            ("rr", "residual AVX2"), ("rrport", "residual SSE2")] + (
            [("rrplain", "residual plain")] if plain else [])
        head = ["n", "T", "one solve"]
        for key, name in cols:
            head += [name, "×"] + (["steps"] if key in ("vkir10", "irplain") else [])
        body = []
        for kind, n in timed:
            cell = results[(kind, n)]
            ep = cell["vk10"].get("median")
            line = [str(n), kind, fmt_time(ep)]
            for key, _ in cols:
                t = cell[key].get("median")
                line += [fmt_time(t), "%.2f" % (t / ep) if t and ep else "—"]
                if key in ("vkir10", "irplain"):
                    line.append(str(cell[key].get("iter", "—")))
            body.append(line)
        out += [md_table(head, body), ""]
    return "\n".join(out)


# -- README figures and plot ----------------------------------------------------

README_BEGIN = "<!-- bench:figures:begin (written by scripts/bench.sh) -->"
README_END = "<!-- bench:figures:end -->"


def readme_figures(env, results, args):
    """The README's figures, for users: the largest n, the default environment."""
    n = max(n for (k, n) in results if k == "symmetric")
    sym, gen = results[("symmetric", n)], results.get(("general", n), {})

    def t(cell, key):
        ck = cell.get(key)
        return cell_text(ck, fmt_time(ck.get("median"))) if ck else "—"

    rows = [("`velkard(t, b)` in Octave (the package's build)", "mex10"),
            ("`dsytsc` / `dgetsc` from C", "vksc10"),
            ("`velkard_refine`, from C", "vkir10"),
            ("`scipy.linalg.solve_toeplitz`", "scipy")]
    out = [README_BEGIN,
           "Solve times at n = %d (symmetric T: `velkard(t, b)`; general: "
           "`velkard(c, r, b)`), pmax = 10, median of %d runs on %s, with no thread "
           "setting (velkard runs on one thread; the others as their BLAS chooses). "
           "Dense LU is estimated from smaller n where a solve would take minutes:"
           % (n, args.repeats, env["cpu"]),
           "", "| solver | symmetric | general |", "|---|---:|---:|"]
    for label, key in rows:
        if key in sym:
            out.append("| %s | %s | %s |" % (label, t(sym, key), t(gen, key)))
    def lu(cell, key):
        ck = cell.get(key)
        if ck and ck["status"] == "skipped":
            return "≈ %.0f s" % ck["estimate"]
        return t(cell, key)
    out += ["| dense LU: NumPy / Octave's backslash | %s / %s | %s / %s |" % (
        lu(sym, "nplu"), lu(sym, "octlu"), lu(gen, "nplu"), lu(gen, "octlu")), ""]

    def over(kind, num, den, ns):
        return [results[(kind, m)][num]["median"] / results[(kind, m)][den]["median"]
                for (k, m) in sorted(results) if k == kind and m in ns
                and "median" in results[(k, m)].get(num, {})
                and "median" in results[(k, m)].get(den, {})]
    big = [m for (_, m) in results if m >= 1000]
    ratio = ["%s %.2f–%.2f" % (kind, min(rs), max(rs)) for kind in ("symmetric", "general")
             for rs in [over(kind, "vksc10", "scipy", big)] if rs]
    if ratio:
        out.append("From n = 1000 to %d velkard takes this fraction of SciPy's time: %s." % (
            n, ", ".join(ratio)))
    refine = ["%s %.1f–%.1f×" % (kind, min(rs), max(rs))
              for kind in ("symmetric", "general")
              for rs in [over(kind, "vkir10", "vksc10", (10000, 20000))] if rs]
    if refine:
        out.append("velkard_refine costs, at n = 10000 and 20000, %s the time of velkard."
                   % ", ".join(refine))
    return "\n".join(out + [README_END])


def rewrite_readme(path, block):
    """Puts the block between the README's markers; the rest stays as it is."""
    with open(path) as f:
        text = f.read()
    begin, end = text.find(README_BEGIN), text.find(README_END)
    if begin < 0 or end < begin:
        raise SystemExit("%s has no %s ... %s block" % (path, README_BEGIN, README_END))
    with open(path, "w") as f:
        f.write(text[:begin] + block + text[end + len(README_END):])


def plot(results, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(1, 2, figsize=(12, 5.6), sharey=True)
    styles = {"vk1": ("C0", "o-"), "vk2": ("C1", "o-"), "vk10": ("C2", "o-"),
              "mex1": ("C0", "s--"), "mex2": ("C1", "s--"), "mex10": ("C2", "s--"),
              "scipy": ("C3", "^-"), "nplu": ("C4", "d-"), "octlu": ("C5", "d--"),
              "nplu1": ("C4", "d:"), "octlu1": ("C5", "x:"),
              "vk1t1": ("C0", "v:"), "vk2t1": ("C1", "v:"), "vk10t1": ("C2", "v:"),
              "vkir10": ("C6", "*-"), "vksc10": ("C7", "P-")}
    for ax, kind in zip(axes, ("symmetric", "general")):
        for key, label, *_ in SOLVERS + THREAD_SOLVERS:
            pts = [(n, results[(k, n)][key]["median"]) for (k, n) in results
                   if k == kind and "median" in results[(k, n)].get(key, {})]
            if pts:
                color, style = styles[key]
                ax.loglog([p[0] for p in pts], [p[1] for p in pts], style, color=color,
                          label=label, markersize=4)
        ax.set_title("%s T" % kind)
        ax.set_xlabel("n")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("median time per solve [s]")
    handles, labels = axes[0].get_legend_handles_labels()
    fig.legend(handles, labels, fontsize=8, loc="lower center", ncol=6)
    fig.suptitle("Toeplitz solve time against n (velkard, SciPy, dense LU)")
    fig.tight_layout(rect=(0, 0.1, 1, 1))
    fig.savefig(path, dpi=110)


def write_reports(args, raw):
    """The reports, the plot and the README's block from a run's rows."""
    env = raw["env"]
    results = {(k.split("/")[0], int(k.split("/")[1])): v
               for k, v in raw.get("timing", {}).items()}
    rows = raw.get("accuracy", [])
    written = []
    if results:
        written.append(("performance.md", performance_md(env, results, args)))
        plot(results, os.path.join(args.out, "time_vs_n.png"))
        if args.readme:
            rewrite_readme(args.readme, readme_figures(env, results, args))
    if rows:
        written.append(("accuracy.md", accuracy_md(rows, env)))
    if rows or any("rr" in cell for cell in results.values()):
        written.append(("refine.md", refine_md(env, rows, results, args)))
    for name, md in written:
        with open(os.path.join(args.out, name), "w") as f:
            f.write(md + "\n")
        print("== wrote " + os.path.join(args.out, name))


def run(args):
    os.makedirs(args.out, exist_ok=True)
    if args.from_raw:
        with open(args.from_raw) as f:
            raw = json.load(f)
        for key, value in raw.get("args", {}).items():
            if key not in ("from_raw", "out", "build", "readme", "func"):
                setattr(args, key, value)
        write_reports(args, raw)
        return
    if args.quick:
        args.sizes, args.accuracy_sizes, args.refine_sizes = [100, 300, 1000], [100], [1000]
        args.repeats, args.seconds = 2, 0.05
    bench = Bench(args)
    bench.start()
    t0 = time.time()
    try:
        env = bench.environment()
        for k in ("cpu", "velkard_commit", "velkard_build_blas", "velkard_blas_c",
                  "velkard_blas_c1", "mex_blas", "numpy_blas", "octave_blas", "load", "peak"):
            print("%-18s %s" % (k, env[k]))
        raw = {"env": env}
        if not args.skip_perf:
            print("== timing (interleaved, median of %d)" % args.repeats)
            results = bench.time_all()
            print("== peak memory (fresh process per solver and n)")
            bench.memory_all(results)
            env["load_end"] = "%.2f %.2f %.2f" % os.getloadavg()
            raw["timing"] = {"%s/%d" % k: v for k, v in results.items()}
        if not args.skip_accuracy:
            print("== accuracy")
            raw["accuracy"] = bench.accuracy()
        raw["args"] = {k: v for k, v in vars(args).items() if k != "func"}
        with open(os.path.join(bench.build, "bench-raw.json"), "w") as f:
            json.dump(raw, f, indent=1, default=str)
        write_reports(args, raw)
    finally:
        bench.stop()
    print("== done in %.0f s; reports in %s" % (time.time() - t0, args.out))


# -- ab: two builds -----------------------------------------------------------

def ab_bits(args):
    argv = [args.driver, "bits"] + (["--after-block"] if args.after_block else []) + [
        os.path.abspath(args.old), os.path.abspath(args.new), str(args.systems)]
    sys.exit(subprocess.run(argv, env=env_one()).returncode)


_ab = {}


def ab_start(args):
    """The two drivers of this process, one per build."""
    _ab["args"] = args
    _ab["tmp"] = tempfile.mkdtemp(prefix="velkard-ab-")
    _ab["drv"] = [Worker([args.driver, "serve", os.path.abspath(p)], env_one())
                  for p in (args.old, args.new)]


def ab_solve(r, c, b, sym, x_true):
    """The cells of OLD, NEW and dense LU, and NEW's cond1."""
    path, xpath = (os.path.join(_ab["tmp"], f) for f in ("sys.bin", "x.bin"))
    systems.write_system(path, r, c, b, sym)
    TL, bL = systems.dense(r, c, np.longdouble), b.astype(np.longdouble)
    cells = []
    for drv in _ab["drv"]:
        drv.ask("load " + path)
        cell, x = drv.solve("ep %d" % _ab["args"].pmax, xpath)
        cells.append(measure(cell, x, x_true, TL, bL))
    try:
        cells.append(measure({}, np.linalg.solve(systems.dense(r, c), b), x_true, TL, bL))
    except np.linalg.LinAlgError:
        cells.append({"fail": "LinAlgError"})
    return cells, cells[1].get("cond1")


def ab_cell(m):
    return "**%s**" % m["fail"] if "fail" in m else "%.1e / %.0e" % (m["err"], m["res"])


def ab_random(job):
    sym, i = job
    args = _ab["args"]
    rng = np.random.default_rng([args.seed, i, int(sym)])
    n = int(rng.integers(args.nmin, args.nmax + 1))
    r, c = systems.random_band(n, sym, rng)
    cond = float(np.linalg.cond(systems.dense(r, c)))
    if not cond < 1e6:
        return None
    x_true = rng.uniform(-1.0, 1.0, n)
    b = (systems.dense(r, c, np.longdouble) @ x_true.astype(np.longdouble)).astype(np.float64)
    cells, cond1 = ab_solve(r, c, b, sym, x_true)
    return n, list(r[1:4]), None if sym else list(c[1:4]), cond, cells, cond1


def ab_accuracy(args):
    """First the families at the given orders, each cell the forward error /
    residual of the accuracy report, dense LU alongside; then COUNT random
    banded zero-diagonal systems per solver (systems.random_band, n uniform in
    NMIN..NMAX): of those with cond(T) < 1e6 (2-norm), how many return info = 2
    or, with info = 0, a forward error above 1e-8, with the remaining cases of
    NEW listed."""
    ab_start(args)
    print("| family | n | cond(T) | before | after | dense LU |\n|---|---:|---:|---|---|---|")
    for group, name in systems.ACCURACY_FAMILIES:
        if not (args.all_families or group == "banded, zero diagonal" or name == "ns shift"):
            continue
        for n in args.sizes:
            r, c, b, sym, x_true = systems.accuracy_system(name, n)
            cond = np.linalg.cond(systems.dense(r, c))
            cells, _ = ab_solve(r, c, b, sym, x_true)
            print("| %s | %d | %.2g | %s | %s | %s |" % (name, n, cond, *map(ab_cell, cells)))
    for sym in (True, False) if args.random > 0 else ():
        with multiprocessing.Pool(args.jobs, ab_start, (args,)) as pool:
            rows = [row for row in pool.map(ab_random, [(sym, i) for i in range(args.random)],
                                            chunksize=4) if row]
        print("\n%s: %d random banded zero-diagonal systems, %d with cond(T) < 1e6"
              % ("symmetric" if sym else "general", args.random, len(rows)))
        for label, k in (("before", 0), ("after", 1)):
            cells = [row[4][k] for row in rows]
            print("  %-6s info = 2: %d; info = 0 with error > 1e-8: %d; non-finite: %d; "
                  "largest error of the others %.1e" % (
                      label, sum(1 for m in cells if m.get("fail") == "info=2"),
                      sum(1 for m in cells if "fail" not in m and not m["err"] <= 1e-8),
                      sum(1 for m in cells if m.get("fail", "info=2") != "info=2"),
                      max((m["err"] for m in cells if "fail" not in m and m["err"] <= 1e-8),
                          default=0.0)))
        left = [row for row in rows if "fail" in row[4][1] or not row[4][1]["err"] <= 1e-8]
        for n, rh, ch, cond, cells, cond1 in sorted(left, key=lambda row: row[0]):
            band = "t(2..4) = %s" % rh if ch is None else "r(2..4) = %s, c(2..4) = %s" % (rh, ch)
            print("    after: n = %d, %s, cond(T) = %.1e, cond1 = %s: %s (LU %s)" % (
                n, band, cond, "%.1e" % cond1 if cond1 else "—", ab_cell(cells[1]),
                ab_cell(cells[2])))


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(required=True)
    p = sub.add_parser("run", help="the benchmark and its reports")
    p.set_defaults(func=run)
    p.add_argument("--build", required=True, help="the CMake build folder")
    p.add_argument("--out", default=os.path.join(HERE, "results"))
    p.add_argument("--sizes", type=int, nargs="+",
                   default=[100, 300, 1000, 3000, 10000, 20000, 50000])
    p.add_argument("--accuracy-sizes", type=int, nargs="+", default=[100, 1000, 5000])
    p.add_argument("--refine-sizes", type=int, nargs="+", default=[10000, 20000],
                   help="the n of the timing that refine.md's residual columns are timed at")
    p.add_argument("--working-precision", action="store_true",
                   help="add refinement and a residual in working precision to refine.md")
    p.add_argument("--svd-limit", type=int, default=3000,
                   help="the largest n whose cond(T) in the accuracy report is the 2-norm "
                   "one (a singular value decomposition); above it, the 1-norm one")
    p.add_argument("--repeats", type=int, default=5)
    p.add_argument("--dense-repeats", type=int, default=3)
    p.add_argument("--seconds", type=float, default=0.2)
    p.add_argument("--dense-limit", type=float, default=60.0)
    p.add_argument("--no-threads", action="store_true",
                   help="skip the OPENBLAS_NUM_THREADS=1 comparison")
    p.add_argument("--skip-perf", action="store_true")
    p.add_argument("--skip-accuracy", action="store_true")
    p.add_argument("--quick", action="store_true",
                   help="n = 100, 300, 1000, 2 repeats, accuracy at n = 100")
    p.add_argument("--mexdir", help="the folder of the velkard.mex to time in Octave "
                   "(default: BUILD/octave)")
    p.add_argument("--readme", metavar="FILE", help="rewrite the figures block of this "
                   "README (between the bench:figures markers) from the run")
    p.add_argument("--from-raw", metavar="JSON", help="write the reports again from the "
                   "rows of an earlier run (BUILD/bench-raw.json)")
    ab = sub.add_parser("ab", help="compare two builds of libvelkard").add_subparsers(
        required=True)
    for mode, func, text in (("bits", ab_bits, "every output bit for bit (velkard_bench bits)"),
                             ("accuracy", ab_accuracy, "forward errors and failures")):
        p = ab.add_parser(mode, help=text, description=func.__doc__ or text)
        p.set_defaults(func=func)
        p.add_argument("old")
        p.add_argument("new")
        p.add_argument("--driver", default=os.path.join("build-bench", "bench", "velkard_bench"),
                       help="velkard_bench (default: build-bench/bench/velkard_bench)")
    p_bits, p_acc = ab.choices["bits"], ab.choices["accuracy"]
    p_bits.add_argument("--after-block", action="store_true",
                        help="allow mismatches only where a search follows a block step")
    p_bits.add_argument("--systems", type=int, default=20000)
    p_acc.add_argument("--sizes", type=int, nargs="+", default=[100, 1000])
    p_acc.add_argument("--all-families", action="store_true")
    p_acc.add_argument("--random", type=int, default=400)
    p_acc.add_argument("--seed", type=int, default=1)
    p_acc.add_argument("--nmin", type=int, default=50)
    p_acc.add_argument("--nmax", type=int, default=1000)
    p_acc.add_argument("--pmax", type=int, default=10)
    p_acc.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
