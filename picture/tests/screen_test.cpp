// SPDX-License-Identifier: GPL-3.0-or-later
// The library's pictures against the viewer's screens: the two readings of
// each format held equal, for encoder-made pictures, the independent and
// the real ones, and files cut short.
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture/tests/picture_fixture.h"
#include "picture/tests/viewer_screen.h"

namespace {

using namespace picture_test;

// Decodes with the library, shows with the viewer, compares; the picture
// must fit the screen.
// outside_is_zero: the pixels of a row's units outside the picture are 0,
// as the project's encoder writes them.
void expect_same_reading(const std::vector<uint8_t>& file, bool outside_is_zero = false) {
    picture::Picture p;
    picture::Result r = picture::decode(file.data(), file.size(), &p);
    ASSERT_TRUE(r) << r.message;
    ASSERT_TRUE(viewer_screen::fits(p.header, outside_is_zero));
    ASSERT_TRUE(viewer_screen::show(file.data(), file.size()));
    EXPECT_EQ(viewer_screen::compare(p), "");
}

struct ScreenCase {
    const char* name;
    int16_t x_start, y_start;
    int width, height;
    bool colours_256, line_200;
};

class SameReading : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(SameReading, EncoderPictures) {
    const ScreenCase& c = GetParam();
    magenc::Picture p = test_picture(c.x_start, c.y_start, c.width, c.height, c.colours_256, 5);
    p.line_200 = c.line_200;
    expect_same_reading(magenc::encode(p), true);
}

INSTANTIATE_TEST_SUITE_P(Table, SameReading,
                         ::testing::Values(ScreenCase{"vga_16", 0, 0, 640, 400, false, false},
                                           ScreenCase{"x13_16", 13, 7, 301, 90, false, false},
                                           ScreenCase{"x5_w3_16", 5, 0, 3, 20, false, false},
                                           ScreenCase{"line_200_16", 8, 3, 200, 100, false, true},
                                           ScreenCase{"largest_16", 0, 0, 1024, 1024, false, false},
                                           ScreenCase{"aligned_256", 16, 4, 320, 120, true, false},
                                           ScreenCase{"largest_256", 0, 0, 1024, 1024, true, false},
                                           ScreenCase{"line_200_256", 0, 10, 64, 50, true, true},
                                           ScreenCase{"x4_256", 4, 0, 100, 30, true, false},
                                           ScreenCase{"x13_w3_256", 13, 1, 3, 30, true, false},
                                           ScreenCase{"x6_w7_256", 6, 0, 7, 30, true, false}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SameReading, MkiBothKindsAndFlags) {
    for (int flags = 0; flags < 8; ++flags) {
        magenc::MkiPicture m = test_mki(flags & 1, uint32_t(flags));
        m.line_200 = flags & 2;
        m.never_dither = flags & 4;
        SCOPED_TRACE(flags);
        expect_same_reading(magenc::encode_mki(m));
    }
}

TEST(SameReading, IndependentAndRealPictures) {
    const auto independent = shared_dir("independent-pictures");
    const auto real = shared_dir("real-pictures");
    if (independent.empty() || real.empty()) GTEST_SKIP() << "../shared is not there";
    int compared = 0;
    for (const auto& path :
         {independent / "blocks_800x600_16.mag", independent / "blocks_96x1000_16_tall.mag",
          independent / "plasma_640x200_16_200line.mag", independent / "plasma_640x400_16.mag",
          independent / "plasma_640x400_256.mag", independent / "blocks_1024x768_256.mag",
          real / "MOYO.MAG", real / "TITLE.MAG"}) {
        SCOPED_TRACE(path.filename().string());
        expect_same_reading(read_file(path));
        ++compared;
    }
    EXPECT_EQ(compared, 8);
}

// Files cut short: both readings take the missing bytes as 0.
TEST(SameReading, CutFiles) {
    const std::vector<uint8_t> mag16 = magenc::encode(test_picture(3, 2, 77, 40, false, 8));
    const std::vector<uint8_t> mag256 = magenc::encode(test_picture(8, 0, 64, 40, true, 9));
    magenc::MkiPicture m = test_mki(true, 10);
    const std::vector<uint8_t> mki = magenc::encode_mki(m);
    for (const std::vector<uint8_t>* file : {&mag16, &mag256, &mki}) {
        for (size_t keep :
             {file->size() - 1, file->size() * 3 / 4, file->size() / 2, file->size() / 3}) {
            SCOPED_TRACE(keep);
            const std::vector<uint8_t> cut(file->begin(), file->begin() + long(keep));
            picture::Picture p;
            if (!picture::decode(cut.data(), cut.size(), &p))
                continue;  // header cut: nothing to compare
            EXPECT_TRUE(p.damaged);
            expect_same_reading(cut);
        }
    }
}

}  // namespace

namespace {

// Scrambled flag B bytes give codes that copy from left of a row's start
// and from above the first row: both readings take those cells as 0.
TEST(SameReading, CopiesFromOutsideThePicture) {
    for (bool colours_256 : {false, true}) {
        SCOPED_TRACE(colours_256 ? "256 colours" : "16 colours");
        magenc::Layout layout;
        std::vector<uint8_t> file =
            magenc::encode(picture_test::test_picture(24, 0, 96, 40, colours_256, 11), {}, &layout);
        const size_t from = layout.header + layout.flag_b_offset;
        for (size_t i = from; i < from + layout.flag_b_size; ++i) file[i] ^= uint8_t(0xF3 + 7 * i);
        expect_same_reading(file);
    }
}

}  // namespace
