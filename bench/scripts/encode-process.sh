#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process cost of quelo-convert --to mag, measured side by side in one
# run: an empty C program (built here), the floor of any process, and
# quelo-convert --to mag of one 640x400 PNG (the PNGs of the 640x400
# 16-colour pictures of the samples and the independent encoders, taken in
# rotation); then the same work inside one process (build/quelo_bench: the
# PNG read, the encode and the MAG file written), so that the whole run can
# be set against empty + work.
# Usage: bench/scripts/encode-process.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(dirname "$0")
"$here/../../scripts/install-deps.sh" hyperfine
source_dir=$(realpath "$here/../..")
build=$(realpath "${1:-build}")
shared=$(realpath "$source_dir/../shared" 2>/dev/null || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cc -O2 -o "$work/empty" "$work/empty.c"
mkdir "$work/png" "$work/out"
pictures=("$source_dir/samples/sunset.mag")
for name in plasma_640x400_16 tiles_640x400_16_every_code; do
  [ -f "$shared/independent-pictures/$name.mag" ] && pictures+=("$shared/independent-pictures/$name.mag")
done
"$build/quelo-convert" -o "$work/png" "${pictures[@]}" >/dev/null
commands=(-n "empty C program" "$work/empty")
for png in "$work"/png/*.png; do
  commands+=(-n "quelo-convert --to mag $(basename "$png")" "$build/quelo-convert --to mag -o $work/out $png")
done

# Each run writes a new file (the output folder removed before it).
hyperfine -N -w 20 -r 300 --prepare "rm -rf $work/out" "${commands[@]}" \
  --export-json "$work/one.json" >/dev/null
grep -o '"command": *"[^"]*"\|"median": *[0-9.e-]*' "$work/one.json" |
  awk -F': *' '/command/ {name = $2} /median/ {printf "%s: median %.2f ms\n", name, $2 * 1000}'

if [ -x "$build/quelo_bench" ]; then
  work_us=$("$build/quelo_bench" --benchmark_filter='BM_ConvertPngToMag$' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ {print $3}')
  grep -o '"median": *[0-9.e-]*' "$work/one.json" | awk -F': *' -v w="$work_us" '
    NR == 1 {e = $2 * 1000} NR > 1 {c += $2 * 1000; n++} END {
      c /= n
      printf "empty %.2f ms + PNG read, encode and write %.2f ms = %.2f ms; quelo-convert --to mag %.2f ms (mean of the pictures'"'"' medians) = %.2f times that\n",
        e, w / 1000, e + w / 1000, c, c / (e + w / 1000) }'
else
  echo "(no $build/quelo_bench: configure with -DQUELO_BENCH=ON)"
fi
