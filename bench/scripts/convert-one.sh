#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process cost of quelo-convert on one 640x400 16-colour picture and of
# quelo-thumbnailer (256 pixels) on the same, side by side
# (bench/scripts/interleave.py), a different picture each round: the samples'
# and ../shared/independent-pictures' 640x400 16-colour pictures.  Against
# an empty C program (the floor of any process) and, with a second build
# directory, that build's programs in the same rounds.  Each run writes a
# new file (into a directory of its own), as a user's first conversion does.
# Usage: bench/scripts/convert-one.sh [BUILD_DIR [OTHER_BUILD_DIR]]
#        (default: build; ROUNDS=100)
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
build=$(realpath "${1:-build}")
other=${2:+$(realpath "$2")}
rounds=${ROUNDS:-100}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' > "$work/empty.c"
cc -O2 -o "$work/empty" "$work/empty.c"
mkdir "$work/out" "$work/other"
{
  ls "$root"/samples/{sunset.mag,night.mki,tiles.mki}
  ls "$root"/../shared/independent-pictures/{plasma_640x400_16.mag,tiles_640x400_16_every_code.mag,plasma_mki_a.mki,blocks_mki_b.mki} 2>/dev/null || true
} > "$work/pictures"
commands=("empty C program=$work/empty"
  "quelo-convert/empty C program=$build/quelo-convert -o $work/out/{n} {}"
  "quelo-thumbnailer/empty C program=$build/quelo-thumbnailer -s 256 {} $work/out/thumb{n}.png")
if [ -n "$other" ]; then
  commands+=("other quelo-convert/quelo-convert=$other/quelo-convert -o $work/other/{n} {}"
    "other quelo-thumbnailer/quelo-thumbnailer=$other/quelo-thumbnailer -s 256 {} $work/other/thumb{n}.png")
fi
echo "== one 640x400 16-colour picture: $(wc -l < "$work/pictures") in rotation =="
"$root/bench/scripts/interleave.py" -r "$rounds" --items "$work/pictures" "${commands[@]}"
