// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding the 1024x768 sample picture (samples/wide.mag) on the VESA mode
// 104h (option -#260) while a front end shows the screen: none, or the
// window drawn on the X server directly or by SDL, which presents frames
// from the decoder's keyboard polls.  The window's benchmarks need an X
// server (DISPLAY); each opens its window once and shows every picture
// decoded into it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "decode/mag.h"
#include "host/front_ends.h"
#include "host/window.h"
#include "host/window_sdl.h"
#include "host/window_x11.h"
#include "pc/machine.h"

namespace {

// The machine as start-up leaves it with the option -#260, and the file as
// the loader does.
bool start_wide(const std::vector<uint8_t>& file) {
    return bench::start(0x104) && bench::load_mag(file);
}

std::vector<uint8_t> wide_file() {
    std::ifstream in(std::string(QUELO_SOURCE_DIR) + "/samples/wide.mag", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void decode_wide(benchmark::State& state, pc::FrontEnd* front_end) {
    std::vector<uint8_t> file = wide_file();
    if (file.empty() || !start_wide(file)) {
        state.SkipWithError("samples/wide.mag not shown");
        return;
    }
    pc::attach(front_end);
    for (auto _ : state) benchmark::DoNotOptimize(decode_mag());
    pc::attach(nullptr);
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}

void decode_1024x768_no_display(benchmark::State& state) {
    host::NoneFrontEnd none;
    decode_wide(state, &none);
}
BENCHMARK(decode_1024x768_no_display)->Unit(benchmark::kMillisecond);

void decode_window(benchmark::State& state, std::unique_ptr<host::WindowFrontEnd>& window,
                   bool (*available)(), std::unique_ptr<host::WindowSystem> (*make)()) {
    if (!available()) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    if (!window) window = std::make_unique<host::WindowFrontEnd>(make());
    std::vector<uint8_t> file = wide_file();
    if (file.empty() || !start_wide(file) || !window->open()) {
        state.SkipWithError("no window");
        return;
    }
    int frames_before = window->frames_presented();
    pc::attach(window.get());
    for (auto _ : state) benchmark::DoNotOptimize(decode_mag());
    pc::attach(nullptr);
    state.counters["frames_per_picture"] =
        static_cast<double>(window->frames_presented() - frames_before) /
        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}

void decode_1024x768_window_x11(benchmark::State& state) {
    static std::unique_ptr<host::WindowFrontEnd> window;
    decode_window(state, window, host::x11_display_available, host::make_x11_window_system);
}
BENCHMARK(decode_1024x768_window_x11)->Unit(benchmark::kMillisecond);

void decode_1024x768_window_sdl(benchmark::State& state) {
    static std::unique_ptr<host::WindowFrontEnd> window;
    setenv("SDL_VIDEODRIVER", "x11", 0);  // SDL on the same X server
    decode_window(state, window, host::sdl_display_available, host::make_sdl_window_system);
}
BENCHMARK(decode_1024x768_window_sdl)->Unit(benchmark::kMillisecond);

}  // namespace
