"""The NumPy/SciPy side of the benchmark: scipy.linalg.solve_toeplitz and
the dense LU solve numpy.linalg.solve (LAPACK dgesv) on toeplitz(c, r).

    pyworker.py serve        answer commands on standard input:
        load PATH            read a system file (bench/systems.py)
        time SOLVER SECONDS  print "ok SECONDS_PER_CALL STATUS CALLS"
        quit
    pyworker.py mem PATH SOLVER
        in this fresh process: read the system, reset the peak resident
        size, solve once (for the dense LU forming the matrix too), print
        "mem RSS_BEFORE_KB PEAK_KB STATUS"

SOLVER is "scipy" or "lu". STATUS is 0, or the exception's class name when
the solver raised one. Only the call itself is timed; for the dense LU the
matrix is formed once per system, outside the timed region.
"""

import os
import re
import sys
import time

import numpy as np
import scipy.linalg

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from systems import read_system  # noqa: E402


class Worker:
    def __init__(self):
        self.r = self.c = self.b = None
        self.sym = True
        self.A = None

    def load(self, path):
        self.r, self.c, self.b, self.sym = read_system(path)
        self.A = None
        return len(self.r)

    def call(self, solver):
        if solver == "scipy":
            if self.sym:
                return scipy.linalg.solve_toeplitz(self.c, self.b)
            return scipy.linalg.solve_toeplitz((self.c, self.r), self.b)
        if solver == "lu":
            if self.A is None:
                self.A = scipy.linalg.toeplitz(self.c, self.r)
            return np.linalg.solve(self.A, self.b)
        raise ValueError(solver)

    def timed(self, solver, seconds):
        """Calls in doubling batches until seconds have passed, after one
        warm-up call; a call of a second or more is its own sample."""
        if solver == "lu" and self.A is None:
            self.A = scipy.linalg.toeplitz(self.c, self.r)
        try:
            t0 = time.perf_counter()
            self.call(solver)
            elapsed = time.perf_counter() - t0
        except Exception as e:  # the failure is the result
            return float("nan"), type(e).__name__, 0
        calls, batch = 0, 1
        if elapsed >= 1.0 and elapsed >= seconds:
            calls = 1
        else:
            elapsed = 0.0
        call = self.call
        while elapsed < seconds:
            t0 = time.perf_counter()
            for _ in range(batch):
                call(solver)
            elapsed += time.perf_counter() - t0
            calls += batch
            batch *= 2
        return elapsed / calls, "0", calls


def status_kb(key):
    with open("/proc/self/status") as f:
        return int(re.search(key + r":\s+(\d+)", f.read()).group(1))


def reset_peak():
    """Writing 5 to clear_refs resets VmHWM to the current VmRSS."""
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def serve():
    w = Worker()
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        cmd = parts[0]
        try:
            if cmd == "quit":
                break
            if cmd == "load":
                print("ok", w.load(parts[1]))
            elif cmd == "time":
                t, status, calls = w.timed(parts[1], float(parts[2]))
                print("ok %.9e %s %d" % (t, status, calls))
            else:
                print("error bad command")
        except Exception as e:
            print("error", type(e).__name__, str(e).replace("\n", " "))
        sys.stdout.flush()


def mem(path, solver):
    w = Worker()
    w.load(path)
    reset_peak()
    before = status_kb("VmRSS")
    try:
        w.call(solver)
        status = "0"
    except Exception as e:
        status = type(e).__name__
    print("mem %d %d %s" % (before, status_kb("VmHWM"), status))


if __name__ == "__main__":
    if sys.argv[1:2] == ["serve"]:
        serve()
    elif sys.argv[1:2] == ["mem"] and len(sys.argv) == 4:
        mem(sys.argv[2], sys.argv[3])
    else:
        sys.exit("usage: pyworker.py serve | mem PATH SOLVER")
