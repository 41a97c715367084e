// SPDX-License-Identifier: GPL-3.0-or-later
// The title and a 105-line MAG comment drawn by the console over the
// screen, in mode 12h (640x480) and mode 104h (1024x768): with ANSI
// positions every line is placed on the screen (rows past the last are
// kept on it), without them (-a) every line break scrolls the screen.
// Each iteration writes the whole text as print_comment does; the bytes
// that reach the front end are swallowed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "common/settings.h"
#include "common/shared.h"
#include "display/screen.h"
#include "display/video_bios.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "viewer/comment.h"
#include "viewer/options.h"

namespace {

class Swallow : public pc::FrontEnd {
public:
    void console_write(int, const uint8_t*, std::size_t count) override { bytes += count; }
    uint64_t bytes = 0;
};

Swallow swallow;

// "MAKI02  ", machine, user, a first line and 104 more of 60 to 63
// characters, kanji, kana and ASCII, some indented.
std::string comment_text() {
    std::string text = "MAKI02  QLO quelo             \x8A\xBF\x8E\x9A first line\r\n";
    for (int line = 0; line < 104; ++line) {
        text += std::string(line % 4, ' ');
        for (int k = 0; k < 4; ++k) text += "\x8E\xCA\x90\x5E \xB6\xC0\xB6\xC5 text ";
        text += "\r\n";
    }
    return text + "\x1A";
}

void run(benchmark::State& state, uint16_t vesa_mode, uint8_t use_ansi) {
    pc::BootOptions options;
    std::string error;
    if (!pc::boot(options, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    pc::attach(&swallow);
    settings = Settings{};
    screen = Screen{};
    settings.svga_mode = 106;
    reset_settings();
    settings.use_ansi = use_ansi;
    screen.width = vesa_mode ? 1024 : 640;
    screen.height = vesa_mode ? 768 : 480;
    screen.wanted_mode = vesa_mode ? vesa_mode : 0x12;
    if (vesa_mode)
        vbe_set_mode(vesa_mode);
    else
        vga_set_mode(0x12);
    std::string text = comment_text();
    file_length = static_cast<uint32_t>(text.size());
    file_image = static_cast<uint8_t*>(pc::far_alloc(file_length));
    std::memcpy(file_image, text.data(), text.size());
    swallow.bytes = 0;
    for (auto _ : state) print_comment("PICTURES/SAMPLE.MAG", 3);
    state.counters["bytes_per_screen"] =
        static_cast<double>(swallow.bytes) / static_cast<double>(state.iterations());
    pc::far_free(file_image);
    file_image = nullptr;
    file_length = 0;
    pc::attach(nullptr);
}

void comment_105_lines_640x480(benchmark::State& state) {
    run(state, 0, 1);
}
BENCHMARK(comment_105_lines_640x480)->Unit(benchmark::kMicrosecond);

void comment_105_lines_640x480_no_ansi(benchmark::State& state) {
    run(state, 0, 0);
}
BENCHMARK(comment_105_lines_640x480_no_ansi)->Unit(benchmark::kMicrosecond);

void comment_105_lines_1024x768(benchmark::State& state) {
    run(state, 0x104, 1);
}
BENCHMARK(comment_105_lines_1024x768)->Unit(benchmark::kMicrosecond);

}  // namespace
