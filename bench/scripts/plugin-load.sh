#!/usr/bin/env bash
# Each plug-in's load of a 640x400 MAG picture against the same call loading
# the same picture as PNG (the PNG quelo-convert writes of it), side by side:
# gdk_pixbuf_new_from_file for the gdk-pixbuf loader, QImageReader::read for
# the Qt 5 and the Qt 6 plug-in (build/plugin_load_bench_*, Google Benchmark,
# the two loads interleaved at random, REPS repetitions, medians).  The
# pictures, in rotation: samples/sunset.mag and the other encoders'
# 640x400 MAG pictures (../shared/independent-pictures, when there).  Also
# gdk-pixbuf-pixdata of each, whole processes, MAG and PNG runs alternating.
# Usage: bench/scripts/plugin-load.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(dirname "$0")
source_dir=$(realpath "$here/../..")
build=$(realpath "${1:-build}")
reps=${REPS:-15}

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
export QUELO_BENCH_PICTURES=$(IFS=:; echo "${stems[*]}")
echo "pictures: $(cd "$work" && ls ./*.mag | xargs -n1 basename | tr '\n' ' ')"

loader=$(find "$build/plugins/gdk-pixbuf" -name 'libpixbufloader-quelo.so' | head -1)
moduledir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
"$query" "$moduledir"/*.so "$loader" >"$work/loaders.cache"
mkdir -p "$work/mime/packages"
cp "$source_dir/desktop/quelo-mime.xml" "$work/mime/packages/quelo.xml"
update-mime-database "$work/mime" 2>/dev/null
export GDK_PIXBUF_MODULE_FILE="$work/loaders.cache"
export XDG_DATA_DIRS="$work:/usr/local/share:/usr/share"

# The medians of BM_Load/mag and BM_Load/png, and their ratio.
ratio() {
  awk -F, '/BM_Load\/(mag|png)_median/ {gsub(/"/, "", $1); split($1, n, "[/_]"); t[n[3]] = $3}
    END {printf "  MAG %.1f us, PNG %.1f us: MAG / PNG = %.2f\n", t["mag"], t["png"], t["mag"] / t["png"]}'
}

run() {  # name program [environment]
  echo "== $1 =="
  env "${@:3}" "$2" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | ratio
}
run "gdk_pixbuf_new_from_file" "$build/plugin_load_bench_gdk_pixbuf"
for qt in 5 6; do
  [ -x "$build/plugin_load_bench_qt$qt" ] || continue
  run "QImageReader, Qt $qt" "$build/plugin_load_bench_qt$qt" QT_PLUGIN_PATH="$build/plugins/qt/qt$qt"
done

# Whole processes, the two runs of each pair one after the other, the pairs
# RUNS times: the median of each and the median of the pairs' ratios.
cat >"$work/interleave.c" <<'C'
/* interleave RUNS A... -- B...: runs A and B alternately, RUNS times each,
   their output thrown away; prints the medians in ms and the median of the
   ratios A / B of the pairs. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
extern char** environ;
static double run(char** argv) {
    struct timespec t0, t1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 1, 0);
    pid_t pid;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (posix_spawn(&pid, argv[0], &fa, NULL, argv, environ) != 0) exit(2);
    int status;
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    posix_spawn_file_actions_destroy(&fa);
    return (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
}
static int cmp(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}
static double median(double* v, int n) {
    qsort(v, n, sizeof *v, cmp);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
int main(int argc, char** argv) {
    int runs = atoi(argv[1]), split = 2;
    while (split < argc && strcmp(argv[split], "--") != 0) ++split;
    argv[split] = NULL;
    char** a = argv + 2;
    char** b = argv + split + 1;
    double *ta = malloc(runs * sizeof *ta), *tb = malloc(runs * sizeof *tb),
           *r = malloc(runs * sizeof *r);
    for (int i = 0; i < 3; ++i) run(a), run(b);
    for (int i = 0; i < runs; ++i) {
        ta[i] = run(a);
        tb[i] = run(b);
        r[i] = ta[i] / tb[i];
    }
    double ratio = median(r, runs);
    printf("%.2f ms %.2f ms %.2f\n", median(ta, runs), median(tb, runs), ratio);
    return 0;
}
C
cc -O2 -o "$work/interleave" "$work/interleave.c"
echo "== gdk-pixbuf-pixdata, whole processes ($((reps * 10)) pairs, medians) =="
pixdata=$(command -v gdk-pixbuf-pixdata)
for stem in "${stems[@]}"; do
  "$work/interleave" $((reps * 10)) "$pixdata" "$stem.mag" "$work/out" -- "$pixdata" "$stem.png" \
    "$work/out" | awk -v n="$(basename "$stem")" \
    '{printf "  %s: MAG %s ms, PNG %s ms: median of MAG / PNG = %s\n", n, $1, $3, $5}'
done
