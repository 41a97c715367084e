// SPDX-License-Identifier: GPL-3.0-or-later
// MKI pictures decoded to the codes and palette the encoder was given.
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture/tests/picture_fixture.h"

namespace {

using namespace picture_test;

struct MkiCase {
    const char* name;
    bool kind_b, line_200, never_dither, every_pair;
    uint32_t seed;
};

class MkiPictures : public ::testing::TestWithParam<MkiCase> {};

TEST_P(MkiPictures, DecodeToWhatTheEncoderWasGiven) {
    const MkiCase& c = GetParam();
    magenc::MkiPicture m = test_mki(c.kind_b, c.seed);
    m.line_200 = c.line_200;
    m.never_dither = c.never_dither;
    magenc::MkiOptions options;
    options.every_pair = c.every_pair;
    const std::vector<uint8_t> file = magenc::encode_mki(m, options);
    const picture::Picture got = decode_ok(file);
    EXPECT_FALSE(got.damaged);
    EXPECT_EQ(got.header.format, c.kind_b ? picture::Format::mki_b : picture::Format::mki_a);
    EXPECT_EQ(got.header.width, 640);
    EXPECT_EQ(got.header.height, 400);
    EXPECT_EQ(got.header.colours, 16);
    EXPECT_EQ(got.header.line_200, c.line_200);
    EXPECT_EQ(got.header.never_dither, c.never_dither);
    EXPECT_FALSE(got.header.digital_8);
    EXPECT_TRUE(same_indices(got.indices, m.pixels, 640));
    EXPECT_EQ(got.palette, as_rgb(m.palette, 16));
}

INSTANTIATE_TEST_SUITE_P(Table, MkiPictures,
                         ::testing::Values(MkiCase{"a", false, false, false, false, 1},
                                           MkiCase{"b", true, false, false, false, 2},
                                           MkiCase{"a_200_line", false, true, false, false, 3},
                                           MkiCase{"b_never_dither", true, false, true, false, 4},
                                           MkiCase{"a_both_flags", false, true, true, false, 5},
                                           MkiCase{"a_every_pair", false, false, false, true, 6},
                                           MkiCase{"b_every_pair", true, true, false, true, 7}),
                         [](const ::testing::TestParamInfo<MkiCase>& info) {
                             return std::string(info.param.name);
                         });

// Rows that carry no data repeat the row d above: 2 rows for "MAKI01A ",
// 4 for "MAKI01B ".  The same file with the other signature shows the
// other distance.
TEST(MkiXor, DistanceFollowsTheSignature) {
    magenc::MkiPicture m;
    m.palette = {{0, 0, 0}, {255, 255, 255}};
    m.pixels.assign(640 * 400, 0);
    for (int x = 0; x < 640; ++x) {
        m.pixels[x] = uint8_t(x % 16);                  // row 0
        m.pixels[640 + x] = uint8_t((x / 3) % 16);      // row 1
        m.pixels[2 * 640 + x] = uint8_t((x / 5) % 16);  // row 2
        m.pixels[3 * 640 + x] = uint8_t((x * 7) % 16);  // row 3
    }
    for (bool kind_b : {false, true}) {
        SCOPED_TRACE(kind_b ? "MAKI01B" : "MAKI01A");
        const int d = kind_b ? 4 : 2;
        magenc::MkiPicture repeated = m;
        repeated.kind_b = kind_b;
        for (int y = d; y < 400; ++y)
            for (int x = 0; x < 640; ++x)
                repeated.pixels[y * 640 + x] = repeated.pixels[(y % d) * 640 + x];
        magenc::MkiLayout layout;
        const std::vector<uint8_t> file = magenc::encode_mki(repeated, {}, &layout);
        // The rows from d on carry no pixel byte: they come from the XOR alone.
        ASSERT_EQ(layout.row_end[d - 1], layout.row_end[399]);
        const picture::Picture got = decode_ok(file);
        EXPECT_TRUE(same_indices(got.indices, repeated.pixels, 640));
    }
}

}  // namespace

namespace {

using namespace picture_test;

// Another encoder's MKI files against the PNGs of what it encoded: the
// kind from the signature, the 200-line bit from the extension flags, and
// flag bits that mark pixel bytes of 0.
TEST(IndependentMki, MatchTheirPngs) {
    const auto dir = shared_dir("independent-pictures");
    if (dir.empty())
        GTEST_SKIP() << "../shared/"
                     << "independent-pictures is not there";
    struct Case {
        const char* name;
        picture::Format format;
        bool line_200;
    };
    for (const Case& c : {Case{"plasma_mki_a", picture::Format::mki_a, false},
                          Case{"blocks_mki_b", picture::Format::mki_b, false},
                          Case{"plasma_mki_b_200line", picture::Format::mki_b, true},
                          Case{"blocks_mki_a_spare_bits", picture::Format::mki_a, false}}) {
        SCOPED_TRACE(c.name);
        IndexedPng png;
        ASSERT_TRUE(read_indexed_png(dir / (std::string(c.name) + ".png"), &png));
        const picture::Picture got = decode_ok(read_file(dir / (std::string(c.name) + ".mki")));
        EXPECT_FALSE(got.damaged);
        EXPECT_EQ(got.header.format, c.format);
        EXPECT_EQ(got.header.line_200, c.line_200);
        EXPECT_EQ(got.header.width, png.width);
        EXPECT_EQ(got.header.height, png.height);
        EXPECT_TRUE(same_indices(got.indices, png.indices, png.width));
        EXPECT_EQ(got.palette, png.palette);
        EXPECT_EQ(picture::display_height(got.header, true), c.line_200 ? 800 : 400);
    }
}

}  // namespace
