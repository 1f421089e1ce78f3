#!/usr/bin/env bash
# Checks every file of the MATLAB download (scripts/matlab-zip.sh):
#   - the zip holds velkard-matlab-<version>/ and in it exactly the MEX
#     files of gateway-manifest.txt (velkard and velkard_refine) for
#     .mexa64, .mexglx, .mexw64 and .mexw32, their help
#     texts, README.txt and COPYING, the last four as the source tree has
#     them;
#   - each MEX file is byte for byte the file of that name in the mex/
#     folder of one of the tested build folders, and that folder's last
#     CTest run came after the file was built, ran the file's linkage test
#     and had no failure;
#   - each MEX file is of its platform (ELF x86-64, ELF i386, PE x86-64, PE
#     i386), exports mexFunction (and mexVersion in a .mexa64), imports
#     MATLAB's libraries and the C runtime and nothing else, imports from
#     MATLAB's libraries only MEX API names (mx*, mex*, with the sized
#     functions under the _730 names in 64-bit files and _700 in 32-bit
#     ones) and, on Linux, libmwblas's level-1 routines; a Linux file has no
#     run path, and each of its versioned imports comes from the C runtime.
# usage: check_zip.sh ZIP BUILD_FOLDER...
# Prints what it found for each file; exits 1 if any check fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linkage=$root/tests/mex/check_linkage.sh
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
builds=("$@")
version=$(sed -n 's/^project(velkard VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=velkard-matlab-$version
mapfile -t functions < <(cut -d' ' -f1 "$root/gateway-manifest.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && cmake -E tar xf "$zip"); then
    echo "FAIL: cannot unpack $zip"
    exit 1
fi

status=0
fail() {
    echo "FAIL: $*"
    status=1
}

suffixes="mexa64 mexglx mexw64 mexw32"
want=$(for fn in "${functions[@]}"; do
           for s in $suffixes; do echo "$name/$fn.$s"; done
           echo "$name/$fn.m"
       done
       echo "$name/README.txt"; echo "$name/COPYING")
have=$(cd "$work" && find . -mindepth 1 ! -type d | sed 's|^\./||')
missing=$(comm -23 <(LC_ALL=C sort <<<"$want") <(LC_ALL=C sort <<<"$have"))
extra=$(comm -13 <(LC_ALL=C sort <<<"$want") <(LC_ALL=C sort <<<"$have"))
[ -z "$missing" ] || fail "missing from the zip:" $missing
[ -z "$extra" ] || fail "not expected in the zip:" $extra

dir=$work/$name
same() {  # same FILE_IN_ZIP REFERENCE
    if [ -f "$dir/$1" ] && ! cmp -s "$dir/$1" "$2"; then
        fail "$1 differs from $2"
    fi
}
for fn in "${functions[@]}"; do
    same "$fn.m" "$root/gateway/$fn.m"
done
same COPYING "$root/COPYING"
sed "s/@VERSION@/$version/g" "$root/packaging/matlab/README.txt.in" > "$work/README.txt"
same README.txt "$work/README.txt"

# The tested file of this name: one build folder's mex/FILE, built before that
# folder's last CTest run, which ran its linkage test and failed nothing.
check_tested() {
    local file=$1 found="" b log
    for b in "${builds[@]}"; do
        [ -f "$b/mex/$file" ] && found="$found $b/mex/$file"
    done
    set -- $found
    if [ $# -ne 1 ]; then
        fail "$file: not exactly one tested file of that name in ${builds[*]} (found:$found)"
        return
    fi
    local tested=$1
    log=$(dirname "$(dirname "$tested")")/Testing/Temporary/LastTest.log
    if ! cmp -s "$dir/$file" "$tested"; then
        fail "$file is not byte for byte $tested"
    elif [ ! -f "$log" ] || [ ! "$log" -nt "$tested" ]; then
        fail "$file: $tested was built after its folder's last CTest run (or none ran)"
    elif ! grep -q '^End testing:' "$log" || grep -q '^Test Failed\.' "$log" ||
         ! grep -q "^Command: .*\"$tested\"" "$log"; then
        fail "$file: the last CTest run of its folder ($log) did not finish, failed a test or did not check $tested"
    else
        echo "$file: sha256 $(sha256sum < "$tested" | cut -d' ' -f1), as tested in $tested"
    fi
}

for s in $suffixes; do
    case $s in
    mexa64) format=elf64-x86-64 width=730 exports="mexFunction mexVersion" ;;
    mexglx) format=elf32-i386   width=700 exports=mexFunction ;;
    mexw64) format=pei-x86-64   width=730 exports=mexFunction ;;
    mexw32) format=pei-i386     width=700 exports=mexFunction ;;
    esac
    case $s in
    mexa64|mexglx)
        needed="libmx.so libmex.so libmwblas.so"
        runtime="libc.so.6 libm.so.6 libgcc_s.so.1" ;;
    *)
        needed="libmx.dll libmex.dll"
        runtime="msvcrt.dll KERNEL32.dll" ;;
    esac
    optional="mx*[!0-9] mex*[!0-9] *_$width dasum_ daxpy_ ddot_ dscal_ idamax_"
    for fn in "${functions[@]}"; do
        file=$fn.$s
        path=$dir/$file
        [ -f "$path" ] || continue
        check_tested "$file"
        have_format=$(objdump -f "$path" | sed -n 's/.*file format //p')
        [ "$have_format" = "$format" ] || fail "$file is $have_format, not $format"
        if ! out=$("$linkage" objdump nm "$path" "$exports" "$needed" "$runtime" \
                   "mxCreateDoubleMatrix_$width" "$optional"); then
            fail "$file: linkage:"$'\n'"$out"
        fi
        case $s in
        mexa64|mexglx)
            paths=$(readelf -d "$path" | grep -E '\((RPATH|RUNPATH)\)' || true)
            [ -z "$paths" ] || fail "$file has a run path: $paths"
            for lib in $(readelf -V "$path" | sed -n 's/.*File: \([^ ]*\).*/\1/p'); do
                grep -qw -- "$lib" <<<"$runtime" ||
                    fail "$file imports versioned names from $lib"
            done ;;
        esac
        echo "$file: $format," $(grep -E 'imports:' <<<"${out:-}" | sed 's/^[^:]*: //')
    done
done

if [ $status -eq 0 ]; then
    echo "$zip: every file checked"
fi
exit $status
