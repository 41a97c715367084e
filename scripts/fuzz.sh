#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS (default 60) on
# its seed corpus in fuzz/corpus/NAME.  New inputs go to a scratch directory,
# never into the repository; a crash leaves its input in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-60}
build_dir=build-fuzz
cmake -S . -B "$build_dir" -DQUELO_FUZZ=ON -DQUELO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ > /dev/null
targets=()
for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"
mkdir -p "$build_dir/artifacts"
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  scratch=$(mktemp -d)
  echo "fuzzing $target for $seconds s"
  "$build_dir/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build_dir/artifacts/" "$scratch" "fuzz/corpus/$name"
  rm -rf "$scratch"
done
