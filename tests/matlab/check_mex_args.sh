#!/usr/bin/env bash
# Checks the mex commands that matlab/build_velkard.m runs, without MATLAB:
# Octave runs their command-building part (velkard_mex_args) for each MEX
# file of gateway-manifest.txt on Linux, macOS and Windows, and
# check_mex_args.m compares the sources each names with the .cpp files of
# the tree, listed here, and checks the flags and the BLAS. build_velkard
# runs with stand-ins for mex and MATLAB's compiler query.
# Then every source is compiled here with the compiler, -D and -I flags of
# the Linux and of the Windows command: the objects must call the BLAS by
# the names MATLAB's BLAS exports there (ddot_ on Linux, ddot on Windows).
#   usage: check_mex_args.sh <source tree>
set -euo pipefail
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
root=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# What the tree has: every .cpp of the folders of core-folders.txt, which
# every MEX file compiles, and the gateway's .cpp files, which the MEX files
# of gateway-manifest.txt share out among them.
quote() { sort | sed "s/.*/'&'/" | paste -sd, -; }
mapfile -t core < "$root/core-folders.txt"
core=$(cd "$root" && find "${core[@]}" -maxdepth 1 -name '*.cpp' | quote)
gateway=$(cd "$root" && find gateway -maxdepth 1 -name '*.cpp' | quote)
names=$(cut -d' ' -f1 "$root/gateway-manifest.txt" | quote)
octave-cli --norc --no-history --eval "root = '$root'; out = '$tmp';
  core = {$core}; gateway = {$gateway}; source ('$here/check_mex_args.m');"

# build_velkard itself, with stand-ins for MATLAB's compiler query and mex:
# it must call mex once per MEX file with exactly the arguments of
# velkard_mex_args and put each help file beside its MEX file.
mkdir -p "$tmp/stub/+mex"
cat > "$tmp/stub/+mex/getCompilerConfigurations.m" <<'STUB'
function cc = getCompilerConfigurations (language, which)
  cc = struct ('ShortName', 'g++');
end
STUB
cat > "$tmp/stub/mex.m" <<'STUB'
function mex (varargin)
  global mex_args
  mex_args{end+1} = varargin;
end
STUB
octave-cli --norc --no-history --eval "warning ('off', 'Octave:shadowed-function');
  addpath ('$root/matlab'); addpath ('$tmp/stub');
  global mex_args; mex_args = {}; out = '$tmp/matlab-out';
  build_velkard (out);
  names = {$names};
  assert (numel (mex_args) == numel (names), 'build_velkard called mex %d times', numel (mex_args));
  for i = 1:numel (names)
    want = velkard_mex_args (names{i}, computer ('arch'), 'g++', '$root', out);
    assert (isequal (mex_args{i}, want), 'build_velkard passed other arguments to mex for %s', names{i});
    assert (exist (fullfile (out, [names{i} '.m']), 'file') == 2, 'no %s.m beside the MEX file', names{i});
    printf ('build_velkard: hands mex the %d arguments of %s and copies its help\\n', numel (want), names{i});
  end" \
    > "$tmp/build_velkard.log" 2>&1 || { cat "$tmp/build_velkard.log"; echo "FAIL: build_velkard"; exit 1; }
grep -v '^Built \|^Use them with' "$tmp/build_velkard.log"

blas='dasum|daxpy|ddot|dscal|idamax'
octave_inc=$(mkoctfile -p INCFLAGS)
for name in linux win-mingw; do
    mkdir "$tmp/$name"
    mapfile -t flags < "$tmp/$name.flags"
    # mex.h for the gateway comes from Octave here; the core needs none.
    i=0 pids=() failed=0
    while read -r src; do
        i=$((i + 1))
        g++ "${flags[@]}" $octave_inc -c "$src" \
            -o "$tmp/$name/$i.o" 2>> "$tmp/$name.log" &
        pids+=($!)
    done < "$tmp/$name.sources"
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    [ "$failed" = 0 ] || { cat "$tmp/$name.log"; echo "FAIL: compiling with the $name flags"; exit 1; }
    calls=$(nm -u "$tmp/$name"/*.o | awk '{print $2}' | grep -E "^($blas)_?\$" | sort -u | tr '\n' ' ')
    case $name in
        linux) want="dasum_ daxpy_ ddot_ dscal_ idamax_ " ;;
        *) want="dasum daxpy ddot dscal idamax " ;;
    esac
    [ "$calls" = "$want" ] || { echo "FAIL: $name objects call: $calls, not $want"; exit 1; }
    echo "$name flags: the core calls $calls"
done
echo "MATLAB mex command: sources, flags and BLAS names as expected"
