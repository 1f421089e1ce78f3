"""velkard's benchmark and accuracy report (run by scripts/bench.sh).

Timing: for each order n and each kind (symmetric, general) every solver is
timed on the same system, interleaved (A B C ... A B C ...), and the median of
the repeats is reported. Each sample runs back-to-back calls of one solver for
at least --seconds and divides by their number; one warm-up call precedes it.
The solvers run in three long-lived processes (the C driver, a NumPy/SciPy
worker and an Octave worker) that time the call alone.

Peak memory: each solver is run once more in a fresh process per n, which
reads the system, resets the kernel's peak resident size (writing 5 to
/proc/self/clear_refs), solves, and reports the peak resident size minus the
resident size just before the call. For the dense solvers the call includes
forming the n-by-n matrix.

Accuracy: the families of bench/systems.py at n = 100, 1000 and 5000, with
the forward error against the known solution and the residual, both
relative and in the 2-norm, computed in extended precision; the checked
solve (dsytsc, dgetsc) with its backward error and path, and its wrong
answers against one dsytep/dgetep solve's; the refined
solve (dsytir, dgetir: what velkard_refine calls) beside them, with its
componentwise backward error and steps, and its summary against the
targets of the refinement; and velkard's condition estimates against the
condition of T and the error (bench/estimates.py).
"""

import argparse
import datetime
import json
import math
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import estimates  # noqa: E402
import systems  # noqa: E402

# key, column label, worker, argument of the worker's commands
SOLVERS = [
    ("vk1", "velkard p=1", "c", "1"),
    ("vk2", "velkard p=2", "c", "2"),
    ("vk10", "velkard p=10", "c", "10"),
    ("vk10t1", "velkard p=10 1T", "c1", "10"),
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
    ("vk1t1", "velkard p=1, 1 thread", "c1", "1"),
    ("vk2t1", "velkard p=2, 1 thread", "c1", "2"),
]
# Threading variables that would change what "the default environment"
# measures; the default-environment workers run without them.
THREAD_VARIABLES = ("OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS",
                    "MKL_NUM_THREADS", "BLIS_NUM_THREADS")
DENSE = {"nplu", "octlu", "nplu1", "octlu1"}
# Columns that repeat another one's storage with one BLAS thread: their peak
# memory is not measured again.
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
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True,
                                     env=env, bufsize=1)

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


def env_with(**kw):
    env = env_default()
    env.update(kw)
    return env


