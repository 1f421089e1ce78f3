#!/usr/bin/env bash
# Installs what is missing, builds velkard (the C library and the GNU Octave
# MEX file), solves the example systems through libvelkard.so, then solves
# them in Octave through velkard.mex.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
velkard_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(velkard_jobs)" --target velkard_example velkard_octave >/dev/null
echo "== through libvelkard.so"
./build/velkard_example
echo "== in GNU Octave through velkard.mex"
octave-cli --norc --no-history --eval \
    "addpath ('$PWD/build/octave'); source ('examples/demo.m');"
