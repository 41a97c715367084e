#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process cost of quelo-convert and quelo-thumbnailer, measured side by
# side in one run:
#   - an empty C program (built here), the floor of any process;
#   - quelo-convert of one 640x400 16-colour picture (samples/sunset.mag) to a
#     PNG, and the same work inside one process (build/quelo_bench: decode and
#     PNG write), so that the whole run can be set against empty + work;
#   - quelo-thumbnailer of the same picture to a 256-pixel thumbnail;
#   - a folder of 1,000 pictures (the samples, copied round) on one core and
#     on all of them: files per second.
# Usage: bench/scripts/convert.sh [BUILD_DIR]   (default: build)
# Installs hyperfine when it is missing.
set -euo pipefail
here=$(dirname "$0")
"$here/../../scripts/install-deps.sh" hyperfine
source_dir=$(realpath "$here/../..")
build=$(realpath "${1:-build}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cc -O2 -o "$work/empty" "$work/empty.c"
cp "$source_dir/samples/sunset.mag" "$work/sunset.mag"
mkdir "$work/out"

medians() {  # the median and the processor time of each command in a hyperfine JSON file
  grep -o '"command": *"[^"]*"\|"\(median\|user\|system\)": *[0-9.e-]*' "$1" |
    awk -F': *' '/command/ {name = $2} /median/ {median = $2} /user/ {user = $2}
      /system/ {printf "%s: median %.2f ms, processor %.2f ms\n", name, median * 1000, (user + $2) * 1000}'
}

# Each run writes a new file, as a user's first conversion does (the output
# removed before it: replacing a file with --force costs the file system a
# flush of the new one's data, which ext4 makes on a rename over a file).
echo "== one 640x400 picture, whole processes =="
hyperfine -N -w 20 -r 500 --prepare "rm -f $work/out/sunset.png $work/out/thumb.png" \
  -n "empty C program" "$work/empty" \
  -n "quelo-convert" "$build/quelo-convert -o $work/out $work/sunset.mag" \
  -n "quelo-thumbnailer -s 256" "$build/quelo-thumbnailer -s 256 $work/sunset.mag $work/out/thumb.png" \
  --export-json "$work/one.json" >/dev/null
medians "$work/one.json"

echo
echo "== the same work inside one process =="
if [ -x "$build/quelo_bench" ]; then
  "$build/quelo_bench" --benchmark_filter='BM_Convert|BM_Thumbnail' 2>/dev/null | grep BM_
  work_us=$("$build/quelo_bench" --benchmark_filter='BM_ConvertSunsetToPng/2$' \
    --benchmark_format=csv 2>/dev/null | awk -F, '/BM_ConvertSunsetToPng/ {print $3}')
  empty_ms=$(grep -o '"median": *[0-9.e-]*' "$work/one.json" | head -1 | awk -F': *' '{print $2 * 1000}')
  whole_ms=$(grep -o '"median": *[0-9.e-]*' "$work/one.json" | sed -n 2p | awk -F': *' '{print $2 * 1000}')
  awk -v e="$empty_ms" -v w="$work_us" -v c="$whole_ms" 'BEGIN {
    printf "empty %.2f ms + decode and PNG write %.2f ms = %.2f ms; quelo-convert %.2f ms = %.2f times that\n",
      e, w / 1000, e + w / 1000, c, c / (e + w / 1000) }'
else
  echo "(no $build/quelo_bench: configure with -DQUELO_BENCH=ON)"
fi

echo
echo "== a folder of 1,000 pictures =="
mkdir "$work/folder"
i=0
while [ $i -lt 1000 ]; do
  for f in "$source_dir"/samples/*.mag "$source_dir"/samples/*.mki; do
    [ $i -lt 1000 ] || break
    cp "$f" "$work/folder/$(printf '%04d' $i)-$(basename "$f")"
    i=$((i + 1))
  done
done
cores=$(nproc)
hyperfine -N -w 1 -r 5 --prepare "rm -rf $work/out/folder" \
  -n "1 core" "$build/quelo-convert -j 1 -o $work/out/folder $work/folder" \
  -n "$cores cores" "$build/quelo-convert -j $cores -o $work/out/folder $work/folder" \
  --export-json "$work/folder.json" >/dev/null
medians "$work/folder.json"
grep -o '"median": *[0-9.e-]*' "$work/folder.json" | awk -F': *' -v cores="$cores" '
  {t[NR] = $2} END {printf "files per second: %.0f on 1 core, %.0f on %d cores (%.1f times)\n",
    1000 / t[1], 1000 / t[2], cores, t[1] / t[2]}'