ONE_THREAD = {"OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}


def cmake_cache(build, name):
    """A variable of the build's CMake cache, or "?"."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "?"


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.driver = os.path.join(self.build, "bench", "velkard_bench")
        self.mexdir = os.path.abspath(args.mexdir) if args.mexdir else \
            os.path.join(self.build, "octave")
        self.tmp = tempfile.mkdtemp(prefix="velkard-bench-")
        self.python = sys.executable
        self.workers = {}
        self.log = print

    # -- processes ---------------------------------------------------------
    def start(self):
        octave = ["octave-cli", "--norc", "--no-history",
                  os.path.join(HERE, "octave_worker.m")]
        default = env_default()
        one = env_with(**ONE_THREAD)
        self.workers["c"] = Worker([self.driver, "serve"], default)
        self.workers["c1"] = Worker([self.driver, "serve"], one)
        self.workers["py"] = Worker([self.python, os.path.join(HERE, "pyworker.py"), "serve"],
                                    default)
        self.workers["oct"] = Worker(octave + ["serve", self.mexdir], default)
        self.workers["py1"] = Worker([self.python, os.path.join(HERE, "pyworker.py"), "serve"], one)
        self.workers["oct1"] = Worker(octave + ["serve", self.mexdir], one)

    def stop(self):
        for w in self.workers.values():
            w.close()

    def mem_argv(self, worker, arg, path):
        if worker in ("c", "c1"):
            return [self.driver, "mem", path] + arg.split()
        if worker in ("py", "py1"):
            return [self.python, os.path.join(HERE, "pyworker.py"), "mem", path, arg]
        return ["octave-cli", "--norc", "--no-history",
                os.path.join(HERE, "octave_worker.m"), "mem", self.mexdir, path, arg]

    # -- environment -------------------------------------------------------
    def environment(self):
        env = {}
        cpu = "unknown"
        try:
            with open("/proc/cpuinfo") as f:
                for line in f:
                    if line.startswith("model name"):
                        cpu = line.split(":", 1)[1].strip()
                        break
        except OSError:
            pass
        env["cpu"] = "%s, %d logical CPUs" % (cpu, os.cpu_count())
        env["os"] = platform.platform()
        env["date"] = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
        env["load"] = "%.2f %.2f %.2f" % os.getloadavg()
        env["velkard_commit"] = subprocess.run(
            ["git", "-C", HERE, "log", "-1", "--format=%h %s"],
            capture_output=True, text=True).stdout.strip()
        for key, name in (("c", "default environment"), ("c1", "OPENBLAS_NUM_THREADS=1")):
            lines, _ = self.workers[key].ask("info")
            d = dict(l.split(" ", 1) for l in lines)
            text = d.get("blas_library", "unknown")
            if "blas_config" in d:
                text += " (%s; core %s), %s BLAS threads" % (
                    d["blas_config"].strip(), d.get("blas_core", "?"), d.get("blas_threads", "?"))
            env["velkard_blas_" + key] = "%s; threads in the process: %s (%s)" % (
                text, d.get("process_threads", "?"), name)
        env["velkard_build_blas"] = cmake_cache(self.build, "VELKARD_BLAS")
        try:
            from threadpoolctl import threadpool_info
            pools = [p for p in threadpool_info() if p.get("user_api") == "blas"]
            env["numpy_blas"] = "; ".join(
                "%s (%s %s, %s), %d threads" % (p["filepath"], p["internal_api"],
                                                p.get("version"), p.get("architecture"),
                                                p["num_threads"]) for p in pools)
        except ImportError:
            env["numpy_blas"] = "threadpoolctl not installed"
        import scipy
        env["python"] = "%s %s, NumPy %s, SciPy %s" % (
            sys.executable, platform.python_version(), np.__version__, scipy.__version__)
        lines, _ = self.workers["oct"].ask("info")
        d = dict(l.split(" ", 1) for l in lines)
        env["octave_blas"] = "%s: %s; process threads after BLAS start-up: %s" % (
            d.get("octave_blas"), d.get("octave_blas_libraries"), d.get("octave_threads"))
        env["octave"] = subprocess.run(
            ["octave-cli", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        try:
            with open(os.path.join(self.mexdir, "velkard_blas.txt")) as f:
                env["mex_blas"] = "%s (%s)" % (f.read().strip(), os.path.join(self.mexdir, "velkard.mex"))
        except OSError:
            env["mex_blas"] = "unknown (no velkard_blas.txt in %s)" % self.mexdir
        return env

    # -- timing ------------------------------------------------------------
    def time_all(self):
        args = self.args
        solvers = SOLVERS + (THREAD_SOLVERS if not args.no_threads else [])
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
                cell = {key: {"samples": [], "status": "0"} for key, *_ in solvers}
                active = []
                for key, _, worker, arg in solvers:
                    if key in DENSE and key in prev:
                        pn, pt = prev[key]
                        est = pt * (n / pn) ** 3
                        if est > args.dense_limit:
                            cell[key]["status"] = "skipped"
                            cell[key]["estimate"] = est
                            continue
                    active.append((key, worker, arg))
                t_start = time.time()
                for rep in range(args.repeats):
                    for key, worker, arg in active:
                        ck = cell[key]
                        if ck["status"] != "0":
                            continue
                        if key in DENSE and rep >= args.dense_repeats and \
                                statistics.median(ck["samples"]) > 5.0:
                            continue
                        _, reply = self.workers[worker].ask(
                            "time %s %g" % (arg, args.seconds))
                        parts = reply.split()
                        if parts[0] != "ok":
                            ck["status"] = "error"
                            continue
                        status = parts[2]
                        if status != "0":
                            ck["status"] = ("info=" + status) if worker in ("c", "c1") else status
                            continue
                        ck["samples"].append(float(parts[1]))
                for key, *_ in solvers:
                    ck = cell[key]
                    if ck["samples"] and ck["status"] == "0":
                        ck["median"] = statistics.median(ck["samples"])
                        if key in DENSE:
                            prev[key] = (n, ck["median"])
                if n <= args.svd_limit:  # the 2-norm condition, for the report
                    cell["cond"] = float(np.linalg.cond(systems.dense(r, c)))
                results[(kind, n)] = cell
                self.log("  %-9s n = %5d: %s (%.0f s)" % (
                    kind, n, "  ".join(
                        "%s %s" % (key, fmt_time(cell[key].get("median"))
                                   if "median" in cell[key] else cell[key]["status"])
                        for key, *_ in solvers), time.time() - t_start))
        return results

    def memory_all(self, results):
        args = self.args
        solvers = SOLVERS + (THREAD_SOLVERS if not args.no_threads else [])
        for (kind, n), cell in results.items():
            path = os.path.join(self.tmp, "bench-%s-%d.bin" % (kind, n))
            for key, _, worker, arg in solvers:
                if key in SAME_STORAGE:
                    continue
                if cell[key]["status"] == "skipped":
                    continue
                env = env_with(**ONE_THREAD) if worker.endswith("1") else env_default()
                out = subprocess.run(self.mem_argv(worker, arg, path), env=env,
                                     capture_output=True, text=True)
                line = [l for l in out.stdout.splitlines() if l.startswith("mem ")]
                if not line:
                    cell[key]["mem_kb"] = None
                    continue
                _, before, peak, _status = line[-1].split()[:4]
                cell[key]["mem_kb"] = int(peak) - int(before)
            self.log("  memory %-9s n = %5d done" % (kind, n))

    # -- accuracy ----------------------------------------------------------
    def accuracy(self):
        rows = []
        c_solvers = [("vk1", "1"), ("vk2", "2"), ("vk10", "10")]
        for n in self.args.accuracy_sizes:
            for group, name in systems.ACCURACY_FAMILIES:
                r, c, b, sym, x_true = systems.accuracy_system(name, n)
                path = os.path.join(self.tmp, "acc.bin")
                systems.write_system(path, r, c, b, sym)
                T = systems.dense(r, c)
                TL = systems.dense(r, c, np.longdouble)
                bL = b.astype(np.longdouble)
                row = {"group": group, "family": name, "n": n, "sym": sym,
                       "kappa1": estimates.kappa1(T)}
                # A singular value decomposition per system would take most of
                # the run at n = 5000: there cond is the 1-norm condition.
                if n <= self.args.svd_limit:
                    row["cond"], row["cond_norm"] = float(np.linalg.cond(T)), 2
                else:
                    row["cond"], row["cond_norm"] = row["kappa1"], 1
                self.workers["c"].ask("load " + path)
                self.workers["py"].ask("load " + path)
                xpath = os.path.join(self.tmp, "x.bin")
                for key, arg in c_solvers:
                    _, reply = self.workers["c"].ask("solve %s %s" % (arg, xpath))
                    parts = reply.split()
                    info = parts[1]
                    x = np.fromfile(xpath, dtype=np.float64)
                    row[key] = measure(x, x_true, TL, bL,
                                       None if info == "0" else "info=" + info)
                    if info == "0":
                        row[key]["nlook"] = int(parts[4])
                        estimates.record(row[key], parts)
                        if key == "vk10":
                            self.record_berr(row[key], xpath)
                # The checked and the refined solve, each with its two figures.
                for key, kind, real, count in (("vksc", "checked", "eta", "path"),
                                               ("vkir", "refine", "berr", "iter")):
                    _, reply = self.workers["c"].ask("solve %s 10 %s" % (kind, xpath))
                    parts = reply.split()
                    x = np.fromfile(xpath, dtype=np.float64)
                    row[key] = measure(x, x_true, TL, bL,
                                       None if parts[1] == "0" else "info=" + parts[1])
                    if parts[1] == "0":
                        row[key][real] = float(parts[5])
                        row[key][count] = int(parts[6])
                for key, arg in (("scipy", "scipy"), ("nplu", "lu")):
                    _, reply = self.workers["py"].ask("solve %s %s" % (arg, xpath))
                    status = reply.split()[1]
                    x = np.fromfile(xpath, dtype=np.float64)
                    row[key] = measure(x, x_true, TL, bL, None if status == "0" else status)
                    if key == "nplu":
                        self.record_berr(row[key], xpath)
                estimates.extra_solves(self.workers["c"], xpath, x_true, row)
                rows.append(row)
            self.log("  accuracy n = %d done" % n)
        return rows

    def record_berr(self, cell, xpath):
        """The componentwise backward error of the x in xpath (dsytrr or
        dgetrr, the refined solve's own measure), for a finite x."""
        if "err" in cell:
            _, reply = self.workers["c"].ask("berr " + xpath)
            cell["berr"] = float(reply.split()[1])


def measure(x, x_true, TL, bL, failure):
    if failure is not None:
        return {"fail": failure}
    if not np.all(np.isfinite(x)):
        return {"fail": "non-finite"}
    xL = x.astype(np.longdouble)
    err = np.linalg.norm((xL - x_true.astype(np.longdouble)).astype(np.float64)) / \
        np.linalg.norm(x_true)
    res = np.linalg.norm((TL @ xL - bL).astype(np.float64)) / np.linalg.norm(bL.astype(np.float64))
    return {"err": float(err), "res": float(res)}


# -- formatting -------------------------------------------------------------

def fmt_time(t):
    if t is None:
        return "—"
    if t >= 1.0:
        return "%.3g s" % t
    if t >= 1e-3:
        return "%.3g ms" % (t * 1e3)
    return "%.3g µs" % (t * 1e6)


def cell_text(ck, value):
    if ck["status"] == "skipped":
        return "skipped (est. %.0f s)" % ck["estimate"]
    if ck["status"] != "0":
        return "fails: " + ck["status"]
    return value


def md_table(head, rows):
    out = ["| " + " | ".join(head) + " |",
           "|" + "|".join("---:" if i else "---" for i in range(len(head))) + "|"]
    out += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(out)


def reference_key(results, kind):
    """The column the ratios divide by: velkard pmax = 10, or pmax = 1 where
    pmax = 10 has no time."""
    if all("median" in cell["vk10"] for (k, _), cell in results.items() if k == kind):
        return "vk10"
    return "vk1"


def performance_md(env, results, args):
    solvers = SOLVERS + (THREAD_SOLVERS if not args.no_threads else [])
    label = {key: lab for key, lab, *_ in solvers}
    out = ["# velkard: performance", "",
           "Generated by `bash scripts/bench.sh` on %s." % env["date"], ""]
    out += ["## Machine and libraries", ""]
    out += ["- CPU: " + env["cpu"], "- OS: " + env["os"],
            "- load average (1, 5, 15 min) at the start: %s, at the end of the timing: %s"
            % (env["load"], env.get("load_end", "?")),
            "- velkard: " + env["velkard_commit"],
            "- velkard's BLAS (C interface, build option VELKARD_BLAS=%s): %s"
            % (env.get("velkard_build_blas", "?"), env["velkard_blas_c"]),
            "- velkard's BLAS, second driver: " + env["velkard_blas_c1"],
            "- velkard.mex in Octave: " + env["mex_blas"],
            "- Python: " + env["python"],
            "- NumPy/SciPy BLAS: " + env["numpy_blas"],
            "- " + env["octave"] + ", BLAS " + env["octave_blas"], ""]
    out += ["## How it was measured", "",
            "Systems: Toeplitz matrices with a diagonal of 2 and random off-diagonals decaying as 1/k² "
            "(well conditioned: cond(T) for n ≤ %d in the tables of the checked "
            "solve's cost), random right-hand side, the same system for "
            "every solver. Each time is the median of %d samples taken interleaved "
            "(every solver once, then every solver again); a sample times back-to-back "
            "calls for at least %g s after one warm-up call and divides by their number, "
            "and a call of a second or more is a sample of its own. Only the call is "
            "timed: the dense matrix is formed beforehand. The dense solvers stop at the "
            "first n whose time, extrapolated as n³ from the previous n, exceeds %g s, "
            "and take at most %d samples once a call lasts over 5 s."
            % (args.svd_limit, args.repeats, args.seconds, args.dense_limit,
               args.dense_repeats),
            "",
            "Rate: the classical Levinson flop count (4n² symmetric, 6n² general) over "
            "the time, for every solver alike, so that it compares times on one scale.",
            "",
            "Peak memory: one more call in a fresh process per solver and n; the peak "
            "resident size during the call minus the resident size just before it "
            "(the kernel's peak is reset through /proc/self/clear_refs first). It "
            "includes the workspaces and, for the dense solvers, forming the matrix.",
            "", "Columns:", ""]
    out += ["- " + l for l in LEGEND] + [""]
    for kind in ("symmetric", "general"):
        ns = [n for (k, n) in results if k == kind]
        ref = reference_key(results, kind)
        flops = (lambda n: 4.0 * n * n) if kind == "symmetric" else (lambda n: 6.0 * n * n)
        keys = [key for key, *_ in SOLVERS]
        head = ["n"] + [label[k] for k in keys]
        out += ["## %s T" % kind.capitalize(), "", "Median time per solve:", ""]
        out.append(md_table(head, [[str(n)] + [
            cell_text(results[(kind, n)][k], fmt_time(results[(kind, n)][k].get("median")))
            for k in keys] for n in ns]))
        out += ["", "Time over the time of %s (above 1: %s is faster):" % (
            label[ref], label[ref]), ""]
        rows = []
        for n in ns:
            cell = results[(kind, n)]
            t0 = cell[ref].get("median")
            rows.append([str(n)] + [
                cell_text(cell[k], "%.3g" % (cell[k]["median"] / t0)
                          if t0 and "median" in cell[k] else "—") for k in keys])
        out.append(md_table(head, rows))
        out += ["", "Rate in GFLOP/s (%s):" % ("4n²" if kind == "symmetric" else "6n²"), ""]
        out.append(md_table(head, [[str(n)] + [
            cell_text(results[(kind, n)][k], "%.3g" % (flops(n) / results[(kind, n)][k]["median"] / 1e9)
                      if "median" in results[(kind, n)][k] else "—")
            for k in keys] for n in ns]))
        out += ["", "Peak memory of the call:", ""]
        out.append(md_table(head, [[str(n)] + [
            cell_text(results[(kind, n)][k],
                      "—" if results[(kind, n)][k].get("mem_kb") is None
                      else fmt_kb(results[(kind, n)][k]["mem_kb"]))
            if results[(kind, n)][k]["status"] == "skipped"
            else ("—" if results[(kind, n)][k].get("mem_kb") is None
                  else fmt_kb(results[(kind, n)][k]["mem_kb"]))
            for k in keys] for n in ns]))
        out.append("")
        if not args.no_threads:
            tkeys = ["vk1", "vk1t1", "vk2", "vk2t1", "vk10", "vk10t1"]
            out += ["velkard in the default environment and with OPENBLAS_NUM_THREADS=1: "
                    "median time (interleaved with the runs above):", ""]
            out.append(md_table(["n"] + [label[k] for k in tkeys], [[str(n)] + [
                cell_text(results[(kind, n)][k], fmt_time(results[(kind, n)][k].get("median")))
                for k in tkeys] for n in ns]))
            out.append("")
        out += checked_ratios(results, kind, ns)
    return "\n".join(out)


def checked_ratios(results, kind, ns):
    """The checked solve's time over one dsytep/dgetep solve (C interface,
    pmax = 10) and velkard.mex's (the checked solve, pmax = 10) over SciPy's,
    against their targets, on these well-conditioned systems."""
    def ratio(cell, num, den):
        if "median" in cell[num] and "median" in cell[den]:
            return cell[num]["median"] / cell[den]["median"]
        return None

    def judged(value, target):
        if value is None:
            return "—"
        if target is None:
            return "%.3g" % value
        return "%.3g (%s)" % (value, "meets ≤ %.2f" % target if value <= target
                              else "**misses ≤ %.2f**" % target)
    body = []
    for n in ns:
        cell = results[(kind, n)]
        t_sc = 1.3 if n == 1000 else 1.10 if n >= 3000 else None
        t_mex = 0.33 if kind == "symmetric" and n >= 3000 else None
        body.append([str(n), "%.3g" % cell["cond"] if "cond" in cell else "—",
                     judged(ratio(cell, "vksc10", "vk10"), t_sc),
                     judged(ratio(cell, "mex10", "scipy"), t_mex)])
    return ["The checked solve's cost (time over time, medians above; targets ≤ 1.3 at "
            "n = 1000 and ≤ 1.10 at n ≥ 3000 for the checked solve, ≤ 0.33 for velkard.mex "
            "over SciPy on symmetric systems at n ≥ 3000):", "",
            md_table(["n", "cond(T)", "velkard checked p=10 / velkard p=10",
                      "mex p=10 (checked) / SciPy"], body), ""]


def fmt_kb(kb):
    if kb < 1024:
        return "%d KiB" % max(kb, 0)
    if kb < 1024 * 1024:
        return "%.3g MiB" % (kb / 1024)
    return "%.3g GiB" % (kb / 1024 / 1024)


ACC_COLS = [("vk1", "velkard p=1"), ("vk2", "velkard p=2"), ("vk10", "velkard p=10"),
            ("scipy", "SciPy"), ("nplu", "NumPy LU")]


def accuracy_md(rows, env):
    out = ["# velkard: accuracy", "",
           "Generated by `bash scripts/bench.sh` on %s (%s)." % (env["date"], env["velkard_commit"]),
           ""]
    out += [accuracy_intro(rows), "", accuracy_table(rows), ""]
    out += checked_summary(rows) + refine_targets(rows) + ["Families:", ""]
    for _, name in systems.ACCURACY_FAMILIES:
        if name in systems.FAMILY_NOTES:
            out.append("- %s: %s" % (name, systems.FAMILY_NOTES[name]))
    out += ["- t(1) = δ: t(1) replaced by δ in the t(1) = 0 family; T2 δ: t(2) = 1 − δ "
            "in the T2 singular family (T_2 is δ from singular); ns r(1) = δ: r(1) = c(1) = δ "
            "in the ns r(1) = 0 family; ns T2 δ: r(1) multiplied by 1 + δ in the ns T2 "
            "singular family.", ""]
    out += [estimates.section(rows, md_table), ""]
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
            "`dgetep` and `solve_toeplitz((c, r), b)`. velkard checked p=10: the checked "
            "solve `dsytsc`/`dgetsc`, pmax = 10, with the normwise backward error eta = "
            "‖b − T x‖∞/(‖T‖∞‖x‖∞ + ‖b‖∞) it computed and the path it took (below the "
            "table). velkard_refine p=10: the refined "
            "solve `dsytir`/`dgetir` (what `velkard_refine` calls), pmax = 10; its cell "
            "is the forward error, then the componentwise backward error berr = "
            "max_i |b − T x|_i / (|T||x| + |b|)_i of the returned x (formed by "
            "`dsytrr`/`dgetrr`), and steps the refinement steps it took." % one_norm)


def cond_text(row):
    return "%.2g%s" % (row["cond"], "₁" if row.get("cond_norm") == 1 else "")


def accuracy_table(rows):
    refined = all("vkir" in row for row in rows)
    checked = all("vksc" in row for row in rows)
    head = ["family", "n", "cond(T)"]
    for key, lab in ACC_COLS:
        head.append(lab)
        if key == "vk10" and checked:
            head += ["velkard checked p=10", "eta / path"]
    if refined:
        head += ["velkard_refine p=10", "steps"]
    body = []
    for row in rows:
        cells = [row["family"], str(row["n"]), cond_text(row)]
        for key, _ in ACC_COLS:
            for k in (key, "vksc") if key == "vk10" and checked else (key,):
                m = row[k]
                if "fail" in m:
                    cells.append("**fails: %s**" % m["fail"])
                else:
                    cells.append("%.1e / %.0e" % (m["err"], m["res"]))
            if key == "vk10" and checked:
                m = row["vksc"]
                cells.append("%.0e / %d" % (m["eta"], m["path"]) if "path" in m else "—")
        if refined:
            m = row["vkir"]
            if "fail" in m:
                cells += ["**fails: %s**" % m["fail"], "—"]
            else:
                cells += ["%.1e / %.0e" % (m["err"], m["berr"]), str(m["iter"])]
        body.append(cells)
    return md_table(head, body)


# Machine epsilon 2^-52 (MATLAB's eps); the targets bound berr by 4 eps.
EPS = float(np.finfo(np.float64).eps)
TARGET_COND = 1e10


def wrong(row, key, singular=False):
    """A returned x (no failure) whose forward error exceeds 1e3 cond(T) eps,
    on a system with 1e3 cond(T) eps below 1, or at or above 1 (T
    numerically singular, its computed cond no more than a lower bound) with
    singular."""
    m = row[key]
    return ("err" in m and not m["err"] <= 1e3 * row["cond"] * EPS
            and (1e3 * row["cond"] * EPS >= 1.0) == singular)


def checked_summary(rows):
    """The checked solve's paths, per n and kind, and its wrong answers
    against those of one dsytep/dgetep solve."""
    if not all("vksc" in row for row in rows):
        return []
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
                           str(len(bad_s)),
                           "%.3g" % (max(etas) / EPS) if etas else "—",
                           str(sum(1 for row in sel if wrong(row, "vk10"))),
                           str(sum(1 for row in sel if wrong(row, "vk10", True))),
                           str(sum(1 for row in sel if "fail" in row["vk10"]))])
            listed += bad + bad_s
    out += [md_table(head, body), ""]
    if listed:
        out += ["Wrong answers with path ≠ 3:", ""]
        out += ["- %s, n = %d (cond %s): error %.1e, eta %.2g, path %d; velkard p=10 %s" % (
            row["family"], row["n"], cond_text(row), row["vksc"]["err"], row["vksc"]["eta"],
            row["vksc"]["path"], "%.1e" % row["vk10"]["err"] if "err" in row["vk10"]
            else row["vk10"]["fail"]) for row in listed] + [""]
    return out


