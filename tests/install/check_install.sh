#!/usr/bin/env bash
# Installs a built velkard with cmake --install into a temporary prefix and
# uses it from outside the project, as C and C++ users would: checks what is
# installed (the header, libvelkard.so with its version and soname, the CMake
# package and the pkg-config file, and nothing of the static core, the MEX
# files or the tests), builds the C program c/ with pkg-config and the CMake
# project cmake/ with find_package(velkard), which has a translation unit with
# the header's Index and one with its own (VELKARD_NO_INDEX), runs both,
# and shows that both load the installed library, that the package and the
# pkg-config file state the width of velkard_index the library was built
# with (velkard_INDEX_BITS, index_bits) and that find_package refuses a
# version of another major number.
#   usage: check_install.sh <build folder> <version> <library file name> <C compiler>
#                           <bits of velkard_index in the build>
set -euo pipefail
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
build=$1 version=$2 libfile=$3 cc=$4 built_bits=$5
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" \
    || { cat "$tmp/install.log"; fail "cmake --install"; }

pc=$(find "$prefix" -name velkard.pc)
[ -n "$pc" ] || fail "no velkard.pc installed"
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(cd "$(pkg-config --variable=libdir velkard)" && pwd)
includedir=$(cd "$(pkg-config --variable=includedir velkard)" && pwd)
[ "$(pkg-config --modversion velkard)" = "$version" ] \
    || fail "velkard.pc has version $(pkg-config --modversion velkard), not $version"
cmp -s "$includedir/velkard.h" "$here/../../include/velkard.h" \
    || fail "the installed velkard.h differs from include/velkard.h"

major=${version%%.*}
[ "$libfile" = "libvelkard.so.$version" ] || fail "the library is $libfile"
[ -f "$libdir/libvelkard.so.$version" ] || fail "no $libdir/libvelkard.so.$version"
[ "$(readlink "$libdir/libvelkard.so.$major")" = "libvelkard.so.$version" ] \
    || fail "libvelkard.so.$major does not point to libvelkard.so.$version"
[ "$(readlink "$libdir/libvelkard.so")" = "libvelkard.so.$major" ] \
    || fail "libvelkard.so does not point to libvelkard.so.$major"
soname=$(readelf -d "$libdir/libvelkard.so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
[ "$soname" = "libvelkard.so.$major" ] || fail "the soname is '$soname'"
for f in velkardConfig.cmake velkardConfigVersion.cmake velkardTargets.cmake; do
    [ -f "$libdir/cmake/velkard/$f" ] || fail "no $libdir/cmake/velkard/$f"
done
extra=$(find "$prefix" -type f \( -name '*.a' -o -name '*.mex*' -o -name 'test*' \
        -o -name '*mexhost*' -o -name 'velkard_example' \))
[ -z "$extra" ] || fail "installed what users do not get: $extra"
echo "installed: $(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort | tr '\n' ' ')"

# The C program, with the flags pkg-config gives.
"$cc" -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags velkard) \
   "$here/c/use_velkard.c" -o "$tmp/use_velkard_c" \
   $(pkg-config --libs velkard) -lm -Wl,-rpath,"$libdir"
"$tmp/use_velkard_c"
# ldd's whole output first: grep -q stops reading at the match, and ldd's
# broken pipe would then fail the pipeline.
loads=$(ldd "$tmp/use_velkard_c")
grep -q "libvelkard.so.$major => $libdir/libvelkard.so.$major" <<<"$loads" \
    || fail "the C program does not load the installed library"

# The CMake project, with find_package(velkard).
cmake -S "$here/cmake" -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
      -DVELKARD_WANT="$major" > "$tmp/cmake.log" \
    || { cat "$tmp/cmake.log"; fail "configuring the CMake project"; }
grep -q "velkard $version from $libdir/cmake/velkard" "$tmp/cmake.log" \
    || { cat "$tmp/cmake.log"; fail "find_package did not find the installed velkard"; }
# The width of velkard_index that the library was built with, as the package
# states it.
grep -q "velkard_INDEX_BITS $built_bits, as the header's velkard_index" "$tmp/cmake.log" \
    || { cat "$tmp/cmake.log"; fail "velkard_INDEX_BITS is not $built_bits"; }
[ "$(pkg-config --variable=index_bits velkard)" = "$built_bits" ] \
    || fail "velkard.pc has index_bits '$(pkg-config --variable=index_bits velkard)', not $built_bits"
cmake --build "$tmp/cmake-build" > "$tmp/build.log" \
    || { cat "$tmp/build.log"; fail "building the CMake project"; }
"$tmp/cmake-build/use_velkard"
loads=$(ldd "$tmp/cmake-build/use_velkard")
grep -q "libvelkard.so.$major => $libdir/libvelkard.so.$major" <<<"$loads" \
    || fail "the CMake project does not load the installed library"

if cmake -S "$here/cmake" -B "$tmp/cmake-other" -DCMAKE_PREFIX_PATH="$prefix" \
         -DVELKARD_WANT=$((major + 1)) > "$tmp/other.log" 2>&1; then
    fail "find_package(velkard $((major + 1))) accepted version $version"
fi
echo "install and use: C with pkg-config and C++ with find_package(velkard) passed"
