#!/usr/bin/env bash
# usage: wine-run.sh PREFIX PROGRAM [ARG...]
#
# Runs a Windows console program under Wine, in the Wine prefix PREFIX, which
# is made on first use. It needs no display, shows no dialog and prints none
# of Wine's own messages. The program's standard output has its CR LF line
# ends turned into LF, so that CMake and CTest read it as they read a native
# program's output; the exit status is the program's.
set -uo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, no menu entries written into $HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export DISPLAY=
unset WAYLAND_DISPLAY
export HOME=${HOME:-$prefix}

ready=$prefix/.velkard-ready
if [ ! -f "$ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    # Tests run in parallel: one of them makes the prefix, the others wait.
    (
        flock 9
        if [ ! -f "$ready" ]; then
            wineboot -i >"$prefix.log" 2>&1 && wineserver -w && touch "$ready"
        fi
    ) 9>"$prefix.lock"
    if [ ! -f "$ready" ]; then
        echo "wine-run.sh: cannot make the Wine prefix $prefix (see $prefix.log)" >&2
        exit 1
    fi
fi
wine "$@" | tr -d '\r'
