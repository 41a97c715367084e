#!/usr/bin/env bash
# Whole-process cost of a PNG snapshot: QUELO showing one picture into a PNG
# (QUELO_DISPLAY=png:DIR) against the same run without a display
# (QUELO_DISPLAY=none), for a 640x400 16-colour picture on 640x480 and a
# 1024x1024 256-colour picture on 1280x1024 (-#262).  The pictures are
# ImageMagick plasma drawings (fixed seed) written by the project's encoder.
# Usage: bench/scripts/png-snapshots.sh [BUILD_DIR]   (default: build)
# Installs hyperfine and imagemagick when they are missing.
set -euo pipefail
"$(dirname "$0")/../../scripts/install-deps.sh" hyperfine imagemagick
build=$(realpath "${1:-build}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -seed 11 -size 640x400 plasma:fractal -colors 16 "PNG8:$work/p640.png"
convert -seed 12 -size 1024x1024 plasma:fractal -colors 256 "PNG8:$work/p1024.png"
"$build/magenc" "$work/p640.png" "$work/p640x400.mag"
"$build/magenc" --256 "$work/p1024.png" "$work/p1024x1024.mag"
mkdir "$work/shots"

run() {  # name, quelo words
  local name=$1
  shift
  hyperfine -N -w 5 -r 100 \
    -n "$name, none" "env QUELO_DISPLAY=none $build/quelo $*" \
    -n "$name, png" "env QUELO_DISPLAY=png:$work/shots $build/quelo $*" \
    --export-markdown "$work/result.md" --export-json "$work/result.json" >/dev/null
  cat "$work/result.md"
  # The median, and the processor time (user and system), which a busy
  # machine disturbs less than the time on the clock.
  grep -o '"command": *"[^"]*"\|"\(median\|user\|system\)": *[0-9.e-]*' "$work/result.json" |
    awk -F': *' '/command/ {name = $2} /median/ {median = $2} /user/ {user = $2}
      /system/ {printf "%s: median %.1f ms, processor %.1f ms\n", name, median * 1000, (user + $2) * 1000}'
  echo
}
run "640x400 on 640x480" -i -w1 "$work/p640x400.mag"
run "1024x1024 on 1280x1024" -i -w1 -#262 "$work/p1024x1024.mag"
