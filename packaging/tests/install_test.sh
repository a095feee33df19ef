#!/bin/sh
# Installs the build into a scratch prefix and checks what a desktop needs: both programs side by
# side, a desktop entry whose Exec names the installed program, and the icon it names.
#   install_test.sh BUILD_DIR APP_ID
set -eu
build=$1
app_id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_layout: $*" >&2; exit 1; }
[ -x "$prefix/bin/brindlewick" ] || fail "bin/brindlewick missing"
[ -x "$prefix/bin/voxtrel" ] || fail "bin/voxtrel missing beside the host"
entry="$prefix/share/applications/$app_id.desktop"
[ -f "$entry" ] || fail "$entry missing"
icon="$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
[ -f "$icon" ] || fail "$icon missing"
for size in 48 256; do
    png="$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png"
    [ -f "$png" ] || fail "$png missing"
done
grep -qx "Icon=$app_id" "$entry" || fail "the entry names another icon"
# The prefix is fixed at configure time; the entry must name the program installed there.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[ "$exec_line" = "$configured/bin/brindlewick" ] || fail "Exec=$exec_line does not name $configured/bin/brindlewick"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
fi
echo "install_layout: ok"
