#!/usr/bin/env bash
# Benchmark and accuracy report: installs what is missing, builds velkard
# with the benchmark driver and the GNU Octave MEX file (build-bench/), then
# runs bench/run.py, which times velkard (C interface and Octave),
# scipy.linalg.solve_toeplitz and dense LU solves interleaved on the same
# systems, measures their peak memory, runs the accuracy families and writes
# bench/results/performance.md, accuracy.md and time_vs_n.png.
#
#   bash scripts/bench.sh            the full run (about 20 to 30 minutes)
#   bash scripts/bench.sh --quick    n = 100, 300, 1000 only (about a minute)
#
# Other options go to bench/run.py (--help lists them). The run is not part
# of the test suite: it measures, it does not pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# Debian's own Python with Debian's NumPy, SciPy and Matplotlib.
velkard_install_deps python3 python3-numpy python3-scipy python3-matplotlib \
    python3-threadpoolctl
build=${VELKARD_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DVELKARD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target velkard_bench velkard_octave >/dev/null
out=bench/results
case " $* " in *" --quick "*) out="$build/bench-quick" ;; esac
exec /usr/bin/python3 -u bench/run.py --build "$build" --out "$out" "$@"
