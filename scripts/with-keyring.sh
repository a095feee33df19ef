#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with its own unlocked GNOME keyring, so that tests
# talk to a real Secret Service without ever touching the user's session or keyrings.
#
#   scripts/with-keyring.sh ctest --test-dir build --output-on-failure
#
# The command sees BRINDLEWICK_PRIVATE_KEYRING=1; tests that write to the keyring run only then.
# Needs dbus-run-session and dbus-send (Debian: dbus, dbus-bin) and gnome-keyring.
set -euo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

if [[ -z "${BRINDLEWICK_KEYRING_INNER:-}" ]]; then
    # Start over inside a fresh session bus; dbus-run-session ends the bus when the script ends.
    exec env BRINDLEWICK_KEYRING_INNER=1 dbus-run-session -- "$0" "$@"
fi
unset BRINDLEWICK_KEYRING_INNER

keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/bw-keyring.XXXXXX")
daemon_pid=""
cleanup() {
    if [[ -n "$daemon_pid" ]]; then
        kill "$daemon_pid" 2>/dev/null || true
        wait "$daemon_pid" 2>/dev/null || true
    fi
    rm -rf "$keyring_home"
}
trap cleanup EXIT
mkdir -p "$keyring_home/data" "$keyring_home/runtime"
chmod 700 "$keyring_home/runtime"

# The daemon keeps its keyring files in the temporary folder. Its password comes on stdin and must
# not be empty: with an empty one it would try to ask the user through a prompt window.
printf 'brindlewick-test-keyring' |
    HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/runtime" \
        gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
daemon_pid=$!

has_secret_service() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 1 200); do
    has_secret_service && break
    if ! kill -0 "$daemon_pid" 2>/dev/null; then
        echo "with-keyring: gnome-keyring-daemon ended before it offered the Secret Service" >&2
        exit 1
    fi
    sleep 0.05
done
if ! has_secret_service; then
    echo "with-keyring: the Secret Service did not appear on the private session bus" >&2
    exit 1
fi

export BRINDLEWICK_PRIVATE_KEYRING=1
status=0
"$@" || status=$?
exit "$status"
