#!/usr/bin/env bash
# Runs Octave's tests of the MEX files of gateway-manifest.txt (velkard and
# velkard_refine: the %! blocks of velkard.m and velkard_refine.m) once
# under valgrind memcheck and fails on any memory error or definite leak
# with one of the MEX files in its stack; Octave's own leaks are reported,
# not failed.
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
mapfile -t names < <(cut -d' ' -f1 "$here/../../gateway-manifest.txt")
list=$(printf "'%s', " "${names[@]}")
report=$dir/memcheck.xml
rm -f "$report"
status=0
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --keep-debuginfo=yes --num-callers=40 \
    --xml=yes --xml-file="$report" \
    octave-cli --norc --no-history --eval \
    "addpath ('$dir'); ok = true; total = [0 0];
     for name = {${list%, }}
       [n, m] = test (name{1}, 'quiet', stdout); ok = ok && n == m && m > 0; total += [n m];
     end
     printf ('%d of %d passed\n', total); exit (! ok);" \
    || status=$?
if [ "$status" -ne 0 ]; then
    echo "memcheck: Octave's tests of ${names[*]} failed under valgrind (exit $status)"
    exit 1
fi
python3 "$here/check_memcheck.py" "$report" "${names[@]/%/.mex}"
