// SPDX-License-Identifier: GPL-3.0-or-later
// Where a MAG picture lands on the screen: the size test, the units of its
// position and width, the portions of a picture wider than the screen, and
// pictures with no unit at all.
#include <gtest/gtest.h>

#include "decode/tests/mag_fixture.h"

namespace mag_test {
namespace {

bool palette_calls_made() {
    for (const pc::BiosCall& call : pc::bios_calls())
        if (call.ax == 0x1000 || call.ax == 0x1010) return true;
    return false;
}

bool window_calls_made() {
    for (const pc::BiosCall& call : pc::bios_calls())
        if (call.ax == 0x4F05) return true;
    return false;
}

TEST_F(MagTest, SizeTestRefusesPositionsOutsideTheLimits) {
    struct Case {
        const char* what;
        int16_t x_start, y_start;
        int width, height;
        bool refused;
    };
    const Case cases[] = {
        {"x_start -8", -8, 0, 16, 2, true},
        {"x_end 1024", 1000, 0, 25, 2, true},
        {"y_start -1", 0, -1, 8, 2, true},
        {"y_end 1024", 0, 1000, 8, 25, true},
        {"x_end 1023 and y_end 1023", 1016, 1023, 8, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reboot();
        console.text.clear();
        pc::log_bios_calls(true);
        EXPECT_EQ(decode(test_picture(c.x_start, c.y_start, c.width, c.height)), 0);
        if (c.refused) {
            EXPECT_EQ(console.text, "disp size error\r\n");
            EXPECT_FALSE(palette_calls_made());
            EXPECT_FALSE(window_calls_made());
        } else {
            EXPECT_EQ(console.text, "");
            EXPECT_TRUE(palette_calls_made());
        }
    }
}

TEST_F(MagTest, PictureOf640x400FillsTheTopOfTheScreen) {
    magenc::Picture p = test_picture(0, 0, 640, 400);
    EXPECT_EQ(decode(p), 0);
    expect_screen(whole_picture(p, false));
}

// Pictures of various widths and positions, the whole picture on the screen.
TEST_F(MagTest, PicturesStandAtTheirOwnUnits) {
    struct Case {
        Mode mode;
        int16_t x_start, y_start;
        int width, height;
    };
    const Case cases[] = {
        {mode_vga, 0, 0, 8, 3},     {mode_vga, 0, 5, 24, 9},
        {mode_vga, 0, 0, 32, 6},  // four flag A bits a row: a flag A byte serves two rows
        {mode_vga, 13, 2, 8, 4},  // x_start 13, x_end 20: units 1 and 2, screen column 8
        {mode_vga, 3, 0, 61, 5},    {mode_vga, 64, 7, 320, 10},
        {mode_1024, 0, 0, 1024, 6}, {mode_1024, 5, 1, 1019, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x_start " << c.x_start << " width " << c.width);
        reboot();
        set_mode(c.mode);
        magenc::Picture p = test_picture(c.x_start, c.y_start, c.width, c.height);
        EXPECT_EQ(decode(p), 0);
        expect_screen(whole_picture(p, false));
    }
}

// A picture wider than the screen: which columns of its units the screen
// shows, from the screen column of its first unit to the row's end.
TEST_F(MagTest, PortionsOfWidePictures) {
    struct Case {
        Mode mode;
        bool colours_256;
        int16_t x_start;
        int width;
        uint16_t portion;
        int left, first, count;  // screen columns left.. show unit-row columns first..
    };
    const Case cases[] = {
        {mode_vga, false, 0, 1024, 0, 0, 0, 640},
        {mode_vga, false, 0, 1024, 1, 0, 192, 640},
        {mode_vga, false, 0, 1024, 2, 0, 384, 640},
        {mode_800, false, 0, 1024, 0, 0, 0, 800},
        {mode_800, false, 0, 1024, 1, 0, 112, 800},
        {mode_800, false, 0, 1024, 2, 0, 224, 800},
        {mode_1024, false, 0, 1024, 0, 0, 0, 1024},
        {mode_1024, false, 0, 1024, 1, 0, 0, 1024},
        {mode_1024, false, 0, 1024, 2, 0, 0, 1024},
        // x_end 679: the units end at 84, an overflow of 5 units
        {mode_vga, false, 0, 680, 0, 0, 0, 640},
        {mode_vga, false, 0, 680, 1, 0, 16, 640},
        {mode_vga, false, 0, 680, 2, 0, 40, 640},
        // narrower than the screen: never moved
        {mode_vga, false, 64, 320, 0, 64, 0, 320},
        {mode_vga, false, 64, 320, 1, 64, 0, 320},
        {mode_vga, false, 64, 320, 2, 64, 0, 320},
        // from column 100 past the right edge: cut at the row's end
        {mode_vga, false, 100, 900, 0, 96, 0, 544},
        {mode_vga, false, 100, 900, 1, 96, 176, 544},
        {mode_vga, false, 100, 900, 2, 96, 360, 544},
        {mode_800, false, 100, 900, 1, 96, 96, 704},
        {mode_800, false, 100, 900, 2, 96, 200, 704},
        {mode_vga, true, 0, 1024, 1, 0, 192, 640},
        {mode_vga, true, 100, 900, 2, 96, 360, 544},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.mode.width << " x_start " << c.x_start
                                        << " width " << c.width << " portion " << c.portion
                                        << (c.colours_256 ? " 256 colours" : ""));
        reboot();
        set_mode(c.mode);
        settings.portion = c.portion;
        magenc::Picture p = test_picture(c.x_start, 0, c.width, 4, c.colours_256);
        EXPECT_EQ(decode(p), 0);
        ScreenImage expected(mode.width, mode.height);
        auto rows = shown_rows(p, c.colours_256);
        for (int y = 0; y < p.height; ++y) expected.put(y, rows[y], c.left, c.first, c.count);
        expect_screen(expected);
    }
}

// x_end before x_start: no unit (or, for 256 colours, no group of 4 pixels)
// is left. The palette is loaded; no row is decoded or written.
TEST_F(MagTest, PictureWithoutUnitsShowsNothing) {
    struct Case {
        bool colours_256;
        int16_t x_start, x_end;
    };
    const Case cases[] = {
        {false, 64, 60}, {false, 64, 50}, {false, 64, -300}, {true, 12, 11}, {true, 64, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x_start " << c.x_start << " x_end " << c.x_end);
        reboot();
        magenc::Layout layout;
        std::vector<uint8_t> file =
            magenc::encode(test_picture(c.x_start, 0, 16, 4, c.colours_256), {}, &layout);
        file[layout.header + 8] = static_cast<uint8_t>(c.x_end);
        file[layout.header + 9] = static_cast<uint8_t>(c.x_end >> 8);
        load(file);
        pc::log_bios_calls(true);
        uint32_t polls = pc::keyboard_polls();
        EXPECT_EQ(decode_mag(), 0);
        EXPECT_TRUE(palette_calls_made());
        EXPECT_FALSE(window_calls_made());
        EXPECT_EQ(pc::keyboard_polls(), polls);
        expect_screen(ScreenImage(mode.width, mode.height));
    }
}

}  // namespace
}  // namespace mag_test
