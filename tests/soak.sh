#!/bin/bash
# Runs a built test suite again and again on two processor cores that two
# busy loops keep loaded, as on a busy CI machine, to flush out tests that
# pass only when the machine is idle. Stops at the first round that fails.
#
#   tests/soak.sh BUILD_DIR [ROUNDS] [CTEST_ARGS...]
#
# BUILD_DIR is a configured and built tree (plain, -DVELA_SANITIZE=ON or
# -DVELA_TSAN=ON); ROUNDS defaults to 20. Further arguments go to ctest,
# e.g. "-L threads" for a ThreadSanitizer build or "-R RemoteSession" for
# one family. VELA_SOAK_CORES picks the cores (default 0,1).
# Not run by CI: a soak takes far longer than a CI run may.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -f "$1/CTestTestfile.cmake" ]; then
    echo "usage: $0 BUILD_DIR [ROUNDS] [CTEST_ARGS...] (BUILD_DIR: a built tree)" >&2
    exit 2
fi
build=$1
rounds=${2:-20}
shift $(($# >= 2 ? 2 : 1))
case $rounds in
    '' | *[!0-9]*)
        echo "$0: ROUNDS must be a number" >&2
        exit 2
        ;;
esac
cores=${VELA_SOAK_CORES:-0,1}

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

loops=()
stop_loops() {
    local pid
    for pid in "${loops[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${loops[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_loops EXIT
for _ in 1 2; do
    taskset -c "$cores" sh -c 'while :; do :; done' &
    loops+=($!)
done

echo "soak: $build, $rounds rounds on cores $cores with two busy loops"
# ctest stops repeating a test at its first failure and reports it.
taskset -c "$cores" ctest --test-dir "$build" -j2 --output-on-failure \
    --repeat "until-fail:$rounds" "$@"
