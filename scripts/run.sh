#!/usr/bin/env bash
# The main job. Installs what is missing of what it builds and runs (the
# compiler, CMake, the serial OpenBLAS it links in, Octave; see
# scripts/deps.sh), leaving Debian's BLAS alternatives as they were; builds
# velkard (the C library and the GNU Octave MEX file); and solves, through
# libvelkard.so and then in Octave through velkard.mex, a symmetric and a
# general Toeplitz system and one whose leading 1-by-1 block is singular
# (t(1) = 0): the classical recursion (pmax = 1) fails on it, the default
# pmax = 10 solves it, and Octave's backslash solves it too, for comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
velkard_install $velkard_packages_run
echo "Building libvelkard and the Octave MEX file in build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(velkard_jobs)" --target velkard_example velkard_octave >/dev/null
echo "== through libvelkard.so (examples/solve.c)"
./build/velkard_example
echo "== in GNU Octave through velkard.mex (examples/demo.m)"
octave-cli --norc --no-history --eval \
    "addpath ('$PWD/build/octave'); source ('examples/demo.m');"
