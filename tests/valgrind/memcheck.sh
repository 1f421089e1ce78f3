#!/usr/bin/env bash
# Runs Octave's tests of velkard and velkard_refine (the %! blocks of
# velkard.m and velkard_refine.m) once under valgrind memcheck and fails on
# any memory error or definite leak with velkard.mex or velkard_refine.mex
# in its stack; Octave's own leaks are reported, not failed.
#
#   tests/valgrind/memcheck.sh <folder with the MEX files and their .m files>
#
# --keep-debuginfo keeps the names of velkard.mex's frames even when Octave
# unloads the file before the leak check at exit.
set -euo pipefail
# One thread for Octave's BLAS, as in every test.
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$1" && pwd)
report=$dir/memcheck.xml
rm -f "$report"
status=0
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --keep-debuginfo=yes --num-callers=40 \
    --xml=yes --xml-file="$report" \
    octave-cli --norc --no-history --eval \
    "addpath ('$dir'); [n, m] = test ('velkard', 'quiet', stdout); [n2, m2] = test ('velkard_refine', 'quiet', stdout); printf ('%d of %d passed\n', n + n2, m + m2); exit (n != m || m == 0 || n2 != m2 || m2 == 0);" \
    || status=$?
if [ "$status" -ne 0 ]; then
    echo "memcheck: Octave's tests of velkard or velkard_refine failed under valgrind (exit $status)"
    exit 1
fi
python3 "$here/check_memcheck.py" "$report" velkard.mex velkard_refine.mex
