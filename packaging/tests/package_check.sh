#!/usr/bin/env bash
# Checks a built Debian package as a distribution would, and as a user's machine would install it:
# its name and version, the dependencies it declares, lintian, the desktop entry and the AppStream
# data, and both programs, unpacked, answering --version without a display.
#   package_check.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
fail() { echo "package: $*" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }

version=$(field Version)
[ -n "$version" ] || fail "no Version field"
[ "$(basename "$deb")" = "brindlewick_${version}_$(dpkg --print-architecture).deb" ] || fail "$(basename "$deb") is not named brindlewick_${version}_<arch>.deb"
# The libraries of both programs, as dpkg-shlibdeps found them, and the tools the app uses.
depends=$(field Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libportaudio2 libsndfile1; do
  [[ ", $depends" == *", $library "* || ", $depends" == *", $library,"* ]] || fail "Depends lacks $library: $depends"
done
[ "$(field Recommends)" = "git, xdg-utils, gnome-keyring | keepassxc" ] || fail "Recommends is '$(field Recommends)'"
# apt could install it from here: every dependency is known to this machine's package lists.
apt-get install --simulate --no-install-recommends "$deb" >/dev/null || fail "apt cannot install $deb"

echo "package: lintian"
lintian --fail-on error "$deb" || fail "lintian reports errors"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/brindlewick" --version)" = "Brindlewick $version" ] || fail "brindlewick --version does not say $version"
[ "$("$root/usr/bin/voxtrel" --version)" = "voxtrel $version" ] || fail "voxtrel --version does not say $version"
"$root/usr/bin/brindlewick" --help | grep -q -- '--version' || fail "brindlewick --help does not list --version"
for page in brindlewick voxtrel; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1 .*Brindlewick $version" || fail "no manual page for $page $version"
done

app_id=com.moltar.brindlewick
entry=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
# The entry starts the program where the package installs it, with an icon the package brings.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = /usr/bin/brindlewick ] || fail "the entry's Exec is '$exec_line'"
[ -x "$root$exec_line" ] || fail "$exec_line is not in the package"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the icon $icon is not in the package"

metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "the metainfo does not launch the entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) passes"
