#!/bin/sh
# Builds the pseudo-terminal and terminal-session tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the terminal-session tests (where the commands, the input feeder
# and the activity watcher meet) with ThreadSanitizer, each in a build folder of its own, and runs them.
#
#   scripts/sanitize-pty.sh [build folder]   (default: build-sanitize-pty in the repository;
#                                             ThreadSanitizer builds in the same name with -thread)
#
# The tests start real shells, so they need /bin/sh, bash, stty, dd and sleep, but no display.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-sanitize-pty"}
jobs=${JOBS:-2}

cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=Debug \
    -DBRINDLEWICK_SANITIZE=ON \
    -DBRINDLEWICK_BUILD_APP=OFF \
    -DBRINDLEWICK_BUILD_TESTS=ON
cmake --build "$build" --target test_pty test_terminal -j "$jobs"

# ThreadSanitizer cannot be combined with AddressSanitizer, hence the second folder.
cmake -S "$root" -B "$build-thread" \
    -DCMAKE_BUILD_TYPE=Debug \
    -DBRINDLEWICK_SANITIZE_THREAD=ON \
    -DBRINDLEWICK_BUILD_APP=OFF \
    -DBRINDLEWICK_BUILD_TESTS=ON
cmake --build "$build-thread" --target test_terminal -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
(cd "$build" && ctest -L '^(pty|terminal)$' --output-on-failure --no-tests=error -j "$jobs")
(cd "$build-thread" && ctest -L '^terminal$' --output-on-failure --no-tests=error -j "$jobs")
