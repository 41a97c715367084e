// SPDX-License-Identifier: GPL-3.0-or-later
// The VESA BIOS's display start (function 07h): the start address it sets,
// beyond the CRTC's 16 bits on the large modes, what it returns, where it
// refuses, and the screen the monitor then shows.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::power_on;
using machine_test::video_bios;

TEST(DisplayStart, SetsAndReturnsTheStartBeyondSixteenBits) {
    struct Case {
        uint16_t mode;     // VESA mode
        uint16_t pitch;    // bytes of a scan line: width / 8
        uint8_t bl;        // 00h, or 80h (during vertical retrace)
        uint16_t x, line;  // CX, DX
    };
    const Case cases[] = {
        {0x102, 100, 0x00, 0, 599}, {0x104, 128, 0x00, 0, 0},    {0x104, 128, 0x00, 0, 511},
        {0x104, 128, 0x00, 0, 512}, {0x104, 128, 0x80, 0, 767},  {0x104, 128, 0x00, 64, 600},
        {0x106, 160, 0x00, 0, 410}, {0x106, 160, 0x00, 0, 1023}, {0x106, 160, 0x00, 1272, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << c.mode << std::dec << " line "
                                        << c.line << " pixel " << c.x);
        power_on("svga");
        ASSERT_EQ(video_bios(0x4F02, c.mode).ax, 0x004F);
        uint32_t start = uint32_t{c.line} * c.pitch + c.x / 8;
        EXPECT_EQ(video_bios(0x4F07, c.bl, c.x, c.line).ax, 0x004F);
        EXPECT_EQ(pc::display_start_address(), start);
        // The CRTC holds the low 16 bits.
        EXPECT_EQ(pc::crtc_reg(0x0C), (start >> 8) & 0xFF);
        EXPECT_EQ(pc::crtc_reg(0x0D), start & 0xFF);
        pc::Regs got = video_bios(0x4F07, 0x01);
        EXPECT_EQ(got.ax, 0x004F);
        EXPECT_EQ(got.bx, 0);
        EXPECT_EQ(got.cx, c.x);
        EXPECT_EQ(got.dx, c.line);
        // A mode set starts the display at 0 again, extended bits too.
        ASSERT_EQ(video_bios(0x4F02, c.mode).ax, 0x004F);
        EXPECT_EQ(pc::display_start_address(), 0u);
    }
}

TEST(DisplayStart, RefusedWhereItCannotBe) {
    struct Case {
        const char* what;
        const char* adapter;
        uint16_t mode;  // 0: the text mode of power-on
        uint16_t bx, cx, dx;
        uint16_t ax;  // returned
    };
    const Case cases[] = {
        {"text mode", "svga", 0, 0x0000, 0, 10, 0x014F},
        {"beyond video memory", "svga", 0x106, 0x0000, 0, 1639, 0x014F},  // 1639 x 160 > 256 KB
        {"an unknown subfunction", "svga", 0x104, 0x0002, 0, 10, 0x014F},
        {"BH not 0", "svga", 0x104, 0x0100, 0, 10, 0x014F},
        {"no VESA BIOS", "vga", 0x12, 0x0000, 0, 10, 0x4F07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        power_on(c.adapter);
        if (c.mode != 0) video_bios(c.mode < 0x100 ? c.mode : 0x4F02, c.mode < 0x100 ? 0 : c.mode);
        uint32_t before = pc::display_start_address();
        EXPECT_EQ(video_bios(0x4F07, c.bx, c.cx, c.dx).ax, c.ax);
        EXPECT_EQ(pc::display_start_address(), before);
    }
}

TEST(DisplayStart, TheMonitorShowsTheRowAtTheStart) {
    // 1280x1024: row 600 begins at byte 96000 of a plane, beyond 16 bits
    // (wrapped to 16 bits the start would fall mid-row 190, where nothing
    // is).  Its first byte holds colour 15 (all planes): the monitor's first
    // line begins with eight pixels of colour 15.
    power_on("svga");
    ASSERT_EQ(video_bios(0x4F02, 0x106).ax, 0x004F);
    for (int plane = 0; plane < 4; ++plane) pc::set_plane_byte(plane, 600 * 160, 0xFF);
    pc::clear_screen_changed();
    ASSERT_EQ(video_bios(0x4F07, 0x00, 0, 600).ax, 0x004F);
    EXPECT_TRUE(pc::screen_changed());
    pc::IndexedFrame frame;
    ASSERT_TRUE(pc::render_indexed(frame));
    ASSERT_EQ(frame.width, 1280);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(frame.pixels[b], 0xFF) << b;
    EXPECT_EQ(frame.pixels[4], 0x00);
    EXPECT_EQ(frame.pixels[frame.stride], 0x00) << "the line below: row 601";
}

}  // namespace
