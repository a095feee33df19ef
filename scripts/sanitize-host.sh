#!/bin/sh
# Builds the tests of the command table, the worker pool, child processes and external tools with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the tests where threads meet (the worker pool,
# child processes) with ThreadSanitizer, each in a build folder of its own, and runs them.
#
#   scripts/sanitize-host.sh [parent folder of the build folders]   (default: the repository)
#
# No display needed; the tests start /bin/sh, sleep and echo.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
parent=${1:-"$root"}
jobs=${JOBS:-2}

configure() {
    cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_BUILD_APP=OFF -DBRINDLEWICK_BUILD_TESTS=ON "$2" >/dev/null
}

asan="$parent/build-sanitize-host"
configure "$asan" -DBRINDLEWICK_SANITIZE=ON
cmake --build "$asan" --target test_core test_common test_tools -j "$jobs"
(
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    cd "$asan"
    ctest -L '^(core|common|tools)$' --output-on-failure --no-tests=error
)

tsan="$parent/build-sanitize-host-thread"
configure "$tsan" -DBRINDLEWICK_SANITIZE_THREAD=ON
cmake --build "$tsan" --target test_core test_common -j "$jobs"
(
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
    cd "$tsan"
    ctest -R '^(WorkerPool|ChildProcessTest)\.' --output-on-failure --no-tests=error
)
