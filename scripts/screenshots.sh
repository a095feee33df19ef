#!/bin/sh
# Renews the README's screenshots (docs/screenshots/*.png) from the real app under a private Xvfb.
#   scripts/screenshots.sh [output folder]
set -eu
cd "$(dirname "$0")/.."
[ -x build/bin/brindlewick ] || scripts/build.sh
exec xvfb-run -a -s '-screen 0 1400x900x24' node e2e/screenshots.mjs "$@"
