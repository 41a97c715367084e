#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/dithers.png, the README's picture of the three dithers: the
# sample spheres.mag (256 colours, drawn by tools/make_samples_entry.cpp)
# brought to 16 colours of the PC-98's 4,096 by quelo-convert --to mag with
# --dither=none, ordered and diffusion, side by side (a 320 x 240 part of
# each, shown as quelo-convert turns the MAG files into PNG files), and
# prints each MAG file's size.
# Usage: docs/make-dithers.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(realpath "$(dirname "$0")")
"$here/../scripts/install-deps.sh" imagemagick
build=$(realpath "${1:-$here/../build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts=()
for dither in none ordered diffusion; do
  "$build/quelo-convert" --to mag --colours=16 --dither=$dither -o "$work/$dither" \
    "$here/../samples/spheres.mag" >/dev/null
  printf '%-10s %6d bytes\n' "$dither" "$(stat -c %s "$work/$dither/spheres.mag")"
  "$build/quelo-convert" -o "$work/$dither" "$work/$dither/spheres.mag" >/dev/null
  convert "$work/$dither/spheres.png" -crop 320x240+60+120 +repage \
    -gravity south -splice 0x20 -pointsize 14 -annotate +0+3 "--dither=$dither" "$work/$dither.png"
  parts+=("$work/$dither.png")
done
convert "${parts[@]}" +append -strip "$here/dithers.png"
echo "written: $here/dithers.png"
