#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process cost of a PNG snapshot: QUELO showing one picture into a PNG
# (QUELO_DISPLAY=png:DIR) against the same run without a display
# (QUELO_DISPLAY=none), side by side (bench/scripts/interleave.py), a
# different picture each round:
#   - 640x480: the 640x400 16-colour pictures of the samples and of
#     ../shared/independent-pictures, and an ImageMagick plasma drawing;
#   - 1280x1024 (-#262): the pictures of 800x600 and more, and a 1024x1024
#     256-colour plasma drawing (dithered: the hardest screen to compress).
# The plasma drawings (fixed seeds) are written by the project's encoder.
# With a second build directory its runs come in the same rounds.
# Usage: bench/scripts/png-snapshots.sh [BUILD_DIR [OTHER_BUILD_DIR]]
#        (default: build; ROUNDS=60)
# Installs imagemagick when it is missing.
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
"$root/scripts/install-deps.sh" imagemagick
build=$(realpath "${1:-build}")
other=${2:+$(realpath "$2")}
rounds=${ROUNDS:-60}
independent=$root/../shared/independent-pictures

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -seed 11 -size 640x400 plasma:fractal -colors 16 "PNG8:$work/p640.png"
convert -seed 12 -size 1024x1024 plasma:fractal -colors 256 "PNG8:$work/p1024.png"
"$build/magenc" "$work/p640.png" "$work/p640x400.mag"
"$build/magenc" --256 "$work/p1024.png" "$work/p1024x1024.mag"
mkdir "$work/shots"
{
  ls "$work/p640x400.mag" "$root"/samples/{sunset.mag,night.mki,tiles.mki}
  ls "$independent"/{plasma_640x400_16.mag,tiles_640x400_16_every_code.mag,*.mki} 2>/dev/null || true
} > "$work/vga"
{
  ls "$work/p1024x1024.mag" "$root/samples/wide.mag"
  ls "$independent"/{blocks_1024x768_256.mag,blocks_800x600_16.mag} 2>/dev/null || true
} > "$work/svga"

run() {  # title, list, quelo words
  local title=$1 list=$2
  shift 2
  echo "== $title: $(wc -l < "$list") pictures in rotation =="
  local commands=("none=QUELO_DISPLAY=none $build/quelo $* {}"
    "png/none=QUELO_DISPLAY=png:$work/shots $build/quelo $* {}")
  if [ -n "$other" ]; then
    commands+=("other none=QUELO_DISPLAY=none $other/quelo $* {}"
      "other png/other none=QUELO_DISPLAY=png:$work/shots $other/quelo $* {}")
  fi
  "$root/bench/scripts/interleave.py" -r "$rounds" --items "$list" "${commands[@]}"
  echo
}
run "640x400 and smaller on 640x480" "$work/vga" -i -w1
run "800x600 to 1024x1024 on 1280x1024" "$work/svga" -i -w1 -#262
