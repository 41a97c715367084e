#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process cost of long file lists: QUELO over N tiny MAG files named
# one by one (as the shell expands *.mag) against QUELO's own wildcard.
# Usage: bench/scripts/file-lists.sh [BUILD_DIR] [N ...]   (default: build 3000 30000)
# Installs hyperfine and imagemagick when they are missing.
set -euo pipefail
"$(dirname "$0")/../../scripts/install-deps.sh" hyperfine imagemagick
build=$(realpath "${1:-build}")
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(3000 30000)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A 16x8 picture of one colour, drawn by the project's encoder.
printf 'P6\n16 8\n255\n' >"$work/tiny.ppm"
head -c $((16 * 8 * 3)) /dev/zero | tr '\0' '\200' >>"$work/tiny.ppm"
convert "$work/tiny.ppm" "$work/tiny.png"
"$build/magenc" "$work/tiny.png" "$work/tiny.mag"

export QUELO_DISPLAY=none
for n in "${counts[@]}"; do
  dir="$work/$n"
  mkdir "$dir"
  for i in $(seq -w 1 "$n"); do ln "$work/tiny.mag" "$dir/p$i.mag"; done
  # Both through the shell (hyperfine subtracts its start): the one expands
  # the names, the other hands QUELO the quoted wildcard.
  (cd "$dir" && hyperfine -w 1 -r 5 \
    -n "$n files, names expanded by the shell" "$build/quelo -w0 -i p*.mag" \
    -n "$n files, QUELO's wildcard" "$build/quelo -w0 -i 'p*.mag'" \
    --export-markdown "$work/$n.md" >/dev/null)
  cat "$work/$n.md"
done
