#!/bin/sh
# Renders the PNG sizes of the icon from brindlewick.svg (needs rsvg-convert, Debian: librsvg2-bin).
# Run it after changing the SVG and commit the PNGs: building and installing need no renderer.
set -eu
cd "$(dirname "$0")"
for size in 32 48 64 128 256 512; do
    rsvg-convert -w "$size" -h "$size" brindlewick.svg -o "icons/brindlewick-$size.png"
done
