#!/bin/sh
# Build libvelkard against the reference BLAS (64-bit integers) and compare
# the block look-ahead solvers bit for bit with the Python model.
#
#   tests/verify/run.sh [-n CASES] [-s SEED] [-e general|symmetric|both]
#                       [-j JOBS] [-b BUILD_DIR] [-v]
#
# Defaults: 20000 cases per engine, seed 1, both engines, all processors,
# build directory build-verify at the top of the source tree. Also runs the
# kernel comparison (a tenth of the cases). Exit status 1 on any difference.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
cases=20000
seed=1
engine=both
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
build="$src/build-verify"
verbose=

while getopts n:s:e:j:b:v opt; do
    case $opt in
    n) cases=$OPTARG ;;
    s) seed=$OPTARG ;;
    e) engine=$OPTARG ;;
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    v) verbose=--verbose ;;
    *) sed -n '2,10p' "$0"; exit 2 ;;
    esac
done

# The first python3 on the path that has NumPy.
python=
IFS=:
for dir in $PATH; do
    if [ -x "$dir/python3" ] && "$dir/python3" -c 'import numpy' 2>/dev/null; then
        python=$dir/python3
        break
    fi
done
unset IFS
[ -n "$python" ] || { echo "run.sh: needs python3 with NumPy" >&2; exit 2; }

cmake -S "$src" -B "$build" -DVELKARD_BLAS=reference -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target velkard -j "$jobs" >/dev/null
lib="$build/libvelkard.so"
# The model calls the reference BLAS that the build found and linked.
VERIFY_BLAS=$(sed -n 's/^VELKARD_REFBLAS64:FILEPATH=//p' "$build/CMakeCache.txt")
[ -e "$VERIFY_BLAS" ] || { echo "run.sh: no reference BLAS in $build" >&2; exit 2; }
export VERIFY_BLAS

status=0
"$python" "$here/kernels_check.py" "$lib" --cases $((cases / 10 + 1)) --seed "$seed" || status=1
"$python" "$here/check.py" "$lib" --engine "$engine" --cases "$cases" \
    --seed "$seed" --jobs "$jobs" $verbose || status=1
exit $status
