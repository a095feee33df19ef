#!/bin/sh
# Started by WebKitWebDriver in place of the app: runs the real binary and records its process id and
# exit status, which the driver itself does not report.
"$BRINDLEWICK_BIN" "$@" &
app=$!
[ -n "$BRINDLEWICK_E2E_PID_FILE" ] && echo "$app" > "$BRINDLEWICK_E2E_PID_FILE"
trap 'kill -TERM "$app" 2>/dev/null' TERM INT HUP
wait "$app"
status=$?
# wait returns early when a trapped signal arrives; wait again for the real status.
while kill -0 "$app" 2>/dev/null; do wait "$app"; status=$?; done
[ -n "$BRINDLEWICK_E2E_EXIT_FILE" ] && echo "$status" > "$BRINDLEWICK_E2E_EXIT_FILE"
exit "$status"
