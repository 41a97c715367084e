// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures the decode benchmarks take in rotation: the real pictures
// (and those inside the real LZH archive), the independent encoders'
// pictures and the bundled samples, each decoded "cold", as a program meets
// it: after other pictures have been decoded, so that the branch predictor
// and the caches hold their patterns, and from a file image just read.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct RotationPicture {
    std::string name;  // the file's name, "LSP.LZH/TITLE.MAG" for a member
    std::vector<uint8_t> file;
    int width = 0, height = 0;  // as stored (a 200-line picture's rows once)
    int colours = 16;
    bool mki = false;
};

// Every MAG and MKI picture of ../shared/real-pictures (LZH and ZIP
// archives opened), ../shared/independent-pictures and samples/, in name
// order within each folder; read once.  The shared folders are found as
// the tests find them (QUELO_SHARED_DIR, else ../shared beside the source
// tree or beside its folder); those missing are left out.
const std::vector<RotationPicture>& rotation();

// The pictures taken between two timed runs: the next few of the rotation.
constexpr size_t others_between = 3;
// Timed runs of each benchmark (the warm-ups between them cost more than
// the runs: a time of its own would make the small pictures' benchmarks
// take seconds); repeat the benchmarks (--benchmark_repetitions) for
// spread.
constexpr int timed_runs = 200;

// Registers name/PICTURE for every picture of the rotation; run(state, i)
// is the benchmark of picture i.
template <typename Run>
void register_each(const std::string& name, Run run) {
    const auto& pictures = rotation();
    for (size_t i = 0; i < pictures.size(); ++i) {
        benchmark::RegisterBenchmark((name + "/" + pictures[i].name).c_str(),
                                     [run, i](benchmark::State& state) { run(state, i); })
            ->UseManualTime()
            ->Iterations(timed_runs)
            ->Unit(benchmark::kMicrosecond);
    }
}

// The cold loop: before each timed call of timed() the next others_between
// pictures of the rotation go through warm_up(j), then prepare() runs (the
// file read, say); only timed() is counted.  Reports the picture's stored
// pixels per second and its size as counters.
template <typename WarmUp, typename Prepare, typename Timed>
void cold(benchmark::State& state, size_t index, WarmUp warm_up, Prepare prepare, Timed timed) {
    const auto& pictures = rotation();
    for (auto _ : state) {
        for (size_t j = 1; j <= others_between; ++j) warm_up((index + j) % pictures.size());
        prepare();
        const auto start = std::chrono::steady_clock::now();
        timed();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const RotationPicture& p = pictures[index];
    state.SetItemsProcessed(state.iterations() * p.width * p.height);
    state.counters["file_bytes"] = static_cast<double>(p.file.size());
    state.counters["pixels"] = static_cast<double>(p.width) * p.height;
}

}  // namespace bench
