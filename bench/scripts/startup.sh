#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process start-up, side by side in one run: an empty C program,
# `quelo --version`, `vbelist --version`, and QUELO showing one 640x400
# picture with QUELO_DISPLAY=none, once and ten times in one run.  The
# picture's own cost (reading, decoding, drawing) is the slope between the
# two: (ten - one) / 9.  The goals: --version within 1.5 times the empty
# program; the one-picture run within 1.5 times the empty program plus the
# picture's cost.  The picture is samples/sunset.mag (640x400, 16 colours).
# Usage: bench/scripts/startup.sh [BUILD_DIR]   (default: build)
# Installs hyperfine and gcc when they are missing.
set -euo pipefail
here=$(dirname "$0")
"$here/../../scripts/install-deps.sh" hyperfine gcc
build=$(realpath "${1:-build}")
picture=$(realpath "$here/../../samples/sunset.mag")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' > "$work/empty.c"
gcc -O2 -o "$work/empty" "$work/empty.c"
ten=()
for _ in 1 2 3 4 5 6 7 8 9 10; do ten+=("$picture"); done

QUELO_DISPLAY=none hyperfine -N -w 20 -r 300 \
  -n "empty C program" "$work/empty" \
  -n "quelo --version" "$build/quelo --version" \
  -n "vbelist --version" "$build/vbelist --version" \
  -n "none-one-picture" "$build/quelo -i -w0 $picture" \
  -n "none-ten-pictures" "$build/quelo -i -w0 ${ten[*]}" \
  --export-json "$work/result.json" >/dev/null

# Medians in milliseconds, then the two goals.
grep -o '"\(command\|median\)": *[^,}]*' "$work/result.json" |
  awk -F': *' '/command/ {gsub(/"/, "", $2); name = $2; next}
    {m[name] = $2 * 1000; order[++n] = name}
    END {
      for (i = 1; i <= n; ++i) printf "%-20s median %6.2f ms\n", order[i], m[order[i]]
      empty = m["empty C program"]; one = m["none-one-picture"]
      picture = (m["none-ten-pictures"] - one) / 9
      printf "\nthe picture (slope): %.2f ms\n", picture
      printf "quelo --version / empty: %.2f (goal 1.5)\n", m["quelo --version"] / empty
      printf "one picture / (empty + picture): %.2f (goal 1.5)\n", one / (empty + picture)
    }'
