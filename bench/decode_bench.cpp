// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's decoders to the virtual screen, on every picture of the
// rotation, cold (bench/pictures.h): viewer_decode/P loads the file image
// as the loader does and times decode_mag or decode_mki in the VESA mode
// 104h (1024x768) with the hard scroll, so that every row of every picture
// is decoded and written (256-colour pictures dithered, as always); the
// next pictures of the rotation are decoded between two timed runs.  The
// counter allocs_per_picture counts the operator new calls during the
// decoding (the decoders themselves take no memory).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/pictures.h"
#include "common/settings.h"
#include "common/shared.h"
#include "decode/mag.h"
#include "decode/mki.h"
#include "display/screen.h"
#include "display/scroll.h"
#include "pc/pc.h"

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

using bench::rotation;

// The file image as the loader leaves it, the display start back at row 0
// as the loader puts it for the hard scroll.
void load(size_t index) {
    const bench::RotationPicture& p = rotation()[index];
    if (!p.mki) {
        bench::load_mag(p.file);
    } else {
        bench::load_image(p.file);
        file_kind = p.file[6] == 'B' ? 2 : 1;
    }
    hardware_scroll(0, static_cast<uint16_t>(screen.width / 8), screen.height, screen.vga_present);
}

uint8_t decode() {
    return file_kind == 3 ? decode_mag() : decode_mki(file_kind);
}

void viewer_decode(benchmark::State& state, size_t index) {
    if (!bench::start(0x104)) {
        state.SkipWithError("machine not started");
        return;
    }
    settings.scroll_mode = 2;
    uint64_t counted = 0;
    bench::cold(
        state, index, [](size_t i) { load(i), decode(); }, [&] { load(index); },
        [&] {
            const uint64_t before = allocations.load();
            benchmark::DoNotOptimize(decode());
            counted += allocations.load() - before;
        });
    state.counters["allocs_per_picture"] =
        static_cast<double>(counted) / static_cast<double>(state.iterations());
}

const int registered = [] {
    bench::register_each("viewer_decode", viewer_decode);
    return 0;
}();

}  // namespace
