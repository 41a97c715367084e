#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds QUELO and shows the bundled sample pictures (MAG, then MKI) as a
# slide show, two seconds each, then a few of them again with options: the
# tall picture with the hard scroll, the wide one on the VESA 1280x1024 mode
# dithered, the sunset in greys at 70 per cent, and the night city (MKI)
# dithered on the EGA's 350 rows with the soft scroll.  Each screen is written as a PNG snapshot
# into out/samples (QUELO_DISPLAY=png:out/samples); the wildcard is QUELO's own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh --target quelo vbelist
rm -rf out/samples
QUELO_DISPLAY=png:out/samples build/quelo 'samples/*.mag' 'samples/*.mki' \
  -s2 samples/tall -#262 -d samples/wide -- -m -t70 samples/sunset -- -e -d -s1 samples/night
echo
echo "Screens shown, as PNG snapshots in out/samples:"
ls -1 out/samples
