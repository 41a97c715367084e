#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory (maximum resident set) and time of quelo-convert and
# quelo-thumbnailer on hostile and unlucky inputs, one line a case:
#   zip64     64 MAG pictures of 16384x16384 (each 256 KiB of zeros) in one
#             small ZIP, converted at -j JOBS
#   lzh100    100 LZH members that claim 63 MiB each, at -j JOBS
#   sparse3g  a named 3 GB sparse file that is no picture
#   sparse2g  a 640x400 MAG picture followed by a 2 GB sparse tail, through
#             quelo-convert and quelo-thumbnailer
#   tail100m  the same picture with a 100 MB sparse tail (a size a picture
#             may have), both programs
#   rlimit    batches under an address-space limit (ulimit -v), with a
#             16384x16384 picture and the 100 MB-tail one among small ones:
#             the status and the PNGs written
# Usage: bench/scripts/convert-hostile.sh [BIN_DIR] [JOBS]
#   BIN_DIR holds quelo-convert and quelo-thumbnailer (default: build);
#   JOBS defaults to the number of processors.
set -euo pipefail
here=$(dirname "$0")
"$here/../../scripts/install-deps.sh" python3 time
bin=$(realpath "${1:-build}")
jobs=${2:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'EOF'
import os, struct, sys, zipfile
work = sys.argv[1]

def mag(width, height, flag_a, pixels=b"", colours_256=False):
    """A MAG file of flag A and pixel data (flag B empty)."""
    text = b"MAKI02  " + b"TEST" + b"bench".ljust(18) + b"comment\x1a"
    colours = 256 if colours_256 else 16
    header = bytearray(32)
    header[3] = 0x80 if colours_256 else 0
    struct.pack_into("<hhhh", header, 4, 0, 0, width - 1, height - 1)
    streams = 32 + 3 * colours
    struct.pack_into("<IIIII", header, 12, streams, streams + len(flag_a), 0,
                     streams + len(flag_a), len(pixels))
    palette = bytes((i * 37) & 255 for i in range(3 * colours))
    return text + bytes(header) + palette + flag_a + pixels

big = mag(16384, 16384, bytes(256 * 1024))
with zipfile.ZipFile(os.path.join(work, "zip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(64):
        z.writestr("p%02d.mag" % i, big)

def lzh_member(name, data, claimed):
    out = bytearray([0, 0]) + b"-lh0-" + struct.pack("<III", len(data), claimed, 0x58703B2C)
    out += bytes([0x20, 0, len(name)]) + name + struct.pack("<H", 0)
    out[0] = len(out) - 2
    out[1] = sum(out[2:]) & 255
    return bytes(out) + data

with open(os.path.join(work, "lzh100.lzh"), "wb") as f:
    for i in range(100):
        f.write(lzh_member(b"M%03d.MAG" % i, b"MAKI02  " + bytes(100), 63 << 20))
    f.write(b"\0")

# A 640x400 picture: every flag 0 and the pixel data a pattern.
small = mag(640, 400, bytes(640 // 8 * 400 // 8), bytes((i * 7) & 255 for i in range(128000)))
with open(os.path.join(work, "small.mag"), "wb") as f:
    f.write(small)
with open(os.path.join(work, "small2.mag"), "wb") as f:
    f.write(small)
with open(os.path.join(work, "big.mag"), "wb") as f:
    f.write(big)
for name, tail in (("sparse2g.mag", 2 << 30), ("tail100m.mag", 100 << 20)):
    with open(os.path.join(work, name), "wb") as f:
        f.write(small)
        f.truncate(len(small) + tail)
with open(os.path.join(work, "sparse3g.bin"), "wb") as f:
    f.truncate(3 << 30)
EOF

measure() {  # NAME COMMAND...: peak RSS in MB, seconds, status
  local name=$1
  shift
  rm -rf "$work/out"
  mkdir "$work/out"
  /usr/bin/time -f "%M %e %x" -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  read -r kb seconds status < <(tail -1 "$work/time")
  printf '%-22s peak %7.1f MB  %6.2f s  status %s  %s\n' "$name" "$(echo "$kb / 1024" | bc -l)" \
    "$seconds" "$status" "$(head -c 120 "$work/err" | head -1)"
}

cd "$work"
measure "zip64 -j$jobs" "$bin/quelo-convert" -j "$jobs" -o out zip64.zip
measure "lzh100 -j$jobs" "$bin/quelo-convert" -j "$jobs" -o out lzh100.lzh
measure "sparse3g convert" "$bin/quelo-convert" -o out sparse3g.bin
measure "sparse3g thumbnailer" "$bin/quelo-thumbnailer" -s 256 sparse3g.bin out/t.png
measure "sparse2g convert" "$bin/quelo-convert" -o out sparse2g.mag
measure "sparse2g thumbnailer" "$bin/quelo-thumbnailer" -s 256 sparse2g.mag out/t.png
measure "tail100m convert" "$bin/quelo-convert" -o out tail100m.mag
measure "tail100m thumbnailer" "$bin/quelo-thumbnailer" -s 256 tail100m.mag out/t.png
limited() {  # NAME KIB ARGS...: a batch under an address-space limit
  local name=$1 kib=$2
  shift 2
  rm -rf out && mkdir out
  local status=0
  (ulimit -v "$kib" && "$bin/quelo-convert" -o out "$@") >/dev/null 2>"$work/err" || status=$?
  printf '%-22s status %s, %s PNGs written: %s  %s\n' "$name" "$status" "$(ls out | wc -l)" \
    "$(ls out | head -4 | tr '\n' ' ')" \
    "$(head -c 160 "$work/err" | tr '\n' ' ')"
}
limited "rlimit 60 MB -j1" 61440 -j 1 small.mag tail100m.mag big.mag small2.mag
for i in $(seq 10 25); do cp small.mag "s$i.mag"; done
limited "rlimit 60 MB -j$jobs" 61440 -j "$jobs" small.mag big.mag s[0-9]*.mag
