#!/usr/bin/env bash
# Installs what is missing, builds velkard and solves a symmetric and a
# general example system through libvelkard.so.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
velkard_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target velkard_example >/dev/null
./build/velkard_example