def refine_targets(rows):
    """The refined solve against its targets, per n: over the families with
    cond(T) below 1e10, forward error at most dense LU's on every family and
    at least 10 times below it on the median family, berr at most 4 eps."""
    if not all("vkir" in row for row in rows):
        return []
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
                    row["family"], n, cond_text(row),
                    "%.1e" % row["vk10"]["err"] if "err" in row["vk10"]
                    else row["vk10"]["fail"], "; ".join(why)))
    out += [md_table(head, body), ""]
    if misses:
        out += ["Families with cond(T) below 1e10 where a target is missed:", ""]
        out += misses + [""]
    else:
        out += ["No family with cond(T) below 1e10 misses a target.", ""]
    return out


README_BEGIN = "<!-- bench:figures:begin (written by scripts/bench.sh) -->"
README_END = "<!-- bench:figures:end -->"


def readme_figures(env, results, args):
    """The README's figures: the largest n, the default environment first."""
    ns = sorted(n for (k, n) in results if k == "symmetric")
    n = ns[-1]
    sym, gen = results[("symmetric", n)], results.get(("general", n), {})

    def t(cell, key):
        ck = cell.get(key)
        if not ck:
            return "—"
        if ck["status"] == "skipped":
            return "skipped (est. %.0f s)" % ck["estimate"]
        if ck["status"] != "0":
            return "fails: " + ck["status"]
        return fmt_time(ck.get("median"))

    def mem(cell, key):
        ck = cell.get(key) or {}
        return "—" if ck.get("mem_kb") is None else fmt_kb(ck["mem_kb"])

    rows = [("velkard pmax = 10", "vk10"),
            ("velkard pmax = 10, OPENBLAS_NUM_THREADS=1", "vk10t1"),
            ("velkard checked pmax = 10 (C interface)", "vksc10"),
            ("velkard_refine pmax = 10 (C interface)", "vkir10"),
            ("velkard pmax = 1", "vk1"),
            ("velkard.mex in Octave (the package's build, the checked solve), pmax = 10", "mex10"),
            ("`scipy.linalg.solve_toeplitz`", "scipy")]
    out = [README_BEGIN,
           "At n = %d, on the machine of the committed results (%s; load average "
           "%s at the start of the run, %s at the end of the timing), median of %d "
           "interleaved samples, in the default environment (no thread variable set) "
           "but for the one-thread row:" % (n, env["cpu"], env["load"].split()[0],
                                          env.get("load_end", "?").split()[0], args.repeats),
           "",
           "| solver | symmetric | general | peak memory (sym.) |",
           "|---|---:|---:|---:|"]
    for label, key in rows:
        if key in sym:
            out.append("| %s | %s | %s | %s |" % (label, t(sym, key), t(gen, key),
                                                 "—" if key == "vk10t1" else mem(sym, key)))
    out.append("| dense LU (NumPy / Octave) | %s / %s | %s / %s | %s / %s |" % (
        t(sym, "nplu"), t(sym, "octlu"), t(gen, "nplu"), t(gen, "octlu"),
        mem(sym, "nplu"), mem(sym, "octlu")))
    out.append("")
    # Ratios to SciPy and the classical-count rate, from the tables.
    ratio = []
    for kind in ("symmetric", "general"):
        rs = [results[(k, m)]["vk10"]["median"] / results[(k, m)]["scipy"]["median"]
              for (k, m) in sorted(results) if k == kind and m >= 1000
              and "median" in results[(k, m)]["vk10"] and "median" in results[(k, m)]["scipy"]]
        if rs:
            ratio.append("%s %.2f–%.2f×" % (kind, min(rs), max(rs)))
    if ratio:
        out.append("velkard pmax = 10 over SciPy's time for n = 1000 … %d: %s." % (
            n, ", ".join(ratio)))
    refine = []
    for kind in ("symmetric", "general"):
        rs = ["%.2f" % (results[(k, m)]["vkir10"]["median"] / results[(k, m)]["vk10"]["median"])
              for (k, m) in sorted(results) if k == kind and m in (10000, 20000)
              and "median" in results[(k, m)].get("vkir10", {})
              and "median" in results[(k, m)]["vk10"]]
        if rs:
            refine.append("%s %s×" % (kind, " and ".join(rs)))
    if refine:
        out.append("velkard_refine pmax = 10 over one velkard pmax = 10 solve at n = 10000 "
                   "and 20000 (target: at most 3×): %s." % ", ".join(refine))
    if ("symmetric", 10000) in results and "median" in results[("symmetric", 10000)]["vk10"]:
        out.append("Symmetric solve at n = 10000, pmax = 10: %.3g GFLOP/s on the classical "
                   "count 4n²." % (4e-9 * 10000 ** 2 / results[("symmetric", 10000)]["vk10"]["median"]))
    out.append(README_END)
    return "\n".join(out)


