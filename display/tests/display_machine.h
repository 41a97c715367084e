// Powering the machine on as QUELO's start-up leaves it for the display
// code: the adapter queries stored in the Screen, the option defaults, no
// mode entered yet.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/settings.h"
#include "display/screen.h"
#include "display/vbe_query.h"
#include "display/video_bios.h"
#include "pc/machine.h"
#include "pc/pc.h"

inline uint8_t vbe_info_block[256];

inline ::testing::AssertionResult start_machine(const std::string& adapter) {
    pc::BootOptions options;
    options.adapter = adapter;
    std::string error;
    if (!pc::boot(options, &error)) return ::testing::AssertionFailure() << error;
    settings = Settings{};
    screen = Screen{};
    screen.vbe_info = vbe_get_controller_info(vbe_info_block) != 0 ? vbe_info_block : nullptr;
    screen.vga_present = get_display_combination() != 0xFFFF ? 1 : 0;
    settings.svga_mode = 0x6A;
    select_geometry();
    settings.clear_screen = 1;
    screen.wanted_mode = 0x12;
    screen.svga_width = 800;
    screen.svga_height = 600;
    screen.win_size_kb = 64;
    screen.win_granularity_kb = 64;
    return ::testing::AssertionSuccess();
}

// Enters a VESA mode as option -#n and the loader would; a BIOS mode (10h,
// 12h) as the defaults choose it.
inline ::testing::AssertionResult enter_mode(uint16_t mode) {
    if (mode > 255) {
        settings.svga = 1;
        settings.svga_mode = mode;
        if (query_vesa_mode() == 0) return ::testing::AssertionFailure() << "mode refused";
        select_geometry();
    }
    enter_video_mode();
    if (screen.current_mode != mode) {
        return ::testing::AssertionFailure() << "entered mode " << screen.current_mode;
    }
    return ::testing::AssertionSuccess();
}

// The window calls (AX=4F05h) of the BIOS log, as (window, position).
struct WindowCall {
    uint8_t window;
    uint16_t position;
    bool operator==(const WindowCall&) const = default;
};

inline std::vector<WindowCall> window_calls() {
    std::vector<WindowCall> calls;
    for (const pc::BiosCall& call : pc::bios_calls()) {
        if (call.ax == 0x4F05) calls.push_back({static_cast<uint8_t>(call.bx), call.dx});
    }
    return calls;
}

inline void PrintTo(const WindowCall& call, std::ostream* out) {
    *out << (call.window == 0 ? "A" : "B") << "@" << call.position;
}
