// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitor shows: pixels through the palette and the DAC, the EGA
// levels, the display start and line-compare split, text cells, and what
// marks the screen changed; the port and BIOS logs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/tests/machine_test_support.h"
#include "pc/tests/unifont_file.h"

namespace {

using machine_test::power_on;
using machine_test::video_bios;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb pixel(const pc::Frame& f, int x, int y) {
    const uint8_t* p = f.rgb.data() + (std::size_t(y) * f.width + x) * 3;
    return {p[0], p[1], p[2]};
}

// Colour `colour` in all 8 pixels of byte `address`.
void fill_byte(uint32_t address, uint8_t colour) {
    for (int k = 0; k < 4; ++k) pc::set_plane_byte(k, address, (colour >> k) & 1 ? 0xFF : 0x00);
}

TEST(Render, FrameSizes) {
    struct Case {
        const char* adapter;
        uint16_t ax, bx;
        int width, height;
    };
    const Case cases[] = {
        {"svga", 0x0003, 0, 640, 400},       {"svga", 0x0010, 0, 640, 350},
        {"svga", 0x0012, 0, 640, 480},       {"svga", 0x006A, 0, 800, 600},
        {"svga", 0x4F02, 0x102, 800, 600},   {"svga", 0x4F02, 0x104, 1024, 768},
        {"svga", 0x4F02, 0x106, 1280, 1024}, {"svga", 0x4F02, 0x101, 640, 480},
        {"svga", 0x4F02, 0x108, 640, 480},   {"svga", 0x4F02, 0x109, 1056, 400},
        {"mono", 0x0007, 0, 640, 400},       {"cga", 0x0003, 0, 640, 400},
    };
    for (const Case& c : cases) {
        power_on(c.adapter);
        video_bios(c.ax, c.bx);
        pc::Frame f;
        pc::render(f);
        EXPECT_EQ(f.width, c.width) << c.adapter << " " << c.ax << " " << c.bx;
        EXPECT_EQ(f.height, c.height) << c.adapter << " " << c.ax << " " << c.bx;
        EXPECT_EQ(f.rgb.size(), std::size_t(c.width) * c.height * 3);
    }
}

TEST(Render, PixelsThroughPaletteAndDac) {
    power_on("vga");
    video_bios(0x0012);
    // Byte 0 of row 0: pixels 0-7 with colours 8, 4, A, 6, 9, 5, B, 7 (planes 0F 33 55 AA).
    pc::set_plane_byte(0, 0, 0x0F);
    pc::set_plane_byte(1, 0, 0x33);
    pc::set_plane_byte(2, 0, 0x55);
    pc::set_plane_byte(3, 0, 0xAA);
    pc::Frame f;
    pc::render(f);
    // Default palette 8 -> 38h (grey 21), 4 -> 04h (red 42), 6 -> 14h (brown), 7 -> 07h.
    EXPECT_EQ(pixel(f, 0, 0), (Rgb{0x55, 0x55, 0x55}));
    EXPECT_EQ(pixel(f, 1, 0), (Rgb{0xAA, 0x00, 0x00}));
    EXPECT_EQ(pixel(f, 3, 0), (Rgb{0xAA, 0x55, 0x00}));
    EXPECT_EQ(pixel(f, 7, 0), (Rgb{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(pixel(f, 8, 0), (Rgb{0, 0, 0}));

    // Palette register 7 -> DAC entry 30h, whose 6-bit values widen to 8 bits.
    video_bios(0x1000, 0x3007);
    video_bios(0x1010, 0x0030, 0x2001, 0x3F00);  // red 63, green 32, blue 1
    pc::render(f);
    EXPECT_EQ(pixel(f, 7, 0), (Rgb{0xFF, 0x82, 0x04}));
    // The colour plane enable masks the pixel bits before the palette: 7 -> 3.
    pc::inp(0x3DA);
    pc::outp(0x3C0, 0x32);
    pc::outp(0x3C0, 0x03);
    pc::render(f);
    EXPECT_EQ(pixel(f, 7, 0), (Rgb{0x00, 0xAA, 0xAA}));
}

TEST(Render, EgaLevels) {
    struct Case {
        uint8_t value;
        Rgb expected;
    };
    // rgbRGB: primary bits 2, 1, 0 count 2, secondary bits 5, 4, 3 count 1.
    const Case cases[] = {{0x00, {0x00, 0x00, 0x00}}, {0x01, {0x00, 0x00, 0xAA}},
                          {0x08, {0x00, 0x00, 0x55}}, {0x14, {0xAA, 0x55, 0x00}},
                          {0x3F, {0xFF, 0xFF, 0xFF}}, {0x26, {0xFF, 0xAA, 0x00}},
                          {0x1A, {0x00, 0xFF, 0x55}}};
    power_on("ega");
    video_bios(0x0010);
    fill_byte(0, 5);
    for (const Case& c : cases) {
        video_bios(0x1000, pc::make_word(c.value, 5));
        pc::Frame f;
        pc::render(f);
        EXPECT_EQ(pixel(f, 4, 0), c.expected) << int(c.value);
    }
}

// The colour of pixel value k when palette register k holds k: on a VGA the
// default DAC entry k, on an EGA the rgbRGB levels of k.
Rgb identity_colour(bool vga, int k) {
    int blue = (k & 1) * 2 + ((k >> 3) & 1), green = ((k >> 1) & 1) * 2, red = ((k >> 2) & 1) * 2;
    if (vga)
        return {red * 21 * 4 + (red * 21 >> 4), green * 21 * 4 + (green * 21 >> 4),
                blue * 21 * 4 + (blue * 21 >> 4)};
    return {red * 0x55, green * 0x55, blue * 0x55};
}

// Each memory row r carries its number in its first three bytes (4 bits
// each, as pixel colours); the row a display line shows is read back from them.
int row_shown(const pc::Frame& f, bool vga, int line) {
    int row = 0;
    for (int digit = 0; digit < 3; ++digit) {
        Rgb c = pixel(f, digit * 8, line);
        int k = 0;
        while (k < 16 && !(identity_colour(vga, k) == c)) ++k;
        if (k == 16) return -1;
        row |= k << (4 * digit);
    }
    return row;
}

// Display line y shows row start + y while y <= line compare, then rows from 0.
TEST(Render, StartAddressAndLineCompareSplit) {
    struct Case {
        const char* adapter;
        uint16_t start_row, line_compare;
        uint8_t overflow_07, overflow_09;  // the bits written into 07h and 09h
        int line;
        int expected_row;
    };
    const Case cases[] = {
        // 640x480: start at row 10, split after line 100.
        {"vga", 10, 100, 0x00, 0x00, 0, 10},
        {"vga", 10, 100, 0x00, 0x00, 100, 110},
        {"vga", 10, 100, 0x00, 0x00, 101, 0},
        {"vga", 10, 100, 0x00, 0x00, 479, 378},
        // Line compare 478 (bit 8 in 07h): one row from 0 at the bottom.
        {"vga", 1, 478, 0x10, 0x00, 478, 479},
        {"vga", 1, 478, 0x10, 0x00, 479, 0},
        // Bit 9 alone (512): every line from the start.
        {"vga", 5, 512, 0x00, 0x40, 479, 484},
        // An EGA has no bit 9: the same registers mean line compare 0.
        {"ega", 5, 0, 0x00, 0x40, 0, 5},
        {"ega", 5, 0, 0x00, 0x40, 1, 0},
        {"ega", 5, 300, 0x10, 0x00, 300, 305},
        {"ega", 5, 300, 0x10, 0x00, 301, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " line " + std::to_string(c.line));
        bool vga = std::string(c.adapter) == "vga";
        power_on(c.adapter);
        video_bios(vga ? 0x12 : 0x10);
        for (uint8_t k = 0; k < 16; ++k) video_bios(0x1000, pc::make_word(k, k));
        for (int r = 0; r < 500; ++r)
            for (int digit = 0; digit < 3; ++digit)
                fill_byte(r * 80 + digit, uint8_t((r >> (4 * digit)) & 15));
        uint16_t start = c.start_row * 80;
        pc::outpw(0x3D4, pc::make_word(start >> 8, 0x0C));
        pc::outpw(0x3D4, pc::make_word(start & 0xFF, 0x0D));
        pc::outpw(0x3D4, pc::make_word(c.line_compare & 0xFF, 0x18));
        pc::outpw(0x3D4, pc::make_word(uint8_t((vga ? 0x1F : 0x0F) & ~0x10) | c.overflow_07, 0x07));
        pc::outpw(0x3D4, pc::make_word(uint8_t(pc::crtc_reg(0x09) & ~0x40) | c.overflow_09, 0x09));
        pc::Frame f;
        pc::render(f);
        EXPECT_EQ(row_shown(f, vga, c.line), c.expected_row);
    }
}

// Cells drawn with the code page 437 glyphs of the font: 'A', and the
// symbol U+263A that byte 01h shows.
TEST(Render, TextCells) {
    const unifont_file::Glyph a = unifont_file::glyph("unifont.hex", 'A');
    const unifont_file::Glyph face = unifont_file::glyph("unifont.hex", 0x263A);
    ASSERT_EQ(a.width, 8);
    ASSERT_EQ(face.width, 8);
    struct Case {
        const char* adapter;
        uint16_t crtc_port;
        Rgb fg, bg;  // attribute 1Eh
    };
    const Case cases[] = {
        {"vga", 0x3D4, {0xFF, 0xFF, 0x55}, {0x00, 0x00, 0xAA}},
        {"ega", 0x3D4, {0xFF, 0xFF, 0x55}, {0x00, 0x00, 0xAA}},
        {"cga", 0x3D4, {0xFF, 0xFF, 0x55}, {0x00, 0x00, 0xAA}},
        // Monochrome palette: 0Eh -> 18h (video and intensity), 1 -> 08h (video).
        {"mono", 0x3B4, {0xFF, 0xFF, 0xFF}, {0xAA, 0xAA, 0xAA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        power_on(c.adapter);
        // Cell 81 (row 1, column 1): 'A'; cell 82: CP437 01h.
        pc::set_plane_byte(0, 81, 'A');
        pc::set_plane_byte(1, 81, 0x1E);
        pc::set_plane_byte(0, 82, 0x01);
        pc::set_plane_byte(1, 82, 0x1E);
        pc::Frame f;
        pc::render(f);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                wrong += pixel(f, 8 + x, 16 + y) != (a.lit(x, y) ? c.fg : c.bg);
                wrong += pixel(f, 16 + x, 16 + y) != (face.lit(x, y) ? c.fg : c.bg);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(pixel(f, 8, 15), (Rgb{0, 0, 0}));  // the cell above: a blank on black
        // The CRTC start address moves the cells: start 1 puts cell 81 at column 0.
        pc::outpw(c.crtc_port, 0x010D);
        pc::render(f);
        EXPECT_EQ(pixel(f, 3, 16 + 9), c.fg);  // the bar of the 'A'
        EXPECT_EQ(pixel(f, 0, 16 + 9), a.lit(0, 9) ? c.fg : c.bg);
    }
}

TEST(Render, PackedModesShowBlack) {
    power_on("svga");
    video_bios(0x4F02, 0x0101);
    pc::set_plane_byte(0, 0, 0xFF);
    pc::set_plane_byte(1, 0, 0xFF);
    pc::Frame f;
    pc::render(f);
    EXPECT_EQ(pixel(f, 0, 0), (Rgb{0, 0, 0}));
}

TEST(ScreenChanged, WhatMarksTheScreen) {
    struct Case {
        const char* what;
        void (*act)();
        bool changes;
    };
    const Case cases[] = {
        {"a video write", [] { pc::vram_write(10, 1); }, true},
        {"a string of zero bytes", [] { pc::vram_write_string(0, nullptr, 0); }, false},
        {"a read", [] { pc::vram_read(10); }, false},
        {"a palette register", [] { video_bios(0x1000, 0x3F02); }, true},
        {"the same palette value", [] { video_bios(0x1000, 0x0202); }, false},
        {"a DAC entry", [] { video_bios(0x1010, 0x0005, 0x0101, 0x0100); }, true},
        {"the start address", [] { pc::outpw(0x3D4, 0x500D); }, true},
        {"the line compare", [] { pc::outpw(0x3D4, 0x1018); }, true},
        {"the same start address", [] { pc::outpw(0x3D4, 0x000C); }, false},
        {"the map mask", [] { pc::outpw(0x3C4, 0x0102); }, false},
        {"a window move", [] { video_bios(0x4F05, 0, 0, 1); }, false},
    };
    for (const Case& c : cases) {
        power_on("svga");
        video_bios(0x0012);
        EXPECT_FALSE(pc::screen_changed()) << c.what;
        c.act();
        EXPECT_EQ(pc::screen_changed(), c.changes) << c.what;
        pc::clear_screen_changed();
        EXPECT_FALSE(pc::screen_changed());
    }
    power_on("svga");
    pc::vram_write(0, 1);
    video_bios(0x0012);
    EXPECT_FALSE(pc::screen_changed());
}

TEST(Logs, PortWritesAndBiosCalls) {
    power_on("vga");
    pc::log_port_writes(true);
    pc::log_bios_calls(true);
    pc::outpw(0x3C4, 0x0F02);
    pc::cli();
    pc::outp(0x3D4, 0x0C);
    pc::sti();
    video_bios(0x0012, 0x1111, 0x2222, 0x3333);
    pc::inp(0x3DA);
    const auto& ports = pc::port_writes();
    ASSERT_EQ(ports.size(), 2u);  // the BIOS's own register writes are not logged
    EXPECT_EQ(ports[0].port, 0x3C4);
    EXPECT_EQ(ports[0].value, 0x0F02);
    EXPECT_TRUE(ports[0].word);
    EXPECT_TRUE(ports[0].interrupts_on);
    EXPECT_EQ(ports[1].port, 0x3D4);
    EXPECT_EQ(ports[1].value, 0x0C);
    EXPECT_FALSE(ports[1].word);
    EXPECT_FALSE(ports[1].interrupts_on);
    const auto& calls = pc::bios_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ax, 0x0012);
    EXPECT_EQ(calls[0].bx, 0x1111);
    EXPECT_EQ(calls[0].cx, 0x2222);
    EXPECT_EQ(calls[0].dx, 0x3333);

    pc::log_port_writes(false);
    pc::outp(0x3C4, 2);
    EXPECT_EQ(pc::port_writes().size(), 2u);
    pc::log_port_writes(true);
    EXPECT_TRUE(pc::port_writes().empty());
}

}  // namespace
