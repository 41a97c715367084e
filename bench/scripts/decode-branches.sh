#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Instructions and branches of the decoders per pixel, counted by callgrind
# with its branch simulation (the machine's own counters are not offered
# here), as the programs meet the pictures: quelo-convert converting every
# picture of the rotation (../shared/real-pictures with its LZH archive,
# ../shared/independent-pictures, samples/), counted inside
# picture::decode; and quelo showing them with QUELO_DISPLAY=none in mode
# 104h with the hard scroll (every row decoded), counted inside decode_mag
# and decode_mki.  The counts are exact and repeatable on a busy machine
# (the mispredictions are callgrind's model of a simple predictor, which
# mispredicts loop exits a real one foresees).
# Usage: bench/scripts/decode-branches.sh [BUILD_DIR ...]   (default: build)
set -euo pipefail
source_dir=$(realpath "$(dirname "$0")/../..")
"$source_dir/scripts/install-deps.sh" valgrind
[ $# -eq 0 ] && set -- "$source_dir/build"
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

# Ir Bc Bcm Bi Bim of a callgrind output file, without the C library's
# memset: callgrind counts its "rep stosb" one byte at a time, as an
# instruction and a branch each, where the processor takes one instruction
# for the whole run (the zero fills of a picture's buffer and of the ring).
counts() {
  callgrind_annotate --show=Ir,Bc,Bcm,Bi,Bim "$1" 2>/dev/null | python3 -c '
import re, sys
total, memset = [0] * 5, [0] * 5
for line in sys.stdin:
    words = re.sub(r"\(\s*[0-9.]+%\)", " ", line).split()
    if len(words) < 6 or not all(re.fullmatch(r"[0-9,]+|\.", t) for t in words[:5]):
        continue
    values = [0 if t == "." else int(t.replace(",", "")) for t in words[:5]]
    if words[5] == "PROGRAM":
        total = values
    elif words[5] != "=>" and ":__memset" in words[5]:
        memset = [m + v for m, v in zip(memset, values)]
print(" ".join(str(t - m) for t, m in zip(total, memset)))'
}

for build in "$@"; do
  build=$(realpath "$build")
  pixels=$("$build/quelo-convert" -r -i "${folders[@]}" |
    awk '/^  size:/ {sum += $2 * $4} END {print sum}')
  rm -rf "$work/out"
  valgrind --tool=callgrind --branch-sim=yes --toggle-collect='picture::decode(*' \
    --callgrind-out-file="$work/convert.out" \
    "$build/quelo-convert" -r -j1 -f -o "$work/out" "${folders[@]}" > /dev/null 2>&1
  QUELO_DISPLAY=none valgrind --tool=callgrind --branch-sim=yes \
    --toggle-collect='decode_mag()' --toggle-collect='decode_mki(*' \
    --callgrind-out-file="$work/quelo.out" \
    "$build/quelo" -w0 -s2 -#260 "${pictures[@]}" > /dev/null 2>&1 || true
  echo "== $build: ${#pictures[@]} files, $pixels pixels as stored =="
  for run in convert quelo; do
    read -r ir bc bcm bi bim < <(counts "$work/$run.out")
    awk -v run="$run" -v p="$pixels" -v ir="$ir" -v bc="$bc" -v bcm="$bcm" -v bi="$bi" \
      -v bim="$bim" 'BEGIN {
        printf "%-8s per pixel: %6.2f instructions, %5.3f branches (%5.3f mispredicted), %5.3f indirect (%5.3f mispredicted)\n",
          run, ir / p, bc / p, bcm / p, bi / p, bim / p }'
  done
done
