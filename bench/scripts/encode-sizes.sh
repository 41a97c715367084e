#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The encoder's file sizes on every picture at hand: each MAG and MKI file of
# ../shared/real-pictures (with the MAG members of LSP.LZH), of the samples
# and of ../shared/independent-pictures re-encoded by quelo-convert --to (the
# same format and kind), the pixels compared (the PNG each gives), and the
# sizes set against the originals: per file and in total.
# Usage: [SAMPLES_DIR=DIR] bench/scripts/encode-sizes.sh [BUILD_DIR]   (default: build;
# SAMPLES_DIR: other sample files, such as an earlier commit's)
set -euo pipefail
here=$(dirname "$0")
source_dir=$(realpath "$here/../..")
build=$(realpath "${1:-build}")
shared=$(realpath "$source_dir/../shared" 2>/dev/null || true)
convert="$build/quelo-convert"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
n=0
add() {  # a picture file, under a name of its own
  n=$((n + 1))
  cp "$1" "$work/in/$(printf '%02d' $n)-$2"
}
samples=${SAMPLES_DIR:-$source_dir/samples}
for f in "$samples"/*.mag "$samples"/*.mki; do add "$f" "sample-$(basename "$f")"; done
if [ -d "$shared/real-pictures" ]; then
  for f in "$shared"/real-pictures/*.MAG; do add "$f" "real-$(basename "$f")"; done
  mkdir "$work/lzh"
  (cd "$work/lzh" && bsdtar -xf "$shared/real-pictures/LSP.LZH" 2>/dev/null || lha -xq "$shared/real-pictures/LSP.LZH")
  for f in "$work"/lzh/*; do
    case "${f,,}" in *.mag) add "$f" "LSP.LZH-$(basename "$f")" ;; esac
  done
fi
if [ -d "$shared/independent-pictures" ]; then
  for f in "$shared"/independent-pictures/*.mag "$shared"/independent-pictures/*.mki; do
    add "$f" "independent-$(basename "$f")"
  done
fi

printf '%-48s %9s %9s %7s  %s\n' picture original ours ratio pixels
total_in=0 total_out=0 worst=0 ratios=()
for f in "$work"/in/*; do
  name=$(basename "$f")
  case "${name,,}" in
    *.mki) kind=$(head -c 7 "$f" | tail -c 1); out="$work/out/${name%.*}.mki"
           "$convert" --to mki --kind="$kind" -o "$work/out" "$f" >/dev/null ;;
    *) out="$work/out/${name%.*}.mag"; "$convert" --to mag -o "$work/out" "$f" >/dev/null ;;
  esac
  a=$("$convert" - <"$f" | md5sum) b=$("$convert" - <"$out" | md5sum)
  same=same; [ "$a" = "$b" ] || same=DIFFERENT
  size_in=$(stat -c %s "$f") size_out=$(stat -c %s "$out")
  total_in=$((total_in + size_in)) total_out=$((total_out + size_out))
  ratio=$(awk -v a="$size_out" -v b="$size_in" 'BEGIN { printf "%.4f", a / b }')
  ratios+=("$ratio")
  printf '%-48s %9d %9d %7s  %s\n' "${name#*-}" "$size_in" "$size_out" "$ratio" "$same"
done
printf '%-48s %9d %9d %7s\n' total "$total_in" "$total_out" \
  "$(awk -v a="$total_out" -v b="$total_in" 'BEGIN { printf "%.4f", a / b }')"
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END {
  printf "per file: smallest ratio %s, median %s, largest %s\n", r[1], r[int((NR + 1) / 2)], r[NR] }'
