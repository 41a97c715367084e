// Decoding the 1024x768 sample picture (samples/wide.mag) on the VESA mode
// 104h (option -#260) while a front end shows the screen: none, or the
// window, which presents frames from the decoder's keyboard polls.  The
// window's benchmark needs a display server (DISPLAY); it opens its window
// once and shows every picture decoded into it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/shared.h"
#include "decode/mag.h"
#include "display/screen.h"
#include "display/vbe_query.h"
#include "display/video_bios.h"
#include "host/front_ends.h"
#include "host/window.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "viewer/options.h"
#include "viewer/startup.h"

namespace {

// Boots the machine, makes the buffers and settings as start-up does, takes
// the option -#260, enters the mode and loads the file as the loader does.
bool start_wide(const std::vector<uint8_t>& file) {
    free_buffers();
    pc::BootOptions options;
    std::string error;
    if (!pc::boot(options, &error)) return false;
    settings = Settings{};
    screen = Screen{};
    screen.vbe_info = static_cast<uint8_t*>(pc::far_alloc(256));
    if (screen.vbe_info == nullptr || vbe_get_controller_info(screen.vbe_info) == 0) return false;
    screen.vga_present = get_display_combination() != 0xFFFF ? 1 : 0;
    if (!allocate_buffers()) return false;
    settings.svga_mode = 106;
    reset_settings();
    parse_options("#260");
    if (settings.svga == 0) return false;
    screen.current_mode = 0;
    enter_video_mode();
    file_length = static_cast<uint32_t>(file.size());
    file_image = static_cast<uint8_t*>(pc::far_alloc(file_length));
    if (file_image == nullptr) return false;
    std::memcpy(file_image, file.data(), file.size());
    file_kind = 3;
    mag_header = 0;
    while (mag_header < file_length && file[mag_header] != 0x1A) ++mag_header;
    ++mag_header;
    return true;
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

void decode_1024x768_window(benchmark::State& state) {
    if (!host::WindowFrontEnd::display_available()) {
        state.SkipWithError("no display server (DISPLAY)");
        return;
    }
    static std::unique_ptr<host::WindowFrontEnd> window;
    if (!window) window = std::make_unique<host::WindowFrontEnd>();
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
BENCHMARK(decode_1024x768_window)->Unit(benchmark::kMillisecond);

}  // namespace
