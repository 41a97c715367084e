// SPDX-License-Identifier: GPL-3.0-or-later
// PNG snapshots: a 16-colour screen is written as an indexed PNG of 4 bits
// a pixel, which reads back as the RGB frame, whatever the level; another
// screen is written as RGB.
#include "host/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

struct ReadBack {
    int colour_type = -1, bit_depth = -1, palette_entries = -1;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The header, the palette's size and the pixels as RGB, read with libpng.
bool read_back(const std::string& path, ReadBack& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.colour_type = png_get_color_type(png, info);
    out.bit_depth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0) out.palette_entries = entries;
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    png_set_expand(png);  // palette to RGB, 4 bits to 8
    png_read_update_info(png, info);
    std::size_t row_bytes = png_get_rowbytes(png, info);
    out.rgb.assign(row_bytes * out.height, 0);
    std::vector<png_bytep> rows(out.height);
    for (int y = 0; y < out.height; ++y) rows[y] = out.rgb.data() + y * row_bytes;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

pc::Regs video_bios(uint16_t ax, uint16_t bx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    pc::int10(r);
    return r;
}

// A screen of every colour number in stripes and noise, with a DAC of its own.
void draw_screen(uint16_t ax, uint16_t bx) {
    pc::BootOptions options;
    std::string error;
    ASSERT_TRUE(pc::boot(options, &error)) << error;
    video_bios(ax, bx);
    uint32_t state = 7;
    for (uint32_t a = 0; a < pc::plane_size(); ++a) {
        state = state * 1103515245u + 12345;
        bool noise = (a / 4096) % 2 == 1;
        for (int k = 0; k < 4; ++k)
            pc::set_plane_byte(k, a,
                               noise ? static_cast<uint8_t>(state >> (8 + k * 4))
                                     : (((a / 8) >> k) & 1 ? 0xFF : 0x00));
    }
    for (int i = 0; i < 16; ++i) {
        pc::Regs r;
        r.ax = 0x1010;
        r.bx = static_cast<uint16_t>(i);
        r.dx = static_cast<uint16_t>((i * 4) << 8);                         // red
        r.cx = static_cast<uint16_t>(((63 - i * 3) << 8) | (i * 13 % 64));  // green, blue
        pc::int10(r);
    }
}

std::string scratch_path() {
    return ::testing::TempDir() + "quelo-png-file-test-" + std::to_string(getpid()) + ".png";
}

TEST(PngFile, IndexedSnapshotReadsBackAsTheRgbFrame) {
    struct Screen {
        uint16_t ax, bx;
        int width, height;
    };
    const Screen screens[] = {{0x0012, 0, 640, 480},
                              {0x4F02, 0x106, 1280, 1024},
                              {0x0003, 0, 640, 400},
                              {0x0010, 0, 640, 350},
                              {0x4F02, 0x10B, 1056, 400}};
    const int levels[] = {1, 0, 6, 12};
    std::string path = scratch_path();
    for (const Screen& s : screens) {
        draw_screen(s.ax, s.bx);
        pc::Frame frame;
        pc::render(frame);
        pc::IndexedFrame indexed;
        ASSERT_TRUE(pc::render_indexed(indexed));
        for (int level : levels) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " level " +
                         std::to_string(level));
            ASSERT_TRUE(host::write_png(path, indexed, level));
            ReadBack back;
            ASSERT_TRUE(read_back(path, back));
            EXPECT_EQ(back.colour_type, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(back.bit_depth, 4);
            EXPECT_EQ(back.palette_entries, 16);
            EXPECT_EQ(back.width, s.width);
            EXPECT_EQ(back.height, s.height);
            EXPECT_TRUE(back.rgb == frame.rgb);
        }
    }
    std::remove(path.c_str());
}

// A screen without an indexed form (packed pixels of 256 colours) goes out
// as its RGB frame: here a frame whose red, green and blue differ in every
// pixel, so that components out of their order show.
TEST(PngFile, OtherScreensAreWrittenAsRgb) {
    draw_screen(0x4F02, 0x101);
    pc::IndexedFrame indexed;
    ASSERT_FALSE(pc::render_indexed(indexed));
    pc::Frame frame;
    frame.width = 24;
    frame.height = 5;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            frame.rgb.insert(frame.rgb.end(),
                             {static_cast<uint8_t>(10 * x + 1), static_cast<uint8_t>(40 * y + 3),
                              static_cast<uint8_t>(250 - 7 * x - y)});
    std::string path = scratch_path();
    ASSERT_TRUE(host::write_png(path, frame));
    ReadBack back;
    ASSERT_TRUE(read_back(path, back));
    EXPECT_EQ(back.colour_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(back.bit_depth, 8);
    EXPECT_EQ(back.width, 24);
    EXPECT_EQ(back.height, 5);
    ASSERT_EQ(back.rgb.size(), 24u * 5 * 3);
    // Pixel (3, 2) is red 31, green 83, blue 227.
    EXPECT_EQ(back.rgb[(2 * 24 + 3) * 3 + 0], 31);
    EXPECT_EQ(back.rgb[(2 * 24 + 3) * 3 + 1], 83);
    EXPECT_EQ(back.rgb[(2 * 24 + 3) * 3 + 2], 227);
    EXPECT_TRUE(back.rgb == frame.rgb);
    std::remove(path.c_str());
}

TEST(PngFile, UnwritablePathOrEmptyFrameFails) {
    draw_screen(0x0012, 0);
    pc::IndexedFrame indexed;
    ASSERT_TRUE(pc::render_indexed(indexed));
    EXPECT_FALSE(host::write_png("/proc/quelo/none.png", indexed));
    EXPECT_FALSE(host::write_png(scratch_path(), pc::IndexedFrame{}));
}

}  // namespace
