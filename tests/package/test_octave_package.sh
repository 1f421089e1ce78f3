#!/usr/bin/env bash
# Installs the GNU Octave package in a throw-away package prefix and uses it
# as an Octave user would, each step in a fresh Octave session: pkg install;
# pkg load, help, calls and test of velkard and velkard_refine (the %! tests
# shipped in velkard.m and velkard_refine.m); then pkg uninstall. It also
# proves which BLAS velkard.mex took and how it reaches it; the BLAS is named
# in velkard_blas.txt beside velkard.mex:
#   default   what pkg install takes on this machine, with nothing set: the
#             single-threaded OpenBLAS with 64-bit integers where
#             libopenblas64-serial-dev is installed, else the one with 32-bit
#             integers, else as fallback; the caller names which
#             (tests/package/CMakeLists.txt, from the archives it found)
#   fallback  no serial OpenBLAS found (SERIAL64_ARCHIVE and SERIAL32_ARCHIVE
#             set empty, as on a machine without them): Octave's own BLAS
#   serial32  VELKARD_OCTAVE_BLAS=serial32: the serial OpenBLAS with 32-bit integers
#   ilp64     VELKARD_OCTAVE_BLAS=ilp64: the reference BLAS with 64-bit integers
# A private BLAS (serial, serial32, ilp64) is held as local symbols: the MEX
# file neither imports nor exports a BLAS name, and no BLAS call of it is
# bound at run time. Octave's BLAS: the MEX file imports the five BLAS
# routines and they bind to the library that Octave's own BLAS calls bind
# to. Where the BLAS has 32-bit integers, so has Index, which a size only a
# 32-bit Index refuses tells apart. In every mode velkard.mex exports
# mexFunction alone, and velkard_refine.mex, built by the same rule, is
# linked as velkard.mex is. The package lists, the prefix and HOME all lie
# in a temporary folder, so nothing is left in the user's Octave.
#   usage: test_octave_package.sh <velkard-VERSION.tar.gz> <default|fallback|serial32|ilp64>
#              <BLAS of default: serial|serial32|octave>
set -euo pipefail
# One thread for Octave's BLAS in each session, as in every test.
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
# The mode alone sets the Makefile's inputs.
unset VELKARD_OCTAVE_BLAS SERIAL64_ARCHIVE SERIAL32_ARCHIVE
case $mode in
    default) expect=${3:?name the BLAS that default takes here} ;;
    fallback) export SERIAL64_ARCHIVE= SERIAL32_ARCHIVE=; expect=octave ;;
    serial32|ilp64) export VELKARD_OCTAVE_BLAS=$mode; expect=$mode ;;
    *) echo "mode must be default, fallback, serial32 or ilp64" >&2; exit 2 ;;
esac

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home
mkdir -p "$HOME"
lists="pkg local_list '$tmp/octave_packages'; pkg global_list '$tmp/octave_packages';"
run_octave() { octave-cli --norc --no-history --eval "$1"; }
blas='(dasum|daxpy|ddot|dscal|idamax)_'

echo "== pkg install $(basename "$tarball") ($mode: expecting the $expect BLAS)"
run_octave "pkg prefix '$tmp/share' '$tmp/lib'; $lists
  pkg install '$tarball';" > "$tmp/install.log" 2>&1 \
    || { cat "$tmp/install.log"; echo "FAIL: pkg install"; exit 1; }

echo "== pkg load velkard in a fresh session, help, calls, test velkard and velkard_refine"
mkdir "$tmp/ld"
LD_DEBUG=bindings LD_DEBUG_OUTPUT=$tmp/ld/ld run_octave "$lists
  pkg load velkard; prefix = '$tmp'; source ('$here/check_installed.m');"

mexfile=$(find "$tmp/lib" -name velkard.mex)
[ "$(echo "$mexfile" | wc -l)" -eq 1 ] || { echo "FAIL: not one velkard.mex: $mexfile"; exit 1; }
exports=$(nm -D --defined-only "$mexfile" | awk '$2 ~ /^[A-Z]$/ {print $3}' | tr '\n' ' ')
[ "$exports" = "mexFunction " ] || { echo "FAIL: velkard.mex exports: $exports"; exit 1; }
echo "velkard.mex exports: $exports"
grep -h "binding file $mexfile " "$tmp"/ld/ld.* > "$tmp/mex.bindings" || {
    echo "FAIL: the binding report has no entry for velkard.mex"; exit 1; }
# Whole symbol tables: grep -q stops reading early, and nm's broken pipe
# would then fail the pipeline.
symbols=$(nm "$mexfile")
dynamic_undefined=$(nm -D --undefined-only "$mexfile")
chosen=$(dirname "$mexfile")/velkard_blas.txt
[ -f "$chosen" ] || { echo "FAIL: no velkard_blas.txt beside velkard.mex"; exit 1; }
echo "velkard_blas.txt: $(cat "$chosen")"
[ "$(cut -d: -f1 "$chosen")" = "$expect" ] \
    || { echo "FAIL: the package took another BLAS than $expect"; exit 1; }

