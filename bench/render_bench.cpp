// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitor shows, made from the video hardware: the RGB frame the
// window and the terminal present (up to 60 a second) and the indexed frame
// of the PNG snapshots, on a 640x480 and a 1280x1024 planar screen and the
// 80x25 text screen, each filled with bytes from a small generator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

struct Screen {
    uint16_t ax, bx;  // the mode set through the video BIOS
    bool text;
};

const Screen screens[] = {
    {0x0012, 0, false},      // 640x480
    {0x4F02, 0x106, false},  // 1280x1024
    {0x0003, 0, true},       // 80x25 text, 640x400
};

bool show(const Screen& s) {
    pc::BootOptions options;
    std::string error;
    if (!pc::boot(options, &error)) return false;
    pc::Regs r;
    r.ax = s.ax;
    r.bx = s.bx;
    pc::int10(r);
    uint32_t state = 1;
    uint32_t bytes = s.text ? 80 * 25 : pc::plane_size();
    for (uint32_t a = 0; a < bytes; ++a)
        for (int k = 0; k < 4; ++k) {
            state = state * 1103515245u + 12345;
            pc::set_plane_byte(k, a, static_cast<uint8_t>(state >> 16));
        }
    return true;
}

void rgb_frame(benchmark::State& state) {
    const Screen& s = screens[state.range(0)];
    if (!show(s)) return state.SkipWithError("the machine did not start");
    pc::Frame frame;
    for (auto _ : state) {
        pc::render(frame);
        benchmark::DoNotOptimize(frame.rgb.data());
    }
    state.SetLabel(std::to_string(frame.width) + "x" + std::to_string(frame.height));
}
BENCHMARK(rgb_frame)->DenseRange(0, 2)->ArgName("screen")->Unit(benchmark::kMicrosecond);

void indexed_frame(benchmark::State& state) {
    const Screen& s = screens[state.range(0)];
    if (!show(s)) return state.SkipWithError("the machine did not start");
    pc::IndexedFrame frame;
    for (auto _ : state) {
        pc::render_indexed(frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetLabel(std::to_string(frame.width) + "x" + std::to_string(frame.height));
}
BENCHMARK(indexed_frame)->DenseRange(0, 2)->ArgName("screen")->Unit(benchmark::kMicrosecond);

}  // namespace
