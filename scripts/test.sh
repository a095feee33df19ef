#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: formatting, UI lint, C++ (CTest), UI (Vitest),
# the Debian package, end-to-end (the real app under Xvfb, driven through WebKitWebDriver). Starts its
# own Xvfb when there is no display.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
echo "=== set-up: $SECONDS s"
scripts/build.sh -DBRINDLEWICK_WERROR=ON || exit 1
echo "=== build: $SECONDS s since the start"

failed=()
# Runs one suite, bounded by a time limit (minutes): a suite that hangs fails with a clear message
# instead of holding the whole run. `timeout` kills the suite's whole process group.
step() {
  local name=$1 minutes=$2
  shift 2
  echo "=== $name"
  local started=$SECONDS
  timeout -k 20 "${minutes}m" "$@"
  local status=$?
  echo "=== $name: $((SECONDS - started)) s"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "TIMED OUT: $name did not finish within $minutes minutes" >&2
    failed+=("$name (timed out)")
  elif [ "$status" -ne 0 ]; then
    failed+=("$name")
  fi
}

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$fd_file")"
  rm -f "$fd_file"
fi

# A private session bus with an unlocked keyring: settings tests store API keys in a real Secret
# Service, and the app under test never meets a keyring prompt.
export BRINDLEWICK_REQUIRE_SECRET_SERVICE=1
step "formatting" 3 scripts/check-format.sh
step "UI lint and import boundaries" 5 bash -c 'cd ui && npm run --silent lint'
step "C++ tests" 15 scripts/with-keyring.sh ctest --test-dir build --output-on-failure -j2
step "C++ tests under sanitizers" 25 scripts/sanitize.sh
step "UI tests" 15 env BRINDLEWICK_BUILD_DIR="$PWD/build" bash -c 'cd ui && npx vitest run'
# The Debian package of this build, checked as a distribution would check it; the end-to-end tests
# then start the app unpacked from it.
step "Debian package" 5 bash -c 'scripts/package.sh && packaging/tests/package_check.sh build/package/brindlewick_*.deb'
export BRINDLEWICK_REQUIRE_PACKAGE=1
step "end-to-end tests" 30 scripts/with-keyring.sh bash -c 'cd e2e && npm test --silent'

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
