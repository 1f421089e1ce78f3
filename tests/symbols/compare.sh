#!/usr/bin/env bash
# Runs the plain caller and the one with its own routines, and fails unless
# both succeed and print the same bits.
# usage: compare.sh <plain program> <program with its own routines>
set -euo pipefail
diff <("$1") <("$2") > /dev/null || { echo "outputs differ"; exit 1; }
"$2" > /dev/null
echo "same outputs"
