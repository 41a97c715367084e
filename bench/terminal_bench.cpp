// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's half blocks: one frame of a picture printed by chafa at
// 100 x 37 cells in each canvas mode, the pictures taken in rotation from
// ../shared/real-pictures, ../shared/independent-pictures and samples/ (as
// RGB at their screen size).  Beside each, the nearest-colour printing
// without dithering that the terminal used before, for the ratio.
#include <benchmark/benchmark.h>
#include <chafa.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/terminal_blocks.h"
#include "picture/picture.h"

namespace {

// One decoded picture as packed RGB: rgb holds height rows of width * 3 bytes with no padding
// between them, the layout print_nearest describes to chafa.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Reads and decodes everything on the first call and keeps it until the program ends, so both
// benchmarks and every canvas mode print the same frames and no file work falls inside a timed
// loop.
const std::vector<Frame>& frames() {
    static const std::vector<Frame> all = [] {
        std::vector<Frame> out;
        std::string source = QUELO_SOURCE_DIR;
        for (const std::string& dir :
             {source + "/../shared/real-pictures", source + "/../shared/independent-pictures",
              source + "/samples"}) {
            // The iterator below is made without an error_code and would throw on a missing
            // directory.
            if (!std::filesystem::is_directory(dir)) continue;
            std::vector<std::filesystem::path> paths;
            for (const auto& entry : std::filesystem::directory_iterator(dir))
                paths.push_back(entry.path());
            // Directory order is unspecified; sorting keeps the rotation the same from run to run.
            std::sort(paths.begin(), paths.end());
            for (const auto& path : paths) {
                std::ifstream in(path, std::ios::binary);
                std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
                picture::Picture p;
                // No filter on extensions is needed: whatever does not decode is left out.
                if (!picture::decode(bytes.data(), bytes.size(), &p)) continue;
                Frame f;
                f.width = p.header.width;
                // The height must count the rows to_rgb writes, hence the same flag in both calls.
                f.height = picture::display_height(p.header, true);
                picture::to_rgb(p, true, &f.rgb);
                out.push_back(std::move(f));
            }
        }
        return out;
    }();
    return all;
}

// What the terminal printed before: each half cell the nearest fixed colour.
std::string print_nearest(const Frame& f, ChafaCanvasMode mode, ChafaTermInfo* info) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    // U+2580, the upper half block, is the only symbol allowed: foreground colours the upper half
    // of a cell and background the lower, so 100 x 37 cells show 100 x 74 colours.
    chafa_symbol_map_add_by_range(symbols, 0x2580, 0x2580);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, mode);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_DIN99D);
    chafa_canvas_config_set_geometry(config, 100, 37);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, f.rgb.data(), f.width, f.height,
                                 f.width * 3);
    GString* printed = chafa_canvas_print(canvas, info);
    // Copied by length before the GString and its buffer are freed.
    std::string text(printed->str, printed->len);
    g_string_free(printed, TRUE);
    // Drops the references the three _new calls gave; info stays the caller's.
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
    return text;
}

void blocks(benchmark::State& state, bool dithered) {
    const std::vector<Frame>& all = frames();
    if (all.empty()) {
        state.SkipWithError("no pictures");
        return;
    }
    auto mode = static_cast<ChafaCanvasMode>(state.range(0));
    // The fallback description does not depend on the terminal the benchmark runs in. The
    // reference is released after the loop.
    ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
    size_t next = 0;
    for (auto _ : state) {
        // With three pictures the iterations take 0, 1, 2, 0, 1 and so on.
        const Frame& f = all[next++ % all.size()];
        // Building and freeing the text is timed too, and for print_nearest also its config,
        // symbol map and canvas.
        std::string text =
            dithered ? host::print_blocks(f.rgb.data(), f.width, f.height, 100, 37, mode, info)
                     : print_nearest(f, mode, info);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["pictures"] = static_cast<double>(all.size());
    chafa_term_info_unref(info);
}

void BM_TerminalBlocks(benchmark::State& state) {
    blocks(state, true);
}
void BM_TerminalBlocksNearest(benchmark::State& state) {
    blocks(state, false);
}

// Starts without an arrow because the uses below supply it; each Arg becomes one run, read as
// state.range(0).
#define CANVAS_MODES                        \
    Arg(CHAFA_CANVAS_MODE_INDEXED_240)      \
        ->Arg(CHAFA_CANVAS_MODE_INDEXED_16) \
        ->Arg(CHAFA_CANVAS_MODE_INDEXED_8)
BENCHMARK(BM_TerminalBlocks)->CANVAS_MODES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalBlocksNearest)->CANVAS_MODES->Unit(benchmark::kMillisecond);

}  // namespace
