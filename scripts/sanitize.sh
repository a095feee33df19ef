#!/bin/sh
# Builds the host's tests where memory, undefined behaviour and threads matter most, and runs them:
# - AddressSanitizer and UndefinedBehaviorSanitizer: the pseudo-terminal, terminal-session, command
#   table, worker pool, common (child processes among them), web request and tool tests;
# - ThreadSanitizer, which cannot be combined with AddressSanitizer, hence a second folder: the
#   terminal-session tests (where the commands, the input feeder and the activity watcher meet), the
#   worker pool and the child-process tests.
# One folder for each sanitizer, so the libraries they share are compiled once.
#
#   scripts/sanitize.sh [build folder]   (default: build-sanitize in the repository; ThreadSanitizer
#                                         builds in the same name with -thread)
#
# The tests start real shells, so they need /bin/sh, bash, stty, dd and sleep, but no display.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-sanitize"}
jobs=${JOBS:-2}

configure() {
    cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_BUILD_APP=OFF -DBRINDLEWICK_BUILD_TESTS=ON "$2" >/dev/null
}

configure "$build" -DBRINDLEWICK_SANITIZE=ON
cmake --build "$build" --target test_pty test_terminal test_core test_common test_net test_tools -j "$jobs"
configure "$build-thread" -DBRINDLEWICK_SANITIZE_THREAD=ON
cmake --build "$build-thread" --target test_terminal test_core test_common -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
(cd "$build" && ctest -L '^(pty|terminal)$' --output-on-failure --no-tests=error -j "$jobs")
(cd "$build" && ctest -L '^(core|common|net|tools)$' --output-on-failure --no-tests=error)
(cd "$build-thread" && ctest -L '^terminal$' --output-on-failure --no-tests=error -j "$jobs")
(cd "$build-thread" && ctest -R '^(WorkerPool|ChildProcessTest)\.' --output-on-failure --no-tests=error)
