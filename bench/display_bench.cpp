// SPDX-License-Identifier: GPL-3.0-or-later
// Row output and the soft scroll on the largest screen, 1280 x 1024 in
// mode 106h: one whole screen of rows, and one scroll of 64 rows, with a
// single window (svga) and with reads through A and writes through B
// (svga-ab).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/settings.h"
#include "display/row_output.h"
#include "display/screen.h"
#include "display/scroll.h"
#include "display/vbe_query.h"
#include "display/video_bios.h"
#include "pc/machine.h"

namespace {

uint8_t info_block[256];

bool start_1280(const char* adapter) {
    pc::BootOptions options;
    options.adapter = adapter;
    std::string error;
    if (!pc::boot(options, &error)) return false;
    settings = Settings{};
    screen = Screen{};
    screen.vbe_info = vbe_get_controller_info(info_block) != 0 ? info_block : nullptr;
    screen.vga_present = get_display_combination() != 0xFFFF ? 1 : 0;
    screen.win_size_kb = 64;
    screen.win_granularity_kb = 64;
    settings.svga = 1;
    settings.svga_mode = 0x106;
    if (query_vesa_mode() == 0) return false;
    select_geometry();
    enter_video_mode();
    return screen.current_mode == 0x106;
}

void put_plane_row_whole_screen(benchmark::State& state) {
    if (!start_1280("svga")) {
        state.SkipWithError("mode 106h not entered");
        return;
    }
    constexpr uint16_t row_bytes = 160;
    std::vector<uint8_t> row(4 * row_bytes);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 29 + 3);
    for (auto _ : state) {
        for (uint16_t r = 0; r < 1024; ++r) {
            put_plane_row(row_bytes, 0, r, row.data(), row_bytes, 0, row_bytes, screen.win_size_kb);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    state.SetBytesProcessed(state.iterations() * 1024 * 4 * row_bytes);
}
BENCHMARK(put_plane_row_whole_screen)->Unit(benchmark::kMillisecond);

void software_scroll_64_rows(benchmark::State& state, const char* adapter) {
    if (!start_1280(adapter)) {
        state.SkipWithError("mode 106h not entered");
        return;
    }
    for (uint32_t a = 0; a < 160u * 1024; ++a) {
        for (int plane = 0; plane < 4; ++plane) {
            pc::set_plane_byte(plane, a, static_cast<uint8_t>(a * 7 + plane));
        }
    }
    for (auto _ : state) {
        software_scroll(screen.width, screen.height, 64, screen.read_window, screen.write_window,
                        screen.win_size_kb);
    }
    state.SetBytesProcessed(state.iterations() * 4 * 160 * 1024);
}
BENCHMARK_CAPTURE(software_scroll_64_rows, single_window, "svga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(software_scroll_64_rows, read_a_write_b, "svga-ab")
    ->Unit(benchmark::kMillisecond);

}  // namespace
