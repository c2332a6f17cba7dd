#!/bin/sh
# Regenerates the program icon's PNGs from quorvex.svg and the tick from tick.svg.
# The PNGs are committed; run this after changing either drawing (needs librsvg2-bin).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --output "$here/quorvex-$size.png" "$here/quorvex.svg"
done
rsvg-convert --width 22 --height 22 --output "$here/../images/tick.png" "$here/../images/tick.svg"
