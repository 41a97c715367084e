// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding MAG pictures: every copy code against the ring, the dither on
// 16- and 256-colour pictures, rows laid out in groups of 4 pixels, large
// files, and copies from outside the decoded area.
#include <gtest/gtest.h>

#include "decode/tests/mag_fixture.h"
#include "picture/tests/mag_codes.h"
#include "picture/tests/picture_fixture.h"

namespace mag_test {
namespace {

// A picture made of copies with code v: each cell new noise or the cell
// that v points at, chains of them broken at random, so that a copy from
// any other place than v's reads other pixels.
magenc::Picture picture_for_code(int v, bool colours_256, int16_t x_start) {
    magenc::Picture p = picture_test::test_picture(x_start, 0, 64, 40, colours_256, 1, {v});
    p.palette = test_palette(colours_256 ? 256 : 16);
    return p;
}

// The ring holds the last 17 decoded rows: picture row y in ring row y mod 17.
void expect_ring(const magenc::Picture& p) {
    int first = p.height > row_ring_rows ? p.height - row_ring_rows : 0;
    int lead = p.colours_256 ? (p.x_start & 4) : 0;
    for (int y = first; y < p.height; ++y) {
        std::vector<uint8_t> want = ring_bytes(p, y);
        const uint8_t* got = row_ring[y % row_ring_rows];
        // The file's row starts at a multiple of 4 pixels, lead bytes into the unit.
        for (size_t i = lead; i < want.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "picture row " << y << " byte " << i;
    }
}

TEST_F(MagTest, EveryCopyCodeRebuildsTheRows) {
    for (bool colours_256 : {false, true}) {
        for (int v = 0; v < 16; ++v) {
            SCOPED_TRACE(testing::Message() << "code " << v << (colours_256 ? " 256" : " 16"));
            reboot();
            int16_t x_start = colours_256 ? 4 : 0;
            magenc::Picture p = picture_for_code(v == 0 ? 1 : v, colours_256, x_start);
            magenc::Options options;
            options.codes = v == 0 ? std::vector<int>{} : std::vector<int>{v};
            const std::vector<uint8_t> file = magenc::encode(p, options);
            const mag_codes::Counts counts = mag_codes::count(file);
            ASSERT_TRUE(counts.read);
            EXPECT_GT(counts.cells[v], 100u);
            load(file);
            EXPECT_EQ(decode_mag(), 0);
            expect_ring(p);
            expect_screen(whole_picture(p, colours_256));
        }
    }
}

TEST_F(MagTest, DitheringChangesTheScreenNotTheRing) {
    struct Case {
        uint8_t dither;
        bool digital_8;
        bool dithered;
    };
    const Case cases[] = {{0, false, false}, {1, false, true}, {1, true, false}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "dither " << int(c.dither) << " digital " << c.digital_8);
        reboot();
        settings.dither = c.dither;
        magenc::Picture p = test_picture(0, 3, 96, 30);
        p.digital_8 = c.digital_8;
        EXPECT_EQ(decode(p), 0);
        expect_ring(p);
        expect_screen(whole_picture(p, c.dithered));
    }
}

// 256-colour rows run from x_start rounded down to a multiple of 4 to x_end
// rounded up to one below a multiple of 4; the pixels land at their own
// columns of the units, always dithered.
TEST_F(MagTest, RowsOf256ColoursInGroupsOf4Pixels) {
    struct Case {
        Mode mode;
        int16_t x_start, y_start;
        int width, height;
    };
    const Case cases[] = {
        {mode_vga, 0, 0, 640, 20},  {mode_vga, 4, 0, 20, 6},    {mode_vga, 2, 1, 13, 5},
        {mode_vga, 5, 0, 6, 5},     {mode_1024, 13, 2, 667, 7}, {mode_vga, 7, 0, 1, 3},
        {mode_1024, 4, 0, 1020, 4}, {mode_1024, 0, 5, 1024, 4}, {mode_1024, 1020, 0, 4, 3},
        {mode_1024, 1019, 0, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x_start " << c.x_start << " width " << c.width);
        reboot();
        set_mode(c.mode);
        magenc::Picture p = test_picture(c.x_start, c.y_start, c.width, c.height, true);
        EXPECT_EQ(decode(p), 0);
        expect_ring(p);
        expect_screen(whole_picture(p, true));
    }
}

TEST_F(MagTest, FilesLargerThan64KB) {
    for (bool colours_256 : {false, true}) {
        SCOPED_TRACE(colours_256 ? "256 colours" : "16 colours");
        reboot();
        magenc::Picture p = test_picture(0, 0, 640, 400, colours_256);
        uint32_t state = 7;
        for (uint8_t& pixel : p.pixels) {  // noise all over: hardly a cell repeats
            state = state * 1103515245u + 12345;
            pixel = static_cast<uint8_t>((state >> 16) & (colours_256 ? 255 : 15));
        }
        std::vector<uint8_t> file = magenc::encode(p);
        EXPECT_GT(file.size(), 128000u);
        load(file);
        EXPECT_EQ(decode_mag(), 0);
        expect_screen(whole_picture(p, colours_256));
    }
}

// A hand-made file: the text, the header, 16 palette entries, the streams.
std::vector<uint8_t> hand_file(int16_t x_start, int16_t y_start, int16_t x_end, int16_t y_end,
                               const std::vector<uint8_t>& flag_a,
                               const std::vector<uint8_t>& flag_b,
                               const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> file = {'M', 'A', 'K', 'I', '0', '2', ' ', ' ', 'h', 'a', 'n', 'd', 0x1A};
    size_t header = file.size();
    file.resize(header + 32 + 48, 0);
    auto put16 = [&](size_t at, int16_t v) {
        file[header + at] = static_cast<uint8_t>(v);
        file[header + at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    };
    auto put32 = [&](size_t at, size_t v) {
        for (int i = 0; i < 4; ++i) file[header + at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put16(4, x_start);
    put16(6, y_start);
    put16(8, x_end);
    put16(10, y_end);
    for (int i = 0; i < 48; ++i) file[header + 32 + i] = static_cast<uint8_t>(i * 5);
    put32(12, file.size() - header);
    file.insert(file.end(), flag_a.begin(), flag_a.end());
    put32(16, file.size() - header);
    put32(20, flag_b.size());
    file.insert(file.end(), flag_b.begin(), flag_b.end());
    put32(24, file.size() - header);
    put32(28, pixels.size());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Codes that reach left of the row's start or above the picture's first row
// take zeros, whatever the ring held before.
TEST_F(MagTest, CopiesFromOutsideThePictureGiveZeros) {
    // Row 0: cell 0 from the pixel data, cell 1 code 4 (the row above: none).
    // Row 1: cell 0 code 2 (two cells left of the start), cell 1 code 5 (left and up).
    load(hand_file(0, 0, 7, 1, {0xC0}, {0x04, 0x21}, {0x12, 0x34}));
    for (int r = 0; r < row_ring_rows; ++r) std::memset(row_ring[r], 0xFF, row_ring_row_bytes);
    EXPECT_EQ(decode_mag(), 0);
    const uint8_t row0[] = {0x12, 0x34, 0x00, 0x00};
    const uint8_t row1[] = {0x00, 0x00, 0x12, 0x34};
    EXPECT_EQ(std::memcmp(row_ring[0], row0, 4), 0);
    EXPECT_EQ(std::memcmp(row_ring[1], row1, 4), 0);
    ScreenImage expected(mode.width, mode.height);
    const uint8_t codes[2][8] = {{1, 2, 3, 4, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 2, 3, 4}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) expected.at(x, y) = codes[y][x];
    expect_screen(expected);
}

// Streams that end early: the missing bytes read as 0, so the codes stay
// and new cells take colour 0.
TEST_F(MagTest, StreamsEndingEarlyReadAsZeros) {
    struct Case {
        const char* what;
        int patch_at;     // header field set to the file's end (or past it), -1: none
        uint32_t beyond;  // added to the file's end
        uint8_t codes[3][8];
    };
    // Three rows of one unit. Row 0 sets codes 0 and 5 from flag B; the
    // flag A bits of rows 1 and 2 are 0, so the codes stay. The pixel data
    // holds one cell and one byte.
    const Case cases[] = {
        {"pixel data ends",
         -1,
         0,
         {{5, 6, 7, 8, 0, 0, 0, 0}, {9, 10, 0, 0, 5, 6, 7, 8}, {0, 0, 0, 0, 9, 10, 0, 0}}},
        // No flag B byte: every code stays 0 and every cell comes from the pixel data.
        {"flag B at the end",
         16,
         0,
         {{5, 6, 7, 8, 9, 10, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}},
        {"flag A far past the end",
         12,
         0xFFFFFF00u,
         {{5, 6, 7, 8, 9, 10, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reboot();
        std::vector<uint8_t> file = hand_file(0, 0, 7, 2, {0x80}, {0x05}, {0x56, 0x78, 0x9A});
        const size_t header = 13;
        if (c.patch_at >= 0) {
            uint32_t offset = static_cast<uint32_t>(file.size() - header) + c.beyond;
            for (int i = 0; i < 4; ++i)
                file[header + c.patch_at + i] = static_cast<uint8_t>(offset >> (8 * i));
        }
        load(file);
        EXPECT_EQ(decode_mag(), 0);
        ScreenImage expected(mode.width, mode.height);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) expected.at(x, y) = c.codes[y][x];
        expect_screen(expected);
    }
}

}  // namespace
}  // namespace mag_test
