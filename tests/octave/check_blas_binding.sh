#!/usr/bin/env bash
# Proves that the Octave MEX file's BLAS calls cannot bind to the BLAS that
# Octave itself loaded (32-bit integers, the same symbol names): the file
# neither exports nor imports a BLAS name, and the dynamic linker's binding
# report of a real Octave session that calls velkard shows no BLAS symbol
# bound for the MEX file, while the solution it returns is right.
# usage: check_blas_binding.sh <folder holding the MEX file> [velkard | velkard_refine]
set -euo pipefail
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
dir=$(cd "$1" && pwd)
name=${2:-velkard}
mexfile=$dir/$name.mex
blas='(dasum|daxpy|ddot|dscal|idamax)_'

if nm -D "$mexfile" | grep -E " $blas\$"; then
    echo "FAIL: $name.mex has BLAS names in its dynamic symbol table"
    exit 1
fi
# The whole symbol table first: grep -q would stop reading early, and nm's
# broken pipe would then fail the pipeline.
symbols=$(nm "$mexfile")
grep -qE " t $blas\$" <<<"$symbols" || {
    echo "FAIL: the BLAS routines are not linked into $name.mex as local symbols"
    exit 1
}

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
LD_DEBUG=bindings LD_DEBUG_OUTPUT=$log/ld octave-cli --norc --no-history --eval "
  addpath ('$dir');
  t = [4 -2 1 0.5 3 -0.25]; b = (1:6)';
  x = $name (t, b, 1);
  exit (norm (toeplitz (t) * x - b) > 1e-12 * norm (b));" \
    || { echo "FAIL: $name in Octave gave a wrong solution"; exit 1; }

grep -h "binding file $mexfile " "$log"/ld.* > "$log/mex" || {
    echo "FAIL: the binding report has no entry for $name.mex"
    exit 1
}
if grep -E "symbol \`$blas'" "$log/mex"; then
    echo "FAIL: a BLAS call of $name.mex was bound at run time"
    exit 1
fi
echo "$name.mex ($(cat "$dir/velkard_blas.txt" 2>/dev/null || echo "no velkard_blas.txt")): $(wc -l < "$log/mex") run-time bindings, none of them BLAS"
