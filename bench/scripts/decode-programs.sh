#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The decoders as the programs meet them, whole processes side by side:
# quelo-convert (one job) converting every picture of the rotation
# (../shared/real-pictures with its LZH archive, ../shared/independent-pictures,
# samples/) to PNG, and quelo showing them with QUELO_DISPLAY=none in mode
# 104h with the hard scroll (every row decoded, no wait), each built in
# BASE_BUILD and in BUILD.  hyperfine runs the two builds' commands in
# turns, ROUNDS times; printed are each round's medians and the median of
# the per-round ratios (BUILD / BASE_BUILD).
# Usage: bench/scripts/decode-programs.sh BASE_BUILD [BUILD] [ROUNDS]
#   (BUILD default build, ROUNDS default 5; both builds need quelo and
#   quelo-convert)
set -euo pipefail
source_dir=$(realpath "$(dirname "$0")/../..")
"$source_dir/scripts/install-deps.sh" hyperfine
base=$(realpath "$1")
this=$(realpath "${2:-$source_dir/build}")
rounds=${3:-5}
shared=${QUELO_SHARED_DIR:-$source_dir/../shared}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# quelo-convert takes the folders (-r: the archives in them too, each
# into a folder of its own); quelo the files, an archive as a folder.
folders=("$shared/real-pictures" "$shared/independent-pictures" "$source_dir/samples")
pictures=()
for file in "$shared"/real-pictures/* "$shared"/independent-pictures/*.{mag,mki} \
  "$source_dir"/samples/*.{mag,mki}; do
  [ -f "$file" ] && case $file in *.md) ;; *) pictures+=("$file") ;; esac
done
export QUELO_DISPLAY=none

for program in convert quelo; do
  ratios=()
  for round in $(seq 1 "$rounds"); do
    commands=()
    for build in "$base" "$this"; do
      if [ $program = convert ]; then
        commands+=("$build/quelo-convert -r -j1 -f -o $work/out ${folders[*]}")
      else
        commands+=("$build/quelo -w0 -s2 -#260 ${pictures[*]}")
      fi
    done
    # ABBA: the base first in odd rounds.
    [ $((round % 2)) -eq 0 ] && commands=("${commands[1]}" "${commands[0]}")
    hyperfine -N -w 3 -r 20 --style none "${commands[@]}" --export-json "$work/$round.json" \
      > /dev/null 2>&1
    ratio=$(python3 - "$work/$round.json" "$base" << 'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
times = {("base" if r["command"].startswith(sys.argv[2] + "/") else "this"): r["median"]
         for r in results}
print(f"{times['base'] * 1000:.2f} {times['this'] * 1000:.2f} {times['this'] / times['base']:.3f}")
EOF
    )
    echo "$program round $round: base, this (ms), ratio: $ratio"
    ratios+=("${ratio##* }")
  done
  printf '%s\n' "${ratios[@]}" | sort -n | awk -v p="$program" \
    '{r[NR] = $1} END {printf "%s: median ratio %.3f over %d rounds\n", p, r[int((NR + 1) / 2)], NR}'
done
