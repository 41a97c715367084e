#!/usr/bin/env bash
# Builds QUELO and shows the bundled sample pictures as a slide show, two
# seconds each.  Each screen is written as a PNG snapshot into out/samples
# (QUELO_DISPLAY=png:out/samples); the wildcard is QUELO's own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh --target quelo vbelist
rm -rf out/samples
QUELO_DISPLAY=png:out/samples build/quelo 'samples/*.mag'
echo
echo "Screens shown, as PNG snapshots in out/samples:"
ls -1 out/samples
