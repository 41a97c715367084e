#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The decoders' speed, this tree against BASE, side by side: the cold
# benchmarks of bench/picture_bench.cpp and bench/decode_bench.cpp (every
# picture of the rotation, bench/pictures.h) built from this tree's bench/
# sources on both trees, and run in turns, ROUNDS times (ABBA order).  The
# machine is shared and busy, so what counts is the ratio of one round's two
# runs: printed per benchmark are the median time of each tree, the median
# of the per-round ratios (this tree / BASE), this tree's nanoseconds per
# pixel and, for picture_decode, its median ratio to read_write_bound.
# Usage: bench/scripts/decode-speed.sh [BASE] [ROUNDS] [FILTER]
#   BASE    a git revision (default main), built once into build-base-REV
#   ROUNDS  default 5
#   FILTER  a --benchmark_filter (default: every decode benchmark)
set -euo pipefail
source_dir=$(realpath "$(dirname "$0")/../..")
cd "$source_dir"
base=${1:-main}
rounds=${2:-5}
filter=${3:-'^(picture_decode|read_write_bound|picture_to_rgb|picture_to_rgba|viewer_decode)/'}
jobs=${BUILD_JOBS:-6}
# Both trees' benchmarks read the shared pictures from the same place.
export QUELO_SHARED_DIR=${QUELO_SHARED_DIR:-$(realpath "$source_dir/../shared")}

rev=$(git rev-parse --short "$base")
base_dir=$source_dir/build-base-$rev
if [ ! -d "$base_dir/src" ]; then
  mkdir -p "$base_dir/src"
  git archive "$rev" | tar -x -C "$base_dir/src"
fi
# The same benchmarks on both trees.
for file in pictures.h pictures.cpp picture_bench.cpp decode_bench.cpp bench_machine.h \
  bench_machine.cpp; do
  cp bench/$file "$base_dir/src/bench/$file"
done
cmake -S "$base_dir/src" -B "$base_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$base_dir/build" -j "$jobs" --target quelo_bench > /dev/null
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j "$jobs" --target quelo_bench > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # tree round
  local binary=$base_dir/build/quelo_bench
  [ "$1" = this ] && binary=$build/quelo_bench
  "$binary" --benchmark_filter="$filter" --benchmark_format=json > "$work/$1.$2.json" 2> /dev/null
}
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then run base "$round"; run this "$round"
  else run this "$round"; run base "$round"; fi
done

python3 - "$work" "$rounds" "$rev" << 'EOF'
import json, statistics, sys
work, rounds, rev = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def load(tree, r):
    out = {}
    for b in json.load(open(f"{work}/{tree}.{r}.json"))["benchmarks"]:
        name = b["name"].split("/iterations:")[0]
        out[name] = (b["real_time"] * {"ns": 1e-3, "us": 1, "ms": 1e3}[b["time_unit"]], b.get("pixels", 0))
    return out
base = [load("base", r) for r in range(1, rounds + 1)]
this = [load("this", r) for r in range(1, rounds + 1)]
med = statistics.median
print(f"{'benchmark':58} {rev:>10} {'this':>10} {'ratio':>7} {'ns/px':>7} {'/bound':>7}")
for name in this[0]:
    if name not in base[0]:
        continue
    t_base = med(b[name][0] for b in base)
    t_this = med(t[name][0] for t in this)
    ratio = med(t[name][0] / b[name][0] for t, b in zip(this, base))
    pixels = this[0][name][1]
    per_pixel = 1000 * t_this / pixels if pixels else 0
    bound = ""
    if name.startswith("picture_decode/"):
        other = "read_write_bound/" + name.split("/", 1)[1]
        if other in this[0]:
            bound = f"{med(t[name][0] / t[other][0] for t in this):7.1f}"
    print(f"{name:58} {t_base:10.1f} {t_this:10.1f} {ratio:7.3f} {per_pixel:7.3f} {bound:>7}")
print("times in microseconds, medians over", rounds, "rounds; ratio: median of this/base per round")
EOF
