#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process cost of showing every picture of LZH archives against
# showing the same members unpacked in folders, QUELO_DISPLAY=none -w0, side
# by side (bench/scripts/interleave.py: the runs take turns, medians of the
# per-round ratios):
#   - one -lh5- archive of 56 pictures (the bundled samples, eight copies of
#     each under their own names, some 700 KB);
#   - eight small -lh5- archives of seven pictures and a text member each,
#     as picture collections of the time were passed round;
#   - ../shared/real-pictures/LSP.LZH (12 members, one picture), when it is
#     there, against its members unpacked.
# The archives are packed with jlha (Debian's jlha-utils), the only LHA
# packer Debian has.  Each case is measured on every processor and on one
# (CPU, default 2).  With a second build directory, its runs come in the same
# rounds, so that before and after are told in one measurement.
# Usage: bench/scripts/archive-vs-folder.sh [BUILD_DIR [OTHER_BUILD_DIR]]
#        (default: build; ROUNDS=40, CPU=2)
# Installs jlha-utils when it is missing.
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
"$root/scripts/install-deps.sh" jlha-utils
build=$(realpath "${1:-build}")
other=${2:+$(realpath "$2")}
rounds=${ROUNDS:-40}
cpu=${CPU:-2}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder" "$work/small" "$work/small-folders"
for copy in 1 2 3 4 5 6 7 8; do
  mkdir "$work/small-folders/set$copy"
  for f in "$root"/samples/*.mag "$root"/samples/*.mki; do
    name=$(basename "$f")
    cp "$f" "$work/folder/${name%.*}$copy.${name##*.}"
    cp "$f" "$work/small-folders/set$copy/$name"
  done
  printf 'Pictures of set %d.\r\n' "$copy" > "$work/small-folders/set$copy/README.DOC"
  (cd "$work/small-folders/set$copy" && jlha -aqo5 "$work/small/set$copy.lzh" * >/dev/null)
done
(cd "$work/folder" && jlha -aqo5 "$work/pics.lzh" *.m* >/dev/null)
echo "$(ls "$work/folder" | wc -l) pictures, $(du -sb "$work/folder" | cut -f1) bytes unpacked;" \
  "pics.lzh $(stat -c %s "$work/pics.lzh") bytes; 8 small archives of" \
  "$(du -cb "$work"/small/*.lzh | tail -1 | cut -f1) bytes"
cases=(
  "56 pictures|folder|pics.lzh"
  "8 small archives|small-folders/set1 small-folders/set2 small-folders/set3 small-folders/set4 small-folders/set5 small-folders/set6 small-folders/set7 small-folders/set8|small/set1.lzh small/set2.lzh small/set3.lzh small/set4.lzh small/set5.lzh small/set6.lzh small/set7.lzh small/set8.lzh"
)
lsp=$root/../shared/real-pictures/LSP.LZH
if [ -f "$lsp" ]; then
  mkdir "$work/lsp"
  cp "$lsp" "$work/LSP.LZH"
  (cd "$work/lsp" && jlha -xqf "$work/LSP.LZH" >/dev/null)
  cases+=("LSP.LZH|lsp|LSP.LZH")
else
  echo "(no $lsp: LSP.LZH left out)"
fi

export QUELO_DISPLAY=none
cd "$work"
for c in "${cases[@]}"; do
  IFS='|' read -r title folders archives <<< "$c"
  commands=("folder=$build/quelo -w0 $folders" "archive/folder=$build/quelo -w0 $archives")
  if [ -n "$other" ]; then
    commands+=("other folder=$other/quelo -w0 $folders"
      "other archive/other folder=$other/quelo -w0 $archives")
  fi
  for where in all one; do
    if [ $where = all ]; then
      echo "== $title, every processor =="
      "$root/bench/scripts/interleave.py" -r "$rounds" "${commands[@]}"
    else
      echo "== $title, processor $cpu alone =="
      "$root/bench/scripts/interleave.py" -r "$rounds" --cpu "$cpu" "${commands[@]}"
    fi
  done
  echo
done
