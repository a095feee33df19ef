#!/usr/bin/env bash
# Checks that the tracked sources are formatted: clang-format (.clang-format) over the C and C++
# files, Prettier (.prettierrc.json) over what ui's "format" script formats. Changes nothing; on a
# difference it names the files and prints the command that fixes them.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0

# .clang-format is written for clang-format 14 (Debian 12); other versions may format differently.
clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$clang_format" ]; then
  echo "check-format: clang-format is missing (scripts/setup.sh installs it)" >&2
  status=1
else
  mapfile -d '' sources < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
  if ! "$clang_format" --dry-run -Werror "${sources[@]}"; then
    echo "check-format: C/C++ files differ from .clang-format; to fix them run:" >&2
    echo "  git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 $(basename "$clang_format") -i" >&2
    status=1
  fi
fi

# The same folders as `npm run format`, checked instead of written. The cache (in build/) keeps a
# second run to the files that changed.
format=$(cd ui && node -p 'require("./package.json").scripts.format')
if [[ "$format" != "prettier --write "* ]]; then
  echo "check-format: ui's format script is not \"prettier --write <paths>\": $format" >&2
  status=1
elif ! (cd ui && npx --no-install prettier --check --log-level warn --cache --cache-location ../build/prettier-cache \
  ${format#prettier --write }); then
  echo "check-format: UI files differ from .prettierrc.json; to fix them run:" >&2
  echo "  (cd ui && npm run format)" >&2
  status=1
fi

exit "$status"
