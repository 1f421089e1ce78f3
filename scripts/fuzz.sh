#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan, build-fuzz/)
# and runs them on the checked-in seed corpora of tests/fuzz/corpus.
#
#   bash scripts/fuzz.sh                short runs, for the test command:
#                                       a bounded number of executions per
#                                       target, about a minute each at most
#   bash scripts/fuzz.sh --long [N]     long runs: N executions per solver
#                                       target (default 10000000) and N/10
#                                       for the gateway, on all cores, in
#                                       rounds of VELKARD_FUZZ_ROUND seconds
#                                       (default 600)
#
# VELKARD_FUZZ_ACCURACY=report makes accuracy violations print instead of
# abort (the short runs' default); every other invariant always aborts.
#
# Each target checks its invariants on every input and aborts on the first
# violation; the failing input is kept as build-fuzz/artifacts/<target>-crash-*
# and can be replayed with build-fuzz/tests/fuzz/fuzz_<target> <file>.
# New inputs found go to build-fuzz/corpus/<target>, never into the
# checked-in seeds. Prints the executions run per target.
set -euo pipefail
# One BLAS and one OpenMP thread per fuzzing process (the LAPACK oracle is
# threaded otherwise); the short runs go side by side.
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
cd "$(dirname "$0")/.."
. scripts/deps.sh
velkard_install_deps

mode=short
runs=10000000
if [ "${1:-}" = "--long" ]; then
    mode=long
    runs=${2:-10000000}
fi

build=build-fuzz
targets="dsytep dgetep gateway"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELKARD_FUZZ=ON \
    -DBUILD_TESTING=OFF -DVELKARD_OCTAVE=OFF -DVELKARD_BLAS=reference >/dev/null
cmake --build "$build" -j"$(velkard_jobs)" --target $(printf 'fuzz_%s ' $targets)

mkdir -p "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# run <target> <executions> <workers> <log>: the target on its seeds and its
# working corpus; with more than one worker, in libFuzzer's fork mode.
run() {
    local t=$1 n=$2 workers=$3 log=$4
    local work="$build/corpus/$t"
    mkdir -p "$work"
    local args=(-artifact_prefix="$build/artifacts/$t-" -print_final_stats=1
                -max_len=4096 -timeout=60 -rss_limit_mb=4096)
    if [ "$workers" -gt 1 ]; then
        # Fork mode counts executions only in its progress lines; it is bounded
        # by time, and the count is read off the log.
        args+=(-fork="$workers" -ignore_crashes=0 -max_total_time="$n")
    else
        args+=(-runs="$n" -seed=1 -max_total_time=90)
    fi
    "$build/tests/fuzz/fuzz_$t" "${args[@]}" "$work" "tests/fuzz/corpus/$t" >"$log" 2>&1
}

# Executions of a finished run, from its log.
executions() {
    local log=$1
    local n
    n=$(sed -n 's/^stat::number_executed_units: *//p; s/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ -z "$n" ]; then
        n=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -1)
    fi
    echo "${n:-0}"
}

status=0
if [ "$mode" = short ]; then
    # The test command stops on every invariant but accuracy, which has an
    # open finding in the block look-ahead (docs/fuzzing.md): accuracy
    # violations are printed there, and fail the long runs.
    export VELKARD_FUZZ_ACCURACY=${VELKARD_FUZZ_ACCURACY:-report}
    # Bounded by executions and by time; the targets run side by side.
    declare -A limit=([dsytep]=60000 [dgetep]=40000 [gateway]=30000)
    pids=()
    for t in $targets; do
        run "$t" "${limit[$t]}" 1 "$build/fuzz-$t.log" &
        pids+=($!)
    done
    i=0
    for t in $targets; do
        if wait "${pids[$i]}"; then
            echo "fuzz_$t: $(executions "$build/fuzz-$t.log") executions, no failure"
            grep -A1 'accuracy (reported' "$build/fuzz-$t.log" | head -6 || true
        else
            echo "fuzz_$t: FAILED after $(executions "$build/fuzz-$t.log") executions:"
            grep -v '^    #' "$build/fuzz-$t.log" | grep -A12 -m1 'velkard fuzz\|ERROR\|runtime error' || tail -30 "$build/fuzz-$t.log"
            status=1
        fi
        i=$((i + 1))
    done
else
    # Long runs: one target after the other on every core. Fork mode is
    # bounded by time, so the run goes on in rounds of 10 minutes until the
    # target has run the executions asked for.
    workers=$(velkard_jobs)
    for t in $targets; do
        want=$runs
        [ "$t" = gateway ] && want=$((runs / 10))
        total=0
        round=0
        while [ "$total" -lt "$want" ]; do
            log="$build/fuzz-$t-long-$round.log"
            if ! run "$t" "${VELKARD_FUZZ_ROUND:-600}" "$workers" "$log"; then
                echo "fuzz_$t: FAILED in round $round; see $log"
                grep -v '^    #' "$log" | grep -A12 -m1 'velkard fuzz\|ERROR\|runtime error' || true
                status=1
                break
            fi
            total=$((total + $(executions "$log")))
            round=$((round + 1))
            echo "fuzz_$t: $total executions so far"
        done
        echo "fuzz_$t: $total executions in $round rounds"
    done
fi
exit $status
