#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Each plug-in's load of a 640x400 MAG picture against the same call loading
# the same picture as PNG (the PNG quelo-convert writes of it), side by side:
#   - in one process (build/plugin_load_bench_*, Google Benchmark, the two
#     loads interleaved at random, REPS repetitions, medians):
#     gdk_pixbuf_new_from_file for the gdk-pixbuf loader, QImageReader::read
#     for the Qt 5 and the Qt 6 plug-in;
#   - whole processes (bench/scripts/interleave.py, ROUNDS rounds):
#     gdk-pixbuf-pixdata (gdk_pixbuf_new_from_file) of the MAG and of the PNG.
# The pictures, in rotation: samples/sunset.mag and the other encoders'
# 640x400 MAG pictures (../shared/independent-pictures, when there).  With a
# second build directory, its plug-ins the same way (the in-process
# programs are this build's), and in the same rounds of whole processes.
# Usage: bench/scripts/plugin-load.sh [BUILD_DIR [OTHER_BUILD_DIR]]
#        (default: build; REPS=15, ROUNDS=100)
set -euo pipefail
here=$(dirname "$0")
source_dir=$(realpath "$here/../..")
build=$(realpath "${1:-build}")
other=${2:+$(realpath "$2")}
reps=${REPS:-15}
rounds=${ROUNDS:-100}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

stems=()
for mag in "$source_dir/samples/sunset.mag" \
  "$source_dir"/../shared/independent-pictures/{plasma_640x400_16,plasma_640x400_256,tiles_640x400_16_every_code}.mag; do
  [ -f "$mag" ] || continue
  name=$(basename "$mag" .mag)
  cp "$mag" "$work/$name.mag"
  "$build/quelo-convert" -o "$work" "$work/$name.mag" >/dev/null
  stems+=("$work/$name")
done
printf '%s\n' "${stems[@]}" >"$work/pictures"
export QUELO_BENCH_PICTURES=$(IFS=:; echo "${stems[*]}")
echo "pictures: $(cd "$work" && ls ./*.mag | xargs -n1 basename | tr '\n' ' ')"

# A loaders' cache of the system's loaders and a build's (into $2).
moduledir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
cache_of() {
  "$query" "$moduledir"/*.so "$(find "$1/plugins/gdk-pixbuf" -name 'libpixbufloader-quelo.so' | head -1)" >"$2"
}
cache_of "$build" "$work/loaders.cache"
[ -n "$other" ] && cache_of "$other" "$work/other-loaders.cache"
mkdir -p "$work/mime/packages"
cp "$source_dir/desktop/quelo-mime.xml" "$work/mime/packages/quelo.xml"
update-mime-database "$work/mime" 2>/dev/null
export XDG_DATA_DIRS="$work:/usr/local/share:/usr/share"

# The medians of BM_Load/mag and BM_Load/png, and their ratio.
ratio() {
  awk -F, '/BM_Load\/(mag|png)_median/ {gsub(/"/, "", $1); split($1, n, "[/_]"); t[n[3]] = $3}
    END {if (t["png"] > 0) printf "  MAG %.1f us, PNG %.1f us: MAG / PNG = %.2f\n", t["mag"], t["png"], t["mag"] / t["png"]
         else print "  (no figures: the plug-in did not load the pictures)"}'
}
bench() {  # title program [VAR=VALUE...]
  echo "== $1 =="
  env "${@:3}" "$2" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | ratio
}
for which in build other; do
  dir=${!which}
  [ -n "$dir" ] || continue
  cache=$work/loaders.cache
  [ "$which" = other ] && cache=$work/other-loaders.cache
  bench "gdk_pixbuf_new_from_file, the loader of $dir" "$build/plugin_load_bench_gdk_pixbuf" \
    GDK_PIXBUF_MODULE_FILE="$cache"
  for qt in 5 6; do
    plugins=$dir/plugins/qt/qt$qt
    [ -d "$plugins" ] || plugins=$dir/plugins/qt  # a build of the Qt 6 plug-in alone
    [ -x "$build/plugin_load_bench_qt$qt" ] && [ -d "$plugins/imageformats" ] || continue
    [ "$qt" = 5 ] && [ "$plugins" = "$dir/plugins/qt" ] && continue
    bench "QImageReader of Qt $qt, the plug-in of $dir" "$build/plugin_load_bench_qt$qt" \
      QT_PLUGIN_PATH="$plugins"
  done
done

echo "== gdk-pixbuf-pixdata, whole processes =="
commands=("PNG=GDK_PIXBUF_MODULE_FILE=$work/loaders.cache gdk-pixbuf-pixdata {}.png $work/out"
  "MAG/PNG=GDK_PIXBUF_MODULE_FILE=$work/loaders.cache gdk-pixbuf-pixdata {}.mag $work/out")
[ -n "$other" ] && commands+=(
  "other MAG/PNG=GDK_PIXBUF_MODULE_FILE=$work/other-loaders.cache gdk-pixbuf-pixdata {}.mag $work/out")
/usr/bin/python3 "$here/interleave.py" -r "$rounds" --items "$work/pictures" "${commands[@]}"
