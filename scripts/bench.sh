#!/usr/bin/env bash
# Benchmark and accuracy report: installs what is missing, builds velkard
# with the benchmark drivers (build-bench/), makes the GNU Octave package and
# installs it with pkg install into a throw-away prefix in build-bench/, then
# runs bench/run.py, which times velkard (C interface, and in Octave the
# velkard.mex that the package built), the checked solve dsytsc/dgetsc and
# the refined solve velkard_refine calls (C interface),
# scipy.linalg.solve_toeplitz and dense LU solves
# interleaved on the same systems, measures their peak memory, runs the
# accuracy families with the checked and refined solves beside the others
# and writes
# bench/results/performance.md, accuracy.md and time_vs_n.png, and the
# figures block of README.md; then
# bench/refine.py, which measures the refined solves (velkard_refine's
# dsytir and dgetir) against one solve and dense LU, and writes
# bench/results/refine.md.
#
# The headline columns run in the default environment: the workers start
# without OPENBLAS_NUM_THREADS, OMP_NUM_THREADS or the like, whatever the
# calling shell has set; the 1T columns set one thread.
#
#   bash scripts/bench.sh            the full run (about 50 to 60 minutes, of
#                                    which bench/refine.py about 20)
#   bash scripts/bench.sh --quick    n = 100, 300, 1000 only (about two
#                                    minutes); writes into
#                                    build-bench/bench-quick/, README.md
#                                    there a copy with its figures block
#                                    rewritten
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
      -DVELKARD_BENCH=ON -DVELKARD_OCTAVE=OFF >/dev/null
cmake --build "$build" -j"$(velkard_jobs)" --target velkard_bench velkard_refine_bench \
    >/dev/null

# velkard.mex as Octave users get it: the package, made from this tree and
# installed by pkg install with its default BLAS choice, in a prefix of the
# build folder (the package lists and HOME too, so the user's Octave is
# left alone).
pkg=$PWD/$build/octave-package
rm -rf "$pkg"
mkdir -p "$pkg/home"
tarball=$(bash scripts/package.sh "$pkg")
lists="pkg local_list '$pkg/octave_packages'; pkg global_list '$pkg/octave_packages';"
( unset VELKARD_BLAS; HOME=$pkg/home octave-cli --norc --no-history --eval \
    "pkg prefix '$pkg/share' '$pkg/lib'; $lists pkg install '$tarball';" ) \
    > "$pkg/install.log" 2>&1 || { cat "$pkg/install.log"; exit 1; }
mexdir=$(dirname "$(find "$pkg/lib" -name velkard.mex | head -n 1)")
echo "velkard.mex of the package: $mexdir/velkard.mex ($(cat "$mexdir/velkard_blas.txt"))"

out=bench/results
readme=README.md
case " $* " in
    *" --quick "*)
        out="$build/bench-quick"
        mkdir -p "$out"
        cp README.md "$out/README.md"
        readme="$out/README.md" ;;
esac
/usr/bin/python3 -u bench/run.py --build "$build" --mexdir "$mexdir" \
    --out "$out" --readme "$readme" "$@"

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
