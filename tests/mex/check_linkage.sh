#!/usr/bin/env bash
# Checks what a MEX file exports, which shared libraries it imports and which
# names it imports from the MEX interface's libraries, as the binary tools
# read them: objdump -p for a Windows DLL (export name table, "DLL Name"
# entries and the names listed under each), nm -D and objdump -p for an ELF
# file (defined dynamic symbols, NEEDED entries, undefined dynamic symbols).
#
# usage: check_linkage.sh OBJDUMP NM FILE EXPORTS NEEDED ALLOWED NAMES OPTIONAL
#   EXPORTS   the exact exported names, space-separated
#   NEEDED    patterns (shell globs) each of which some import must match
#   ALLOWED   patterns that further imports may match; any other import fails
#   NAMES     names the file must import from the MEX interface's libraries
#   OPTIONAL  names (or patterns) it may import from them besides; any other
#             name fails
# The MEX interface's names are, in a DLL, those imported from libmx.dll and
# libmex.dll; in an ELF file, the undefined symbols without a version, since
# every name of the C runtime carries one (memcpy@GLIBC_2.14) and libmx,
# libmex and libmwblas version none. Prints what the file exports and imports.
# Library names match without regard to case, as Windows compares DLL names.
set -euo pipefail
set -f   # the patterns are matched below, never expanded as file names
shopt -s nocasematch
objdump=$1 nm=$2 file=$3 exports=$4 needed=$5 allowed=$6 names=$7 optional=$8

if [ "$(head -c 2 "$file")" = "MZ" ]; then
    dump=$("$objdump" -p "$file")
    have_exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
                   sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
    # Each "DLL Name:" line is followed by a header line and one line per
    # imported name: address, hint, name.
    have_names=$(awk '/^[[:space:]]*DLL Name:/ {dll = tolower($3); next}
                      /^[[:space:]]*$/ {dll = ""}
                      (dll == "libmx.dll" || dll == "libmex.dll") &&
                          $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ && NF >= 3 {print $3}' \
                 <<<"$dump")
else
    have_exports=$("$nm" -D --defined-only "$file" | awk '$2 ~ /^[A-Z]$/ {print $3}' |
                   sed 's/@.*//')
    imports=$("$objdump" -p "$file" | awk '$1 == "NEEDED" {print $2}')
    have_names=$("$nm" -D --undefined-only "$file" | awk '$1 == "U" && $2 !~ /@/ {print $2}')
fi
have_exports=$(sort -u <<<"$have_exports" | tr '\n' ' ' | sed 's/ $//')
want_exports=$(tr ' ' '\n' <<<"$exports" | sort -u | tr '\n' ' ' | sed 's/ $//')
have_names=$(sort -u <<<"$have_names" | tr '\n' ' ' | sed 's/ $//')
echo "$(basename "$file") exports: $have_exports"
echo "$(basename "$file") imports:" $imports
echo "$(basename "$file") imports from the MEX libraries: $have_names"

status=0
if [ "$have_exports" != "$want_exports" ]; then
    echo "FAIL: exports should be exactly: $want_exports"
    status=1
fi
for pattern in $needed; do
    found=0
    for lib in $imports; do
        # shellcheck disable=SC2053
        [[ $lib == $pattern ]] && found=1
    done
    if [ $found -eq 0 ]; then
        echo "FAIL: no import matches $pattern"
        status=1
    fi
done
for lib in $imports; do
    ok=0
    for pattern in $needed $allowed; do
        # shellcheck disable=SC2053
        [[ $lib == $pattern ]] && ok=1
    done
    if [ $ok -eq 0 ]; then
        echo "FAIL: unexpected import $lib"
        status=1
    fi
done
shopt -u nocasematch
for name in $names; do
    if ! grep -qx -- "$name" <<<"$(tr ' ' '\n' <<<"$have_names")"; then
        echo "FAIL: $name is not imported"
        status=1
    fi
done
for name in $have_names; do
    ok=0
    for known in $names $optional; do
        # shellcheck disable=SC2053
        [[ $name == $known ]] && ok=1
    done
    if [ $ok -eq 0 ]; then
        echo "FAIL: unexpected import of the name $name"
        status=1
    fi
done
exit $status
