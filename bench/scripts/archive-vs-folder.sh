#!/usr/bin/env bash
# Whole-process cost of showing every picture of an LZH archive (-lh5-,
# some 700 KB) against showing the same pictures unpacked in a folder, both
# with QUELO_DISPLAY=none -w0.  The pictures are the bundled samples, eight
# copies of each under their own names; the archive is packed with jlha
# (Debian's jlha-utils), the only LHA packer Debian has.
# Usage: bench/scripts/archive-vs-folder.sh [BUILD_DIR]   (default: build)
# Installs hyperfine and jlha-utils when they are missing.
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
"$root/scripts/install-deps.sh" hyperfine jlha-utils
build=$(realpath "${1:-build}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
for copy in 1 2 3 4 5 6 7 8; do
  for f in "$root"/samples/*.mag "$root"/samples/*.mki; do
    name=$(basename "$f")
    cp "$f" "$work/folder/${name%.*}$copy.${name##*.}"
  done
done
(cd "$work/folder" && jlha -aqo5 "$work/pics.lzh" *.m* >/dev/null)
echo "$(ls "$work/folder" | wc -l) pictures, $(du -b "$work/folder" | cut -f1) bytes unpacked;" \
  "pics.lzh $(stat -c %s "$work/pics.lzh") bytes"

export QUELO_DISPLAY=none
cd "$work"
hyperfine -w 3 -r 40 -N \
  -n "folder" "$build/quelo -w0 folder" \
  -n "pics.lzh (-lh5-)" "$build/quelo -w0 pics.lzh" \
  --export-markdown "$work/result.md" >/dev/null
cat "$work/result.md"
