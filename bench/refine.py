"""Measures the refined solves dsytir and dgetir: accuracy against one solve
(dsytep, dgetep) and dense LU on the families of the accuracy report, and
time against one solve, with the residual in doubled precision (the
library's) and in working precision (the same refinement loop, for
comparison). Writes a Markdown report; it measures, it does not pass or
fail.

    OPENBLAS_NUM_THREADS=1 /usr/bin/python3 bench/refine.py --build build-bench

needs build-bench/bench/velkard_refine_bench (cmake -DVELKARD_BENCH=ON,
target velkard_refine_bench). Every BLAS runs with one thread.
"""

import argparse
import datetime
import math
import os
import platform
import statistics
import subprocess
import sys
import tempfile

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import numpy as np  # noqa: E402
import scipy.linalg  # noqa: E402
import scipy.linalg.lapack  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import systems  # noqa: E402

EPS = 2.0 ** -53  # LAPACK's machine epsilon, dlamch('E')


class Driver:
    def __init__(self, path):
        self.p = subprocess.Popen([path, "serve"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True, bufsize=1)

    def ask(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        reply = self.p.stdout.readline().split()
        if not reply or reply[0] != "ok":
            raise RuntimeError("%s: %s" % (line, " ".join(reply)))
        return reply[1:]

    def close(self):
        self.p.stdin.write("quit\n")
        self.p.stdin.flush()
        self.p.wait()


def forward_error(x, x_true):
    return float(np.linalg.norm(x - x_true) / np.linalg.norm(x_true))


def split(v):
    """Veltkamp's split v = hi + lo into halves of 26 and 27 bits (numpy
    rounds every operation and fuses none)."""
    c = 134217729.0 * v
    hi = c - (c - v)
    return hi, v - hi


def exact_residual(A, b, x):
    """b - A x, each entry the correctly rounded value of the exact residual:
    the products split into p + e exactly (Dekker), the sum by math.fsum."""
    xh, xl = split(x)
    r = np.empty_like(b)
    for i in range(len(b)):
        a = A[i]
        p = a * x
        ah, al = split(a)
        e = ((ah * xh - p) + ah * xl + al * xh) + al * xl
        r[i] = math.fsum(np.concatenate(([b[i]], -p, -e)))
    return r


def stored_solution(lu_piv, A, b, steps=4):
    """The solution of the stored system A x = b to within about one
    rounding, independently of velkard: dense LU refined with correctly
    rounded residuals."""
    x = scipy.linalg.lu_solve(lu_piv, b)
    for _ in range(steps):
        x = x + scipy.linalg.lu_solve(lu_piv, exact_residual(A, b, x))
    return x


def accuracy(drv, sizes, tmp):
    rows = []
    sys_path = os.path.join(tmp, "acc.bin")
    x_path = os.path.join(tmp, "x.bin")
    for n in sizes:
        for group, name in systems.ACCURACY_FAMILIES:
            r, c, b, sym, x_true = systems.accuracy_system(name, n)
            systems.write_system(sys_path, r, c, b, sym)
            drv.ask("load " + sys_path)
            row = {"family": name, "n": n}
            for kind in ("ep", "ir", "irplain"):
                info, berr, it, nlook, _cond1 = drv.ask("solve %s 10 %s" % (kind, x_path))
                x = np.fromfile(x_path, dtype=np.float64)
                if info != "0":
                    row[kind] = {"fail": "info=" + info}
                    continue
                if not np.all(np.isfinite(x)):
                    row[kind] = {"fail": "non-finite"}
                    continue
                if kind == "ep":
                    berr = drv.ask("berr " + x_path)[0]
                row[kind] = {"err": forward_error(x, x_true), "berr": float(berr),
                             "iter": int(it), "nlook": int(nlook), "x": x.copy()}
            A = scipy.linalg.toeplitz(c, r)
            lu_piv = scipy.linalg.lu_factor(A)
            anorm = np.linalg.norm(A, 1)
            rcond, _ = scipy.linalg.lapack.dgecon(lu_piv[0], anorm, norm="1")
            row["cond"] = 1.0 / rcond if rcond > 0 else float("inf")
            x_hat = stored_solution(lu_piv, A, b)
            del lu_piv
            row["floor"] = forward_error(x_hat, x_true)
            x = np.linalg.solve(A, b)
            del A
            x.tofile(x_path)
            row["lu"] = {"err": forward_error(x, x_true),
                         "berr": float(drv.ask("berr " + x_path)[0]),
                         "err_hat": forward_error(x, x_hat)}
            for kind in ("ep", "ir", "irplain"):
                if "x" in row[kind]:
                    row[kind]["err_hat"] = forward_error(row[kind].pop("x"), x_hat)
            rows.append(row)
            print("  accuracy n = %d %-16s done" % (n, name), flush=True)
    return rows


def timing(drv, sizes, rounds, seconds, tmp):
    kinds = ("ep", "ir", "irplain", "rr", "rrport", "rrplain")
    out = []
    path = os.path.join(tmp, "time.bin")
    for n in sizes:
        for sym in (True, False):
            r, c, b = systems.bench_system(n, sym)
            systems.write_system(path, r, c, b, sym)
            drv.ask("load " + path)
            samples = {k: [] for k in kinds}
            for _ in range(rounds):
                for k in kinds:
                    t, info, _calls = drv.ask("time %s 10 %g" % (k, seconds))
                    samples[k].append(float(t))
            info, berr, it, _, _ = drv.ask("solve ir 10 " + os.path.join(tmp, "x.bin"))
            _, berrp, itp, _, _ = drv.ask("solve irplain 10 " + os.path.join(tmp, "x.bin"))
            row = {"n": n, "sym": sym, "iter": int(it), "iter_plain": int(itp),
                   "berr": float(berr), "berr_plain": float(berrp)}
            for k in kinds:
                row[k] = statistics.median(samples[k])
            out.append(row)
            print("  timing n = %d %s done" % (n, "sym" if sym else "general"), flush=True)
    return out


def fmt_err(cell):
    if "fail" in cell:
        return "**fails: %s**" % cell["fail"]
    return "%.1e / %.1e" % (cell["err"], cell["berr"])


def fmt_ratio(v):
    return "≥ 1e4" if v >= 1e4 else "%.3g" % v


def fmt_time(t):
    return "%.3g s" % t if t >= 1 else "%.3g ms" % (t * 1e3)


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def report(acc, tim, args):
    out = ["# velkard: refined solves", ""]
    out.append("Generated by `bench/refine.py` on %s; %s, %d logical CPUs (shared); load "
               "average at the end %s. Every BLAS with one thread (OPENBLAS_NUM_THREADS=1)."
               % (datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), cpu_name(),
                  os.cpu_count(), " ".join("%.1f" % v for v in os.getloadavg())))
    out.append("")
    if acc:
        out += ["## Accuracy", "",
                "Each cell: relative forward error ‖x − x*‖₂/‖x*‖₂ against the known "
                "solution x* (b = T x* formed in extended precision, as in the accuracy "
                "report), then the componentwise backward error berr = max_i |b − T x|_i / "
                "(|T||x| + |b|)_i (formed by dgetrr). Refined: dsytir/dgetir (residual in "
                "doubled precision); plain: the same loop with the residual in working "
                "precision. steps: refinement steps taken. cond: LAPACK's estimate of the "
                "1-norm condition number. pmax = 10 throughout. u = 2^-53.", "",
                "| family | n | cond | velkard | refined | steps | plain | steps | dense LU |",
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for row in acc:
            out.append("| %s | %d | %.1e | %s | %s | %s | %s | %s | %s |" % (
                row["family"], row["n"], row["cond"], fmt_err(row["ep"]), fmt_err(row["ir"]),
                row["ir"].get("iter", "—"), fmt_err(row["irplain"]),
                row["irplain"].get("iter", "—"), fmt_err(row["lu"])))
        out += ["", "The same solutions against x̂, the solution of the stored system (dense "
                "LU refined with correctly rounded residuals: products split exactly, sums "
                "by math.fsum), which no solver can improve on: the first column is the "
                "distance of x̂ from x*, the error that the rounding of b = T x* to double "
                "puts into the system itself. Each cell: ‖x − x̂‖₂/‖x̂‖₂.", "",
                "| family | n | ‖x̂ − x*‖ | velkard | refined | plain | dense LU |",
                "|---|---:|---:|---:|---:|---:|---:|"]
        for row in acc:
            cells = [("%.1e" % row[k]["err_hat"]) if "err_hat" in row[k] else "—"
                     for k in ("ep", "ir", "irplain", "lu")]
            out.append("| %s | %d | %.1e | %s |" % (row["family"], row["n"], row["floor"],
                                                   " | ".join(cells)))
        out += ["", "Against the targets, families with cond below 1e10; ratios are dense "
                "LU's error over the refined solve's (or the plain one's), a zero error "
                "counting as 1e-300:", "",
                "| n | against | families | refined ≤ LU | median LU / refined "
                "| smallest LU / refined | largest berr / u | plain ≤ LU "
                "| median LU / plain |",
                "|---:|---|---:|---:|---:|---:|---:|---:|---:|"]
        for n in sorted({row["n"] for row in acc}):
            sel = [row for row in acc if row["n"] == n and row["cond"] < 1e10
                   and "err" in row["ir"] and "err" in row["lu"]]
            if not sel:
                continue
            for key, label in (("err", "x*"), ("err_hat", "x̂")):
                ratio = [row["lu"][key] / max(row["ir"][key], 1e-300) for row in sel]
                pl = [row for row in sel if key in row["irplain"]]
                pratio = [row["lu"][key] / max(row["irplain"][key], 1e-300) for row in pl]
                out.append("| %d | %s | %d | %d | %s | %s | %.3g | %d | %s |" % (
                    n, label, len(sel),
                    sum(1 for row in sel if row["ir"][key] <= row["lu"][key]),
                    fmt_ratio(statistics.median(ratio)), fmt_ratio(min(ratio)),
                    max(row["ir"]["berr"] for row in sel) / EPS,
                    sum(1 for row in pl if row["irplain"][key] <= row["lu"][key]),
                    fmt_ratio(statistics.median(pratio)) if pratio else "—"))
        out.append("")
    if tim:
        out += ["## Time", "",
                "Well-conditioned systems of the benchmark (bench/systems.py, "
                "bench_system), pmax = 10, median of %d interleaved samples of at least "
                "%g s each. refined: dsytir/dgetir; plain: the same loop with the "
                "residual in working precision; residual: one residual of the solution, "
                "doubled precision as dsytrr/dgetrr run it (AVX2 rows on this "
                "processor), the same rows compiled for SSE2 (the build's own instruction "
                "set), and working precision." % (args.rounds, args.seconds), "",
                "| n | T | one solve | refined | × | steps | plain | × | steps "
                "| residual AVX2 | × | residual SSE2 | × | residual plain | × |",
                "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for row in tim:
            ep = row["ep"]
            out.append("| %d | %s | %s | %s | %.2f | %d | %s | %.2f | %d | %s | %.2f | %s | "
                       "%.2f | %s | %.2f |" % (
                           row["n"], "symmetric" if row["sym"] else "general", fmt_time(ep),
                           fmt_time(row["ir"]), row["ir"] / ep, row["iter"],
                           fmt_time(row["irplain"]), row["irplain"] / ep, row["iter_plain"],
                           fmt_time(row["rr"]), row["rr"] / ep, fmt_time(row["rrport"]),
                           row["rrport"] / ep, fmt_time(row["rrplain"]), row["rrplain"] / ep))
        out.append("")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build-bench")
    ap.add_argument("--out", default=None, help="Markdown report (default: standard output)")
    ap.add_argument("--sizes", type=int, nargs="+", default=[100, 1000, 5000])
    ap.add_argument("--time-sizes", type=int, nargs="+", default=[10000, 20000])
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=0.5)
    ap.add_argument("--skip-accuracy", action="store_true")
    ap.add_argument("--skip-timing", action="store_true")
    args = ap.parse_args()
    drv = Driver(os.path.join(args.build, "bench", "velkard_refine_bench"))
    with tempfile.TemporaryDirectory() as tmp:
        acc = [] if args.skip_accuracy else accuracy(drv, args.sizes, tmp)
        tim = [] if args.skip_timing else timing(drv, args.time_sizes, args.rounds,
                                                  args.seconds, tmp)
    drv.close()
    md = report(acc, tim, args)
    if args.out:
        with open(args.out, "w") as f:
            f.write(md + "\n")
    print(md)


if __name__ == "__main__":
    main()
