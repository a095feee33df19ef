#!/bin/sh
# Builds the pseudo-terminal and terminal-session tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own and runs them.
#
#   scripts/sanitize-pty.sh [build folder]   (default: build-sanitize-pty in the repository)
#
# The tests start real shells, so they need /bin/sh, stty, dd and sleep, but no display.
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

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest -L '^(pty|terminal)$' --output-on-failure --no-tests=error
