#!/usr/bin/env bash
# Installs what is missing, builds, and starts the app. Without a display, run it under Xvfb:
#   xvfb-run -a ./scripts/start.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/brindlewick
