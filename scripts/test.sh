#!/usr/bin/env bash
# Installs what is missing (many more packages than the main job: the
# compilers and libraries of every target and test, scripts/deps.sh; a BLAS
# alternative of Debian that an install switches is set back), then builds
# and tests the four MEX targets (each
# velkard and velkard_refine) and makes the MATLAB download from them
# (build/velkard-matlab-<version>.zip, scripts/matlab-zip.sh):
#   velkard.mexa64  64-bit Linux: a normal build with warnings as errors
#                   (the core, libvelkard, the MEX file through our MEX host,
#                   the Octave tests), then an AddressSanitizer +
#                   UndefinedBehaviorSanitizer build, and a build of the
#                   kernels' plain scalar path alone (as with MSVC);
#   velkard.mexglx  32-bit Linux (g++ -m32): the same tests but Octave's;
#   velkard.mexw64  64-bit Windows (MinGW-w64): the MEX file, the BLAS and
#                   the MEX layer's tests, run under 64-bit Wine;
#   velkard.mexw32  32-bit Windows (MinGW-w64): the same, under Wine.
set -euo pipefail
# One BLAS thread and one OpenMP thread in every process of the run (CTest
# sets the same for each test): the run's parallelism is that of make and
# CTest alone, not a BLAS thread per core in each of up to one test per core.
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
cd "$(dirname "$0")/.."
. scripts/deps.sh
velkard_install_deps $velkard_packages_32bit $velkard_packages_win64
jobs=$(velkard_jobs)

stage() {
    echo "== $1 (at ${SECONDS} s)"
}

stage "velkard.mexa64: normal build"
cmake -S . -B build-test -DVELKARD_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

stage "velkard.mexa64: AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -DVELKARD_WERROR=ON -DVELKARD_SANITIZE=ON \
      -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

stage "velkard.mexa64: the kernels' plain scalar path alone (-DVELKARD_NO_SIMD)"
cmake -S . -B build-nosimd -DVELKARD_WERROR=ON -DVELKARD_NO_SIMD=ON \
      -DVELKARD_OCTAVE=OFF >/dev/null
cmake --build build-nosimd -j"$jobs"
ctest --test-dir build-nosimd --output-on-failure -j"$jobs"

stage "reference BLAS: the solvers bit for bit against an independent model"
cmake -S . -B build-ref -DVELKARD_BLAS=reference -DVELKARD_WERROR=ON \
      -DVELKARD_OCTAVE=OFF >/dev/null
cmake --build build-ref -j"$jobs" --target velkard
ctest --test-dir build-ref -R '^verify_' --output-on-failure

stage "velkard.mexa64: short fuzz runs (clang, libFuzzer + sanitizers)"
bash scripts/fuzz.sh

stage "velkard.mexa64: Octave's tests under valgrind memcheck"
tests/valgrind/memcheck.sh build-test/octave

stage "velkard.mexglx: 32-bit Linux build"
cmake -S . -B build-i686 --toolchain cmake/toolchain-linux-i686.cmake \
      -DVELKARD_WERROR=ON >/dev/null
cmake --build build-i686 -j"$jobs"
ctest --test-dir build-i686 --output-on-failure -j"$jobs"

# A Windows build in build folder $1 with toolchain file $2, its tests under
# Wine in the prefix $1/wineprefix, which is removed after them.
windows_build() {
    local dir=$1 toolchain=$2 status=0
    cmake -S . -B "$dir" --toolchain "$toolchain" -DVELKARD_WERROR=ON >/dev/null
    cmake --build "$dir" -j"$jobs"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" || status=$?
    # Wait for this prefix's Wine server to go, so that nothing outlives the run.
    WINEPREFIX=$PWD/$dir/wineprefix wineserver -w || true
    # The prefix takes over a gigabyte and is made again on first use: the run
    # does not keep it, so that the two Windows stages need half the disk.
    rm -rf "$dir/wineprefix" "$dir/wineprefix.lock"
    return "$status"
}

stage "velkard.mexw64: 64-bit Windows build, tests under 64-bit Wine"
windows_build build-mingw64 cmake/toolchain-mingw-x86_64.cmake

stage "velkard.mexw32: 32-bit Windows build, tests under Wine"
windows_build build-mingw cmake/toolchain-mingw-i686.cmake

stage "MATLAB download: the tested MEX files of the four builds, checked"
bash scripts/matlab-zip.sh

stage "all tests passed"
