#!/usr/bin/env bash
# Makes the GNU Octave package velkard-<version>.tar.gz from this source tree
# and prints its path. It goes into build/ unless another folder is given.
#   usage: bash scripts/package.sh [output folder]
# Install it in Octave with: pkg install velkard-<version>.tar.gz
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build}
version=$(sed -n 's/^project(velkard VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }

# One time stamp for the DESCRIPTION date and every file of the archive, so
# that the same tree gives the same tarball.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
date=$(date -u -d "@$epoch" +%F)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg=$stage/velkard-$version
mkdir -p "$pkg/inst" "$pkg/src/include"

sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date/" \
    "$root/packaging/octave/DESCRIPTION.in" > "$pkg/DESCRIPTION"
cp "$root/COPYING" "$pkg/"
# The package's function index: its heading, then the MEX files.
{ cat "$root/packaging/octave/INDEX"; cut -d' ' -f1 "$root/gateway-manifest.txt" | sed 's/^/ /'; } \
    > "$pkg/INDEX"
# The MEX files of gateway-manifest.txt: the help text of each, and the
# gateway sources that the lines name, with the gateway's headers.
cp "$root/gateway-manifest.txt" "$root/core-flags.txt" "$pkg/src/"
while read -r fn sources; do
    cp "$root/gateway/$fn.m" "$pkg/inst/"
    for src in $sources; do
        cp "$root/gateway/$src" "$pkg/src/"
    done
done < "$root/gateway-manifest.txt"
cp "$root/gateway"/*.h "$root/gateway/mex.map" \
   "$root/packaging/octave/Makefile" "$root/packaging/octave/blas_width.cpp" "$pkg/src/"
cp "$root/include/velkard.h" "$pkg/src/include/"
# Every source and header of the core as the tree has them now, from the
# folders that core-folders.txt lists; the Makefile reads that list too.
cp "$root/core-folders.txt" "$pkg/src/"
while read -r dir; do
    mkdir -p "$pkg/src/$dir"
    find "$root/$dir" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) \
         -exec cp {} "$pkg/src/$dir/" \;
done < "$root/core-folders.txt"

mkdir -p "$out"
tarball=$(cd "$out" && pwd)/velkard-$version.tar.gz
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$epoch" -cf - "velkard-$version" | gzip -n > "$tarball"
echo "$tarball"
