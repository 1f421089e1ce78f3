#!/usr/bin/env bash
# Benchmark and accuracy report: installs what is missing, builds velkard
# with the benchmark drivers and the GNU Octave MEX files (build-bench/),
# then runs bench/run.py, which times velkard (C interface and Octave),
# scipy.linalg.solve_toeplitz and dense LU solves interleaved on the same
# systems, measures their peak memory, runs the accuracy families and writes
# bench/results/performance.md, accuracy.md and time_vs_n.png; then
# bench/refine.py, which measures the refined solves (velkard_refine's
# dsytir and dgetir) against one solve and dense LU, and writes
# bench/results/refine.md.
#
#   bash scripts/bench.sh            the full run (about 35 to 45 minutes, of
#                                    which bench/refine.py about 15)
#   bash scripts/bench.sh --quick    n = 100, 300, 1000 only (about two
#                                    minutes)
#
# Other options go to bench/run.py (--help lists them); --skip-perf and
# --skip-accuracy also reach bench/refine.py (as --skip-timing and
# --skip-accuracy), and --from-raw runs bench/run.py alone. The run is not
# part of the test suite: it measures, it does not pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# Debian's own Python with Debian's NumPy, SciPy and Matplotlib.
velkard_install_deps python3 python3-numpy python3-scipy python3-matplotlib \
    python3-threadpoolctl
build=${VELKARD_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DVELKARD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target velkard_bench velkard_refine_bench \
    velkard_octave >/dev/null
out=bench/results
case " $* " in *" --quick "*) out="$build/bench-quick" ;; esac
/usr/bin/python3 -u bench/run.py --build "$build" --out "$out" "$@"

refine=()
for arg in "$@"; do
    case $arg in
        --quick) refine+=(--sizes 100 1000 --time-sizes 2000 --rounds 1) ;;
        --skip-perf) refine+=(--skip-timing) ;;
        --skip-accuracy) refine+=(--skip-accuracy) ;;
        --from-raw|--from-raw=*) exit 0 ;;
    esac
done
mkdir -p "$out"
/usr/bin/python3 -u bench/refine.py --build "$build" --out "$out/refine.md" "${refine[@]}" \
    > "$build/refine.log"
echo "wrote $out/refine.md"
