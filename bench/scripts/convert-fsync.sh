#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What flushing every PNG to the disk costs (fsync before its name, and
# each directory's entries at the end): 1,000 pictures converted into a new
# folder on the disk by two builds side by side (hyperfine),
# on one core and on all: one that flushes and one that does not (built
# from the same tree with the two fsync calls of convert/output_file.cpp
# taken out).  The pictures are the samples, the independent pictures and
# the real ones, taken in rotation.
# Usage: bench/scripts/convert-fsync.sh FLUSHING_BIN_DIR NOT_FLUSHING_BIN_DIR [DISK_DIR]
#   DISK_DIR: where the folders go (default: the working directory; not a
#   tmpfs, where fsync costs nothing).
set -euo pipefail
here=$(dirname "$0")
"$here/../../scripts/install-deps.sh" hyperfine
source_dir=$(realpath "$here/../..")
with=$(realpath "$1")
without=$(realpath "$2")
work=$(mktemp -d -p "$(realpath "${3:-.}")" convert-fsync.XXXXXX)
trap 'rm -rf "$work"' EXIT
shared=${QUELO_SHARED_DIR:-$source_dir/../shared}

pictures=("$source_dir"/samples/*.mag "$source_dir"/samples/*.mki)
for f in "$shared"/independent-pictures/*.mag "$shared"/real-pictures/*.MAG; do
  [ -f "$f" ] && pictures+=("$f")
done
mkdir "$work/folder"
for i in $(seq 0 999); do
  f=${pictures[$((i % ${#pictures[@]}))]}
  cp "$f" "$work/folder/$(printf '%04d' "$i")-$(basename "$f")"
done
echo "1,000 files from ${#pictures[@]} pictures; the folders on $(df -T "$work" | awk 'NR == 2 {print $2}')"

cores=$(nproc)
for jobs in 1 "$cores"; do
  hyperfine -N -w 1 -r 10 --prepare "rm -rf $work/out" \
    -n "fsync -j$jobs" "$with/quelo-convert -j $jobs -o $work/out $work/folder" \
    -n "no fsync -j$jobs" "$without/quelo-convert -j $jobs -o $work/out $work/folder" \
    --export-json "$work/$jobs.json" >/dev/null
  grep -o '"median": *[0-9.e-]*' "$work/$jobs.json" | awk -F': *' -v jobs="$jobs" '
    {t[NR] = $2} END {printf "-j%s: %.0f ms with fsync, %.0f ms without (%.2f times, %.2f ms a file more)\n",
      jobs, t[1] * 1000, t[2] * 1000, t[1] / t[2], (t[1] - t[2])}'
done
