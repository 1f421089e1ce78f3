#!/usr/bin/env bash
# Makes the MATLAB download velkard-matlab-<version>.zip from the MEX files
# that the test command's builds made and tested, checks it
# (tests/matlab/check_zip.sh) and prints its path. It goes into build/
# unless another folder is given.
#   usage: bash scripts/matlab-zip.sh [output folder]
# It needs the four builds of scripts/test.sh, each tested after its last
# build: build-test (.mexa64), build-i686 (.mexglx), build-mingw64 (.mexw64)
# and build-mingw (.mexw32). The zip holds one folder, velkard-matlab-<version>/,
# with the MEX files of gateway-manifest.txt (velkard and velkard_refine)
# for each of the four targets, their help texts, a README for MATLAB users
# and the license.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build}
version=$(sed -n 's/^project(velkard VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }
# The build folder of each MEX suffix, as scripts/test.sh lays them out.
builds="mexa64:build-test mexglx:build-i686 mexw64:build-mingw64 mexw32:build-mingw"
mapfile -t functions < <(cut -d' ' -f1 "$root/gateway-manifest.txt")

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
name=velkard-matlab-$version
dir=$stage/$name
mkdir "$dir"

tested=()
for entry in $builds; do
    suffix=${entry%%:*} build=$root/${entry#*:}
    tested+=("$build")
    for fn in "${functions[@]}"; do
        file=$build/mex/$fn.$suffix
        [ -f "$file" ] || { echo "no $file: build and test ${entry#*:} first" >&2; exit 1; }
        cp -p "$file" "$dir/"
    done
done
for fn in "${functions[@]}"; do
    cp "$root/gateway/$fn.m" "$dir/"
done
cp "$root/COPYING" "$dir/"
sed "s/@VERSION@/$version/g" "$root/packaging/matlab/README.txt.in" > "$dir/README.txt"

mkdir -p "$out"
zip=$(cd "$out" && pwd)/$name.zip
rm -f "$zip"
# One time stamp for every entry and the entries in the order of their names,
# so that the same files give the same zip.
(cd "$stage" && LC_ALL=C cmake -E tar cf "$zip" --format=zip \
     --mtime="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" \
     $(LC_ALL=C ls "$name" | sed "s|^|$name/|"))
bash "$root/tests/matlab/check_zip.sh" "$zip" "${tested[@]}" >&2
echo "$zip"
