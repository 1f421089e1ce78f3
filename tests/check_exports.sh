#!/usr/bin/env bash
# Checks that a shared library exports exactly the routines the public
# header declares, by those names, and nothing else of ours.
# usage: check_exports.sh <library> <header>
set -euo pipefail
lib=$1 header=$2
want=$(grep -oE 'VELKARD_API [a-z]+ +[a-z0-9_]+\(' "$header" | sed -E 's/.* ([a-z0-9_]+)\($/\1/' | sort)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/ {print $3}' | grep -vE '^_(init|fini)$' | sort)
if [ "$want" != "$have" ]; then
    echo "exports differ from the header (< header, > library):"
    diff <(echo "$want") <(echo "$have") || true
    exit 1
fi
echo "$lib exports:" $have
