// SPDX-License-Identifier: GPL-3.0-or-later
// The machine as QUELO's start-up leaves it for the display code, made by
// the program's own start-up: the adapter queries stored in the Screen, the
// option defaults, no mode entered yet.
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
#include "viewer/options.h"
#include "viewer/startup.h"

// Gives back the buffers of the last start at the end of the test program.
class ReleaseBuffers : public ::testing::Environment {
public:
    void TearDown() override { free_buffers(); }
};
inline ::testing::Environment* const release_buffers =
    ::testing::AddGlobalTestEnvironment(new ReleaseBuffers);

// Powers the machine on, before any program.
inline ::testing::AssertionResult power_on(const std::string& adapter) {
    free_buffers();
    pc::BootOptions options;
    options.adapter = adapter;
    std::string error;
    if (!pc::boot(options, &error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

// Powers the machine on and runs the program's start-up as far as the
// first word.
inline ::testing::AssertionResult start_machine(const std::string& adapter) {
    ::testing::AssertionResult on = power_on(adapter);
    if (!on) return on;
    if (!start_run()) return ::testing::AssertionFailure() << "start-up failed";
    return ::testing::AssertionSuccess();
}

// Enters a VESA mode as option -#n and the loader would; a BIOS mode (10h,
// 12h) as the defaults choose it.
inline ::testing::AssertionResult enter_mode(uint16_t mode) {
    if (mode > 255) {
        parse_options(("#" + std::to_string(mode)).c_str());
        if (settings.svga == 0) return ::testing::AssertionFailure() << "mode refused";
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