def rewrite_readme(path, block):
    """Puts the block between the README's markers; the rest stays as it is."""
    with open(path) as f:
        text = f.read()
    begin = text.find(README_BEGIN)
    end = text.find(README_END)
    if begin < 0 or end < begin:
        raise SystemExit("%s has no %s ... %s block" % (path, README_BEGIN, README_END))
    text = text[:begin] + block + text[end + len(README_END):]
    with open(path, "w") as f:
        f.write(text)


def plot(results, path, args):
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
            if not pts:
                continue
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


def rewrite(args):
    """The report files from a run's raw results."""
    with open(args.from_raw) as f:
        raw = json.load(f)
    for key, value in raw.get("args", {}).items():
        if key not in ("from_raw", "out", "build"):
            setattr(args, key, value)
    env = raw["env"]
    if "timing" in raw:
        results = {}
        for key, cell in raw["timing"].items():
            kind, n = key.split("/")
            results[(kind, int(n))] = cell
        with open(os.path.join(args.out, "performance.md"), "w") as f:
            f.write(performance_md(env, results, args) + "\n")
        plot(results, os.path.join(args.out, "time_vs_n.png"), args)
        if args.readme:
            rewrite_readme(args.readme, readme_figures(env, results, args))
    if "accuracy" in raw:
        with open(os.path.join(args.out, "accuracy.md"), "w") as f:
            f.write(accuracy_md(raw["accuracy"], env) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="the CMake build folder")
    ap.add_argument("--out", default=os.path.join(HERE, "results"))
    ap.add_argument("--sizes", type=int, nargs="+",
                    default=[100, 300, 1000, 3000, 10000, 20000, 50000])
    ap.add_argument("--accuracy-sizes", type=int, nargs="+", default=[100, 1000, 5000])
    ap.add_argument("--svd-limit", type=int, default=3000,
                    help="the largest n whose cond(T) in the accuracy report is the "
                    "2-norm one (a singular value decomposition); above it, the "
                    "1-norm one")
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--dense-repeats", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=0.2)
    ap.add_argument("--dense-limit", type=float, default=60.0)
    ap.add_argument("--no-threads", action="store_true",
                    help="skip the OPENBLAS_NUM_THREADS=1 comparison")
    ap.add_argument("--skip-perf", action="store_true")
    ap.add_argument("--skip-accuracy", action="store_true")
    ap.add_argument("--quick", action="store_true",
                    help="n = 100, 300, 1000, 2 repeats, accuracy at n = 100")
    ap.add_argument("--mexdir", help="the folder of the velkard.mex to time in Octave "
                    "(default: BUILD/octave)")
    ap.add_argument("--readme", metavar="FILE",
                    help="rewrite the figures block of this README (between the "
                    "bench:figures markers) from the run")
    ap.add_argument("--from-raw", metavar="JSON",
                    help="write the tables and the plot again from the raw "
                    "results of an earlier run (BUILD/bench-raw.json)")
    args = ap.parse_args()
    if args.from_raw:
        rewrite(args)
        return
    if args.quick:
        args.sizes = [100, 300, 1000]
        args.accuracy_sizes = [100]
        args.repeats = 2
        args.seconds = 0.05
    os.makedirs(args.out, exist_ok=True)

    bench = Bench(args)
    bench.start()
    t0 = time.time()
    try:
        env = bench.environment()
        for k in ("cpu", "velkard_commit", "velkard_build_blas", "velkard_blas_c",
                  "velkard_blas_c1", "mex_blas", "numpy_blas", "octave_blas", "load"):
            print("%-16s %s" % (k, env[k]))
        raw = {"env": env}
        if not args.skip_perf:
            print("== timing (interleaved, median of %d)" % args.repeats)
            results = bench.time_all()
            print("== peak memory (fresh process per solver and n)")
            bench.memory_all(results)
            env["load_end"] = "%.2f %.2f %.2f" % os.getloadavg()
            md = performance_md(env, results, args)
            with open(os.path.join(args.out, "performance.md"), "w") as f:
                f.write(md + "\n")
            plot(results, os.path.join(args.out, "time_vs_n.png"), args)
            raw["timing"] = {"%s/%d" % k: v for k, v in results.items()}
            print(md)
            if args.readme:
                rewrite_readme(args.readme, readme_figures(env, results, args))
                print("== figures rewritten in " + args.readme)
        if not args.skip_accuracy:
            print("== accuracy")
            rows = bench.accuracy()
            md = accuracy_md(rows, env)
            with open(os.path.join(args.out, "accuracy.md"), "w") as f:
                f.write(md + "\n")
            raw["accuracy"] = rows
            print(md)
        raw["args"] = vars(args)
        with open(os.path.join(bench.build, "bench-raw.json"), "w") as f:
            json.dump(raw, f, indent=1, default=str)
    finally:
        bench.stop()
    print("== done in %.0f s; tables in %s" % (time.time() - t0, args.out))


if __name__ == "__main__":
    main()
