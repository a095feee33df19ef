#!/usr/bin/env bash
# Builds the Debian package brindlewick_<version>_<arch>.deb from build/ (configured and built first
# when needed) into build/package/, and prints its path. Arguments go to scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh "$@"

# A package of a development build would load its UI from a development server, and one built with
# a sanitizer needs that sanitizer's runtime: neither is for installing.
cache=build/CMakeCache.txt
setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
if [ -n "$(setting BRINDLEWICK_DEV_URL)" ]; then
  echo "package: build/ loads the UI from $(setting BRINDLEWICK_DEV_URL); configure it with -DBRINDLEWICK_DEV_URL= first" >&2
  exit 1
fi
for option in BRINDLEWICK_SANITIZE BRINDLEWICK_SANITIZE_THREAD; do
  case "$(setting "$option")" in
    ON | on | TRUE | true | 1 | YES | yes)
      echo "package: build/ is built with $option; configure it with -D$option=OFF first" >&2
      exit 1
      ;;
  esac
done

out=build/package
rm -rf "$out"
mkdir -p "$out"
cpack --config build/CPackConfig.cmake -B "$out" >"$out/cpack.log" || { cat "$out/cpack.log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
ls "$PWD/$out"/brindlewick_*.deb