if [ "$expect" = octave ]; then
    for f in dasum daxpy ddot dscal idamax; do
        grep -qE " ${f}_\$" <<<"$dynamic_undefined" \
            || { echo "FAIL: velkard.mex does not import ${f}_"; exit 1; }
    done
    if grep -E " [Tt] $blas\$" <<<"$symbols"; then
        echo "FAIL: velkard.mex defines BLAS routines of its own"; exit 1
    fi
    octave_blas=$(sed -n "s/.*binding file .*liboctave[^ ]* \[[0-9]*\] to \([^ ]*\) .*symbol \`dgemm_'.*/\1/p" \
                  "$tmp"/ld/ld.* | head -n 1)
    [ -n "$octave_blas" ] || { echo "FAIL: no binding of Octave's dgemm_ in the report"; exit 1; }
    for f in dasum ddot idamax; do
        to=$(sed -n "s/.* to \([^ ]*\) .*symbol \`${f}_'.*/\1/p" "$tmp/mex.bindings" | sort -u)
        [ "$to" = "$octave_blas" ] || {
            echo "FAIL: ${f}_ of velkard.mex bound to '$to', Octave's BLAS is $octave_blas"; exit 1; }
    done
    soname=$(readelf -d "$octave_blas" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
    echo "velkard.mex BLAS calls bind to Octave's BLAS: $octave_blas ($soname)"
    case $soname in
        *64*) index_bytes=8 ;;
        *) index_bytes=4 ;;
    esac
else
    if nm -D "$mexfile" | grep -E " $blas\$"; then
        echo "FAIL: velkard.mex has BLAS names in its dynamic symbol table"; exit 1
    fi
    for f in dasum daxpy ddot dscal idamax; do
        grep -qE " t ${f}_\$" <<<"$symbols" \
            || { echo "FAIL: ${f}_ is not linked into velkard.mex as a local symbol"; exit 1; }
    done
    if grep -E "symbol \`$blas'" "$tmp/mex.bindings"; then
        echo "FAIL: a BLAS call of velkard.mex was bound at run time"; exit 1
    fi
    echo "velkard.mex holds the BLAS locally: $(wc -l < "$tmp/mex.bindings") run-time bindings, none of them BLAS"
    case $expect in
        serial32) index_bytes=4 ;;
        *) index_bytes=8 ;;
    esac
fi
# (pmax + 2) n reals with pmax = 200 and n = 10,631,115 exceed 2^31 - 1:
# a 32-bit Index refuses the size before it asks for any storage. A 64-bit
# Index would go on to solve, hence the time limit.
if [ "$index_bytes" = 4 ]; then
    timeout 120 octave-cli --norc --no-history --eval "$lists
      pkg load velkard; n = 10631115;
      try
        velkard (ones (n, 1), ones (n, 1), 200); exit (1);
      catch err
        exit (! strcmp (err.identifier, 'velkard:tooLarge'));
      end" || { echo "FAIL: velkard.mex does not have a 32-bit Index"; exit 1; }
    echo "velkard.mex has a 32-bit Index, as its BLAS has 32-bit integers"
fi

# velkard_refine.mex comes from the same Makefile rule as velkard.mex: it
# must export, import and hold the BLAS as velkard.mex does, and its BLAS
# calls bind to the libraries that velkard.mex's bind to.
refine=$(find "$tmp/lib" -name velkard_refine.mex)
[ -n "$refine" ] && [ "$(echo "$refine" | wc -l)" -eq 1 ] || {
    echo "FAIL: not one velkard_refine.mex: $refine"; exit 1; }
linkage() {
    nm -D --defined-only "$1" | awk '$2 ~ /^[A-Z]$/ {print "exports", $3}'
    nm -D --undefined-only "$1" | awk -v re="^$blas\$" '$2 ~ re {print "imports", $2}'
    nm "$1" | awk -v re="^$blas\$" '$2 == "t" && $3 ~ re {print "holds", $3}'
}
bound_to() {
    grep -h "binding file $1 " "$tmp"/ld/ld.* \
        | sed -nE "s/.* to ([^ ]*) .*symbol \`$blas'.*/\1/p" | sort -u
}
[ "$(linkage "$refine" | sort)" = "$(linkage "$mexfile" | sort)" ] || {
    echo "FAIL: velkard_refine.mex is linked otherwise than velkard.mex:"
    diff <(linkage "$mexfile" | sort) <(linkage "$refine" | sort); exit 1; }
grep -h "binding file $refine " "$tmp"/ld/ld.* > /dev/null || {
    echo "FAIL: the binding report has no entry for velkard_refine.mex"; exit 1; }
[ "$(bound_to "$refine")" = "$(bound_to "$mexfile")" ] || {
    echo "FAIL: velkard_refine.mex's BLAS calls bind to '$(bound_to "$refine")'," \
         "velkard.mex's to '$(bound_to "$mexfile")'"; exit 1; }
echo "velkard_refine.mex: linked as velkard.mex ($(linkage "$refine" | wc -l) symbols), BLAS bound to: $(bound_to "$refine" | tr '\n' ' ')"

echo "== pkg uninstall velkard"
run_octave "$lists pkg uninstall velkard; assert (isempty (pkg ('list', 'velkard')));"
left=$(find "$tmp/share" "$tmp/lib" -mindepth 1 2>/dev/null | head -n 5)
[ -z "$left" ] || { echo "FAIL: pkg uninstall left: $left"; exit 1; }
echo "velkard package ($mode BLAS): install, load, help, test and uninstall passed"
