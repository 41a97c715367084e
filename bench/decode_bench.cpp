// The MAG decoder to the virtual screen: a 640x400 16-colour picture in
// mode 12h, and a 1024x1024 256-colour picture (always dithered) in the
// VESA mode 104h (1024x768), stopping at the bottom of the screen as by
// default and running through all its rows with the hard scroll.  The MKI
// decoder: a 640x400 picture of each kind in mode 12h, undithered and
// dithered. The counter allocs_per_picture counts the operator new calls
// during the decoding (the decoders themselves take no memory).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/bench_machine.h"
#include "common/settings.h"
#include "common/shared.h"
#include "decode/mag.h"
#include "decode/mki.h"
#include "tools/magenc/magenc.h"

namespace {
std::atomic<uint64_t> allocations{0};
}

// GCC takes the free of a replaced operator delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// A picture with flat areas, repeated patterns and noise, as drawings have.
magenc::Picture picture(int width, int height, bool colours_256) {
    magenc::Picture p;
    p.width = width;
    p.height = height;
    p.colours_256 = colours_256;
    int colours = colours_256 ? 256 : 16;
    for (int i = 0; i < colours; ++i)
        p.palette.push_back({static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 73 + 5),
                             static_cast<uint8_t>(i * 151 + 90)});
    p.pixels.resize(static_cast<size_t>(width) * height);
    uint32_t state = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345;
            int area = (x / 64 + y / 48) % 4;
            uint32_t v = area == 0   ? (x / 64) * 3 + (y / 48)         // flat
                         : area == 1 ? (x / 2 + y) / 4                 // bands
                         : area == 2 ? ((x / 4) ^ (y / 4)) * 5         // checks
                                     : (state >> 16) % (colours / 4);  // noise
            p.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v % colours);
        }
    }
    return p;
}

void run(benchmark::State& state, uint16_t vesa_mode, int width, int height, bool colours_256,
         uint8_t scroll_mode) {
    if (!bench::start(vesa_mode) ||
        !bench::load_mag(magenc::encode(picture(width, height, colours_256)))) {
        state.SkipWithError("machine not started or file not loaded");
        return;
    }
    settings.scroll_mode = scroll_mode;
    uint64_t before = allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(decode_mag());
    state.counters["allocs_per_picture"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["file_bytes"] = file_length;
    state.SetItemsProcessed(state.iterations() * width * height);
}

void decode_640x400_16_colours(benchmark::State& state) {
    run(state, 0, 640, 400, false, 0);
}
BENCHMARK(decode_640x400_16_colours)->Unit(benchmark::kMicrosecond);

void decode_1024x1024_256_colours(benchmark::State& state) {
    run(state, 0x104, 1024, 1024, true, 0);
}
BENCHMARK(decode_1024x1024_256_colours)->Unit(benchmark::kMicrosecond);

void decode_1024x1024_256_colours_hard_scroll(benchmark::State& state) {
    run(state, 0x104, 1024, 1024, true, 2);
}
BENCHMARK(decode_1024x1024_256_colours_hard_scroll)->Unit(benchmark::kMicrosecond);

// The same drawing as an MKI picture of the given kind.
magenc::MkiPicture mki_picture(bool kind_b) {
    magenc::Picture drawn = picture(magenc::mki_width, magenc::mki_height, false);
    magenc::MkiPicture p;
    p.kind_b = kind_b;
    p.palette = drawn.palette;
    p.pixels = drawn.pixels;
    return p;
}

void run_mki(benchmark::State& state, bool kind_b, uint8_t dither) {
    if (!bench::start(0) || !bench::load_image(magenc::encode_mki(mki_picture(kind_b)))) {
        state.SkipWithError("machine not started or file not loaded");
        return;
    }
    file_kind = kind_b ? 2 : 1;
    settings.dither = dither;
    uint64_t before = allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(decode_mki(file_kind));
    state.counters["allocs_per_picture"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["file_bytes"] = file_length;
    state.SetItemsProcessed(state.iterations() * magenc::mki_width * magenc::mki_height);
}

void decode_mki_a_640x400(benchmark::State& state) {
    run_mki(state, false, 0);
}
BENCHMARK(decode_mki_a_640x400)->Unit(benchmark::kMicrosecond);

void decode_mki_b_640x400(benchmark::State& state) {
    run_mki(state, true, 0);
}
BENCHMARK(decode_mki_b_640x400)->Unit(benchmark::kMicrosecond);

void decode_mki_a_640x400_dithered(benchmark::State& state) {
    run_mki(state, false, 1);
}
BENCHMARK(decode_mki_a_640x400_dithered)->Unit(benchmark::kMicrosecond);

void decode_mki_b_640x400_dithered(benchmark::State& state) {
    run_mki(state, true, 1);
}
BENCHMARK(decode_mki_b_640x400_dithered)->Unit(benchmark::kMicrosecond);

}  // namespace
