#!/usr/bin/env bash
# Checks what a MEX file exports and which shared libraries it imports, as
# the binary tools read them: objdump -p for a Windows DLL (export name
# table, "DLL Name" entries), nm -D and objdump -p for an ELF file (defined
# dynamic symbols, NEEDED entries).
#
# usage: check_linkage.sh OBJDUMP NM FILE EXPORTS NEEDED ALLOWED
#   EXPORTS  the exact exported names, space-separated
#   NEEDED   patterns (shell globs) each of which some import must match
#   ALLOWED  patterns that further imports may match; any other import fails
# Prints what the file exports and imports. Library names match without
# regard to case, as Windows compares DLL names.
set -euo pipefail
set -f   # the patterns are matched below, never expanded as file names
shopt -s nocasematch
objdump=$1 nm=$2 file=$3 exports=$4 needed=$5 allowed=$6

if [ "$(head -c 2 "$file")" = "MZ" ]; then
    dump=$("$objdump" -p "$file")
    have_exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
                   sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
else
    have_exports=$("$nm" -D --defined-only "$file" | awk '$2 ~ /^[A-Z]$/ {print $3}' |
                   sed 's/@.*//')
    imports=$("$objdump" -p "$file" | awk '$1 == "NEEDED" {print $2}')
fi
have_exports=$(sort -u <<<"$have_exports" | tr '\n' ' ' | sed 's/ $//')
want_exports=$(tr ' ' '\n' <<<"$exports" | sort -u | tr '\n' ' ' | sed 's/ $//')
echo "$(basename "$file") exports: $have_exports"
echo "$(basename "$file") imports:" $imports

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
exit $status
