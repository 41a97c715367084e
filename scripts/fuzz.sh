#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS (default 60)
# on its seed corpus in fuzz/corpus/NAME, with FUZZ_JOBS worker processes
# (default 1).  New inputs go to FUZZ_CORPUS_DIR/NAME (default: a scratch
# directory, removed afterwards), never into the repository; a crash leaves
# its input in build-fuzz/artifacts.  FUZZ_TARGETS chooses targets by name
# (default: all, e.g. "mag mki quelo").  Exits non-zero when a target fails.
#
# Each target's input is capped at what its largest real picture needs:
#   mag    a 640x400 picture of 256 colours stored without one copy
#          (flags 72,000 bytes, pixels 256,000, header and palette) and the
#          settings byte
#   mki    the largest MKI file (96 + 1,000 + 16,000 + 128,000 bytes) and
#          the settings byte
#   quelo  its lines and three files of the sizes above
#   archive  the reads byte and an archive of 200,000 bytes: past the first
#          128 KiB a self-extracting program is searched, and across the
#          64 KiB pieces the reader reads ahead
#   picture, picture_diff  the choice byte and a MAG file as large as mag's
#   encode the option bytes and the largest MKI file (pictures of more than
#          16,384 pixels are left to the tests, but for MKI to MKI)
#   pixbuf_loader  its three bytes of choices and picture's input
#   convert_output  the options byte and ten files of two bytes
# The picture library's targets and the gdk-pixbuf loader's start from the
# MAG and MKI seeds and fuzz/picture.dict.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
build_dir=build-fuzz
cmake -S . -B "$build_dir" -DQUELO_FUZZ=ON -DQUELO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ > /dev/null
targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  for name in $FUZZ_TARGETS; do targets+=("${name}_fuzz"); done
else
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build "$build_dir" -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]}"
mkdir -p "$build_dir/artifacts"

max_len() {
  case $1 in
    mag) echo 330001 ;;
    mki) echo 145097 ;;
    picture | picture_diff) echo 330001 ;;
    archive) echo 200001 ;;
    encode) echo 150000 ;;
    pixbuf_loader) echo 330004 ;;
    convert_output) echo 21 ;;
    *) echo 1000000 ;;
  esac
}

seeds() {
  case $1 in
    picture | picture_diff | pixbuf_loader) echo "fuzz/corpus/mag fuzz/corpus/mki" ;;
    encode) echo "fuzz/corpus/encode" ;;
    *) echo "fuzz/corpus/$1" ;;
  esac
}

dictionary() {
  case $1 in
    picture | picture_diff | pixbuf_loader) echo fuzz/picture.dict ;;
    encode) echo fuzz/png.dict ;;
    *) echo "fuzz/$1.dict" ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  if [ -n "${FUZZ_CORPUS_DIR:-}" ]; then
    corpus="$FUZZ_CORPUS_DIR/$name"
    mkdir -p "$corpus"
  else
    corpus=$(mktemp -d)
  fi
  options=(-max_total_time="$seconds" -print_final_stats=1 -max_len="$(max_len "$name")"
           -timeout=60 -artifact_prefix="$build_dir/artifacts/")
  dict=$(dictionary "$name")
  [ -f "$dict" ] && options+=(-dict="$dict")
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  echo "fuzzing $target for $seconds s with $jobs worker(s)"
  # libimagequant's OpenMP threads: one, so that a worker's memory stays
  # that of one picture (each thread keeps the sanitizer's caches).
  # shellcheck disable=SC2046  # the seed folders are words
  OMP_NUM_THREADS=1 "$build_dir/$target" "${options[@]}" "$corpus" $(seeds "$name") || status=1
  [ -z "${FUZZ_CORPUS_DIR:-}" ] && rm -rf "$corpus"
done
exit $status
