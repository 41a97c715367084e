// SPDX-License-Identifier: GPL-3.0-or-later
// The indexed form of what the monitor shows: each pixel's colour number,
// two a byte with the left pixel in the high 4 bits, and the colour each of
// the 16 numbers stands for, worked out from the registers and memory the
// cases set.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

int number_at(const pc::IndexedFrame& f, int x, int y) {
    uint8_t byte = f.pixels[std::size_t(y) * f.stride + x / 2];
    return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

Rgb colour_of(const pc::IndexedFrame& f, int number) {
    return {f.palette[number][0], f.palette[number][1], f.palette[number][2]};
}

// Byte address of a planar screen: pixels 8b to 8b + 7 of its row take
// colours 8, 4, A, 6, 9, 5, B, 7 (planes 0Fh, 33h, 55h, AAh).
void put_eight_colours(uint32_t address) {
    pc::set_plane_byte(0, address, 0x0F);
    pc::set_plane_byte(1, address, 0x33);
    pc::set_plane_byte(2, address, 0x55);
    pc::set_plane_byte(3, address, 0xAA);
}

const int eight_colours[8] = {8, 4, 0xA, 6, 9, 5, 0xB, 7};

struct Pixel {
    int x, y, number;
};

struct Colour {
    int number;
    Rgb rgb;
};

TEST(RenderIndexed, ColourNumbersAndTheirColours) {
    struct Case {
        const char* what;
        const char* adapter;
        uint16_t ax, bx;
        int width, height;
        std::function<void()> draw;
        std::vector<Pixel> pixels;
        std::vector<Colour> colours;
    };
    std::vector<Pixel> first_eight, last_eight;
    for (int i = 0; i < 8; ++i) {
        first_eight.push_back({i, 0, eight_colours[i]});
        last_eight.push_back({1272 + i, 1023, eight_colours[i]});
    }
    first_eight.push_back({8, 0, 0});
    first_eight.push_back({0, 1, 0});
    std::vector<Pixel> split = {{0, 0, 0}, {16, 0, 8}, {16, 100, 8}, {16, 101, 0}, {0, 101, 8}};
    const Case cases[] = {
        // Default palette: 8 -> 38h (dark grey), 4 -> 04h (red), 6 -> 14h
        // (brown), 7 -> 07h; then register 7 -> DAC entry 30h set to red 63,
        // green 32, blue 1, its 6 bits widened to 8.
        {"VGA mode 12h",
         "vga",
         0x0012,
         0,
         640,
         480,
         [] {
             put_eight_colours(0);
             video_bios(0x1000, 0x3007);
             video_bios(0x1010, 0x0030, 0x2001, 0x3F00);
         },
         first_eight,
         {{0, {0, 0, 0}},
          {8, {0x55, 0x55, 0x55}},
          {4, {0xAA, 0x00, 0x00}},
          {6, {0xAA, 0x55, 0x00}},
          {7, {0xFF, 0x82, 0x04}},
          {15, {0xFF, 0xFF, 0xFF}}}},
        // The EGA's rgbRGB levels: register 5 = 26h is red FFh, green AAh.
        {"EGA mode 10h",
         "ega",
         0x0010,
         0,
         640,
         350,
         [] {
             put_eight_colours(0);
             video_bios(0x1000, 0x2605);
             video_bios(0x1000, 0x1A09);
         },
         first_eight,
         {{5, {0xFF, 0xAA, 0x00}}, {9, {0x00, 0xFF, 0x55}}, {6, {0xAA, 0x55, 0x00}}}},
        // The last byte of the largest screen.
        {"VESA 106h",
         "svga",
         0x4F02,
         0x106,
         1280,
         1024,
         [] { put_eight_colours(1024u * 160 - 1); },
         last_eight,
         {{4, {0xAA, 0x00, 0x00}}}},
        // Display start at row 10 and a split after line 100: line 0 shows
        // row 10, line 101 row 0.  Row 10 holds colour 8 from pixel 16 on,
        // row 0 colour 8 from pixel 0 on.
        {"display start and split",
         "vga",
         0x0012,
         0,
         640,
         480,
         [] {
             for (int k = 0; k < 4; ++k) {
                 pc::set_plane_byte(k, 0, k == 3 ? 0xFF : 0);
                 for (uint32_t b = 802; b < 111 * 80; ++b)
                     pc::set_plane_byte(k, b, k == 3 ? 0xFF : 0);
             }
             pc::outpw(0x3D4, 0x030C);  // start 800 = 320h
             pc::outpw(0x3D4, 0x200D);
             pc::outpw(0x3D4, 0x6418);  // line compare 100: bits 8 and 9 cleared
             pc::outpw(0x3D4, pc::make_word(pc::crtc_reg(0x07) & ~0x10, 0x07));
             pc::outpw(0x3D4, pc::make_word(pc::crtc_reg(0x09) & ~0x40, 0x09));
         },
         split,
         {{8, {0x55, 0x55, 0x55}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        power_on(c.adapter);
        video_bios(c.ax, c.bx);
        c.draw();
        pc::IndexedFrame f;
        ASSERT_TRUE(pc::render_indexed(f));
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.stride, c.width / 2);
        ASSERT_EQ(f.pixels.size(), std::size_t(c.width / 2) * c.height);
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(number_at(f, p.x, p.y), p.number) << "pixel " << p.x << ", " << p.y;
        for (const Colour& k : c.colours)
            EXPECT_EQ(colour_of(f, k.number), k.rgb) << "colour " << k.number;
    }
}

// Text cells: the glyph's lit pixels in the attribute's foreground number,
// the others in its background number, drawn from the font's file.
TEST(RenderIndexed, TextCellsAsColourNumbers) {
    const unifont_file::Glyph a = unifont_file::glyph("unifont.hex", 'A');
    ASSERT_EQ(a.width, 8);
    struct Case {
        const char* adapter;
        Rgb fg, bg;  // of attribute 1Eh: numbers 14 and 1
    };
    const Case cases[] = {
        {"vga", {0xFF, 0xFF, 0x55}, {0x00, 0x00, 0xAA}},
        {"cga", {0xFF, 0xFF, 0x55}, {0x00, 0x00, 0xAA}},
        {"mono", {0xFF, 0xFF, 0xFF}, {0xAA, 0xAA, 0xAA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        power_on(c.adapter);
        pc::set_plane_byte(0, 81, 'A');  // row 1, column 1
        pc::set_plane_byte(1, 81, 0x1E);
        pc::IndexedFrame f;
        ASSERT_TRUE(pc::render_indexed(f));
        EXPECT_EQ(f.width, 640);
        EXPECT_EQ(f.height, 400);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                wrong += number_at(f, 8 + x, 16 + y) != (a.lit(x, y) ? 14 : 1);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(colour_of(f, 14), c.fg);
        EXPECT_EQ(colour_of(f, 1), c.bg);
    }
}

TEST(RenderIndexed, PackedPixelScreensHaveNoIndexedForm) {
    power_on("svga");
    video_bios(0x4F02, 0x0101);
    pc::IndexedFrame indexed;
    indexed.width = 5;
    EXPECT_FALSE(pc::render_indexed(indexed));
    EXPECT_EQ(indexed.width, 0);
    EXPECT_TRUE(indexed.pixels.empty());
    pc::Frame rgb;
    pc::render(rgb);
    EXPECT_EQ(rgb.width, 640);  // render still gives the screen
}

}  // namespace
