// SPDX-License-Identifier: GPL-3.0-or-later
// Power-on against the reset for runs in a row, after what a run of the
// viewer leaves: a picture drawn in mode 12h and the text mode set again
// (video memory cleared to the text mode's blanks), or a picture left on
// the screen (-r: video memory to be cleared once more).
#include <benchmark/benchmark.h>

#include <string>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

void run_a_picture(bool back_to_text) {
    pc::Regs r;
    r.ax = 0x0012;
    pc::int10(r);
    for (uint16_t a = 0; a < 38400; a += 80) pc::vram_write(a, 0xFF);
    if (back_to_text) {
        r.ax = 0x0003;
        pc::int10(r);
    }
}

void power_on(benchmark::State& state, bool reset, bool back_to_text) {
    pc::BootOptions options;
    options.environment = {"QUELO=-k", "PATH=/usr/bin:/bin"};
    std::string error;
    if (!pc::boot(options, &error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        run_a_picture(back_to_text);
        state.ResumeTiming();
        bool ok = reset ? pc::reset(options, &error) : pc::boot(options, &error);
        benchmark::DoNotOptimize(ok);
    }
}

void BM_BootAfterTextMode(benchmark::State& state) {
    power_on(state, false, true);
}
void BM_ResetAfterTextMode(benchmark::State& state) {
    power_on(state, true, true);
}
void BM_BootAfterPictureLeft(benchmark::State& state) {
    power_on(state, false, false);
}
void BM_ResetAfterPictureLeft(benchmark::State& state) {
    power_on(state, true, false);
}

BENCHMARK(BM_BootAfterTextMode);
BENCHMARK(BM_ResetAfterTextMode);
BENCHMARK(BM_BootAfterPictureLeft);
BENCHMARK(BM_ResetAfterPictureLeft);

}  // namespace
