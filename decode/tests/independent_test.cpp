// SPDX-License-Identifier: GPL-3.0-or-later
// The independent encoders' pictures on the screen: what each screen row
// and column shows is the PNG's index there (or its dithered code), and an
// undithered 16-colour screen shows each index in the colour the file's
// palette gives it on the DAC.
#include <gtest/gtest.h>

#include <functional>

#include "decode/tests/independent_pictures.h"
#include "decode/tests/mag_fixture.h"
#include "decode/tests/mki_fixture.h"
#include "decode/tests/shown_colours.h"

namespace mag_test {
namespace {

struct IndependentCase {
    const char* name;
    Mode mode;
    uint8_t dither, portion, scroll_mode;
    int skip;                        // picture columns left of the screen's column 0
    std::function<int(int)> source;  // picture row in video-memory row r, -1 none
};

void PrintTo(const IndependentCase& c, std::ostream* os) {
    *os << c.name << " on " << c.mode.width << "x" << c.mode.height;
}

class IndependentTest : public MagTest, public testing::WithParamInterface<IndependentCase> {};

TEST_P(IndependentTest, ScreenShowsTheEncodedIndices) {
    const IndependentCase& c = GetParam();
    if (independent::folder().empty())
        GTEST_SKIP() << "../shared/independent-pictures is not there";
    independent::Picture picture;
    ASSERT_TRUE(independent::read(c.name, &picture));
    bool colours_256 = picture.palette.size() > 16;
    bool dithered = colours_256 || c.dither != 0;

    set_mode(c.mode);
    settings.dither = c.dither;
    settings.portion = c.portion;
    settings.scroll_mode = c.scroll_mode;
    load(independent::file_of(picture));
    ASSERT_EQ(decode_mag(), 0);
    EXPECT_EQ(console.text, "");

    // The codes of every picture row, dithered through the model when asked.
    std::vector<std::vector<uint8_t>> rows(picture.height);
    DitherModel model(picture.grb_palette());
    for (int y = 0; y < picture.height; ++y) {
        rows[y].assign(picture.indices.begin() + static_cast<size_t>(y) * picture.width,
                       picture.indices.begin() + static_cast<size_t>(y + 1) * picture.width);
        if (dithered) rows[y] = model.row(rows[y], picture.width - 1);
    }
    ScreenImage expected(c.mode.width, c.mode.height);
    for (int r = 0; r < c.mode.height; ++r) {
        int y = c.source(r);
        if (y >= 0) expected.put(r, rows[y], 0, c.skip, c.mode.width);
    }
    expect_screen(expected);

    if (!dithered) {
        pc::IndexedFrame frame;
        ASSERT_TRUE(pc::render_indexed(frame));
        for (int i = 0; i < 16; ++i) {
            uint32_t got =
                (frame.palette[i][0] << 16) | (frame.palette[i][1] << 8) | frame.palette[i][2];
            EXPECT_EQ(got, shown_colours::entry(picture.grb_palette()[i])) << "colour " << i;
        }
    }
}

int same(int r, int rows) {
    return r < rows ? r : -1;
}

const IndependentCase independent_cases[] = {
    {"plasma_640x400_16", mode_vga, 0, 1, 0, 0, [](int r) { return same(r, 400); }},
    {"plasma_640x400_16", mode_vga, 1, 1, 0, 0, [](int r) { return same(r, 400); }},
    {"plasma_640x400_256", mode_vga, 0, 1, 0, 0, [](int r) { return same(r, 400); }},
    {"blocks_1024x768_256", mode_1024, 0, 1, 0, 0, [](int r) { return r; }},
    // The centre of 128 units on 80: 24 units skipped; the screen is full
    // after 480 rows.
    {"blocks_1024x768_256", mode_vga, 0, 1, 0, 192, [](int r) { return r; }},
    {"blocks_800x600_16", mode_800, 0, 1, 0, 0, [](int r) { return r; }},
    // The right part: the 20 units past the screen's 80 skipped.
    {"blocks_800x600_16", mode_vga, 0, 2, 0, 160, [](int r) { return r; }},
    {"blocks_800x600_16", mode_ega, 0, 0, 0, 0, [](int r) { return r; }},
    // Two screen rows for each of the 200 rows.
    {"plasma_640x200_16_200line", mode_vga, 0, 1, 0, 0, [](int r) { return r < 400 ? r / 2 : -1; }},
    {"plasma_640x200_16_200line", mode_ega, 0, 1, 0, 0, [](int r) { return r / 2; }},
    {"blocks_96x1000_16_tall", mode_vga, 0, 1, 0, 0, [](int r) { return r; }},
    // Hard scroll: rows 480-959 on video-memory rows 0-479, then rows
    // 960-999 on rows 0-39.
    {"blocks_96x1000_16_tall", mode_vga, 0, 1, 2, 0,
     [](int r) { return r < 40 ? r + 960 : r + 480; }},
    {"blocks_96x1000_16_tall", mode_800, 0, 1, 0, 0, [](int r) { return r; }},
    // Every copy code, hundreds of times each, code-1 pairs among them.
    {"tiles_640x400_16_every_code", mode_vga, 0, 1, 0, 0, [](int r) { return same(r, 400); }},
    {"tiles_640x400_16_every_code", mode_vga, 1, 1, 0, 0, [](int r) { return same(r, 400); }},
    {"tiles_320x240_256_every_code", mode_vga, 0, 1, 0, 0, [](int r) { return same(r, 240); }},
};

INSTANTIATE_TEST_SUITE_P(Pictures, IndependentTest, testing::ValuesIn(independent_cases),
                         [](const testing::TestParamInfo<IndependentCase>& info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

// The MKI files: always at the screen's left; a 200-line picture shows
// each row twice.
class IndependentMkiTest : public mki_test::MkiTest,
                           public testing::WithParamInterface<IndependentCase> {};

TEST_P(IndependentMkiTest, ScreenShowsTheEncodedIndices) {
    const IndependentCase& c = GetParam();
    if (independent::folder().empty())
        GTEST_SKIP() << "../shared/independent-pictures is not there";
    independent::Picture picture;
    ASSERT_TRUE(independent::read(c.name, &picture));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 400);

    set_mode(c.mode);
    settings.dither = c.dither;
    settings.scroll_mode = c.scroll_mode;
    ASSERT_EQ(decode_file(independent::file_of(picture)), 0);
    EXPECT_EQ(console.text, "");

    std::vector<std::vector<uint8_t>> rows(picture.height);
    DitherModel model(picture.grb_palette());
    for (int y = 0; y < picture.height; ++y) {
        rows[y].assign(picture.indices.begin() + static_cast<size_t>(y) * picture.width,
                       picture.indices.begin() + static_cast<size_t>(y + 1) * picture.width);
        if (c.dither) rows[y] = model.row(rows[y], picture.width - 1);
    }
    expect_screen(screen_of(rows, c.source));
}

const IndependentCase independent_mki_cases[] = {
    {"plasma_mki_a", mode_vga, 0, 0, 0, 0, [](int r) { return same(r, 400); }},
    {"plasma_mki_a", mode_vga, 1, 0, 0, 0, [](int r) { return same(r, 400); }},
    {"blocks_mki_b", mode_vga, 0, 0, 0, 0, [](int r) { return same(r, 400); }},
    {"blocks_mki_b", mode_ega, 0, 0, 0, 0, [](int r) { return r; }},
    // Two screen rows for each row: rows 0-239 fill the 480 rows.
    {"plasma_mki_b_200line", mode_vga, 0, 0, 0, 0, [](int r) { return r / 2; }},
    {"plasma_mki_b_200line", mode_1024, 0, 0, 0, 0, [](int r) { return r / 2; }},
    // Hard scroll: the 800 rows through the 480, the last 320 on rows 0-319.
    {"plasma_mki_b_200line", mode_vga, 0, 0, 2, 0,
     [](int r) { return r < 320 ? (r + 480) / 2 : r / 2; }},
    {"blocks_mki_a_spare_bits", mode_vga, 0, 0, 0, 0, [](int r) { return same(r, 400); }},
};

INSTANTIATE_TEST_SUITE_P(Pictures, IndependentMkiTest, testing::ValuesIn(independent_mki_cases),
                         [](const testing::TestParamInfo<IndependentCase>& info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace mag_test
