#!/usr/bin/env bash
# Installs what building, running and testing Brindlewick need on Debian 12, skipping what is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin webkit2gtk-driver
  nlohmann-json3-dev googletest libgtest-dev libgmock-dev
  libsecret-1-dev libcurl4-openssl-dev portaudio19-dev libsndfile1-dev libsamplerate0-dev
  libasound2-dev libjack-jackd2-dev
  xvfb xauth dbus dbus-x11 gnome-keyring xdg-utils libglib2.0-bin
  pulseaudio pulseaudio-utils espeak-ng sox python3 python3-xlib python3-dbus python3-gi desktop-file-utils
  dpkg-dev file lintian appstream
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The UI toolchain (Vite 8) needs Node.js 20.19 or newer.
if ! command -v node >/dev/null || ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "setup: Node.js 20.19 or newer is required (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
for dir in ui e2e; do
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "setup: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
