#!/usr/bin/env bash
# Benchmark and accuracy report: installs what is missing, builds velkard
# with the benchmark driver (build-bench/), makes the GNU Octave package and
# installs it with pkg install into a throw-away prefix in build-bench/, then
# runs bench/bench.py run, which times velkard (C interface: dsytep/dgetep,
# the checked solve dsytsc/dgetsc and the refined solve dsytir/dgetir; in
# Octave the velkard.mex that the package built),
# scipy.linalg.solve_toeplitz and dense LU solves interleaved on the same
# systems, with velkard's rate against the measured arithmetic limit of one
# core, measures their peak memory, solves the accuracy families once with
# every solver, and writes from the same rows
# bench/results/performance.md, accuracy.md, refine.md and time_vs_n.png,
# and the figures block of README.md. The refinement report includes the
# working-precision comparators (--working-precision).
#
# The headline columns run in the default environment: the workers start
# without OPENBLAS_NUM_THREADS, OMP_NUM_THREADS or the like, whatever the
# calling shell has set; the 1T columns set one thread.
#
#   bash scripts/bench.sh            the full run (about 50 minutes)
#   bash scripts/bench.sh --quick    n = 100, 300, 1000 only (a few
#                                    minutes); writes into
#                                    build-bench/bench-quick/, README.md
#                                    there a copy with its figures block
#                                    rewritten
#
# Other options go to bench/bench.py run (--help lists them). The run is not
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
cmake --build "$build" -j"$(velkard_jobs)" --target velkard_bench >/dev/null

# velkard.mex as Octave users get it: the package, made from this tree and
# installed by pkg install with its default BLAS choice, in a prefix of the
# build folder (the package lists and HOME too, so the user's Octave is
# left alone).
pkg=$PWD/$build/octave-package
rm -rf "$pkg"
mkdir -p "$pkg/home"
tarball=$(bash scripts/package.sh "$pkg")
lists="pkg local_list '$pkg/octave_packages'; pkg global_list '$pkg/octave_packages';"
HOME=$pkg/home octave-cli --norc --no-history --eval \
    "pkg prefix '$pkg/share' '$pkg/lib'; $lists pkg install '$tarball';" \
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
/usr/bin/python3 -u bench/bench.py run --build "$build" --mexdir "$mexdir" \
    --out "$out" --readme "$readme" --working-precision "$@"
