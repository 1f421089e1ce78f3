#!/usr/bin/env bash
# Checks the mex command that matlab/build_velkard.m runs, without MATLAB:
# Octave runs its command-building part (velkard_mex_args) for Linux, macOS
# and Windows, and check_mex_args.m compares the sources it names with the
# .cpp files of the tree, listed here, and checks the flags and the BLAS.
# build_velkard runs with stand-ins for mex and MATLAB's compiler query.
# Then every source is compiled here with the -D and -I flags of the Linux
# and of the Windows command: the objects must call the BLAS by the names
# MATLAB's BLAS exports there (ddot_ on Linux, ddot on Windows).
#   usage: check_mex_args.sh <source tree>
set -euo pipefail
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
root=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

expected=$(cd "$root" && { echo gateway/velkard.cpp;
    find kernels symmetric general -maxdepth 1 -name '*.cpp'; } | sort \
    | sed "s/.*/'&'/" | paste -sd, -)
octave-cli --norc --no-history --eval "root = '$root'; out = '$tmp';
  expected = {$expected}; source ('$here/check_mex_args.m');"

# build_velkard itself, with stand-ins for MATLAB's compiler query and mex:
# it must hand mex exactly the arguments of velkard_mex_args and put the
# help file beside the MEX file.
mkdir -p "$tmp/stub/+mex"
cat > "$tmp/stub/+mex/getCompilerConfigurations.m" <<'STUB'
function cc = getCompilerConfigurations (language, which)
  cc = struct ('ShortName', 'g++');
end
STUB
cat > "$tmp/stub/mex.m" <<'STUB'
function mex (varargin)
  global mex_args
  mex_args = varargin;
end
STUB
octave-cli --norc --no-history --eval "warning ('off', 'Octave:shadowed-function');
  addpath ('$root/matlab'); addpath ('$tmp/stub');
  global mex_args; out = '$tmp/matlab-out';
  build_velkard (out);
  want = velkard_mex_args (computer ('arch'), 'g++', '$root', out);
  assert (isequal (mex_args, want), 'build_velkard passed other arguments to mex');
  assert (exist (fullfile (out, 'velkard.m'), 'file') == 2, 'no velkard.m beside the MEX file');
  printf ('build_velkard: hands mex the %d arguments and copies the help\\n', numel (want));" \
    > "$tmp/build_velkard.log" 2>&1 || { cat "$tmp/build_velkard.log"; echo "FAIL: build_velkard"; exit 1; }
grep -v '^Built \|^Use it with' "$tmp/build_velkard.log"

blas='dasum|daxpy|ddot|dscal|idamax'
octave_inc=$(mkoctfile -p INCFLAGS)
for name in linux win-mingw; do
    mkdir "$tmp/$name"
    mapfile -t flags < "$tmp/$name.flags"
    # mex.h for the gateway comes from Octave here; the core needs none.
    i=0 pids=() failed=0
    while read -r src; do
        i=$((i + 1))
        g++ -std=c++17 -ffp-contract=off "${flags[@]}" $octave_inc -c "$src" \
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
