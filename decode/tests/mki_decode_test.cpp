// SPDX-License-Identifier: GPL-3.0-or-later
// MKI pictures of both kinds decoded onto the screen: the XOR rows at
// distance 2 and 4, flag A bits and flag nibbles, the dithered copy, the
// never-dither flag.
#include <gtest/gtest.h>

#include "decode/tests/mki_fixture.h"
#include "decode/tests/shown_colours.h"

namespace mki_test {
namespace {

TEST_F(MkiTest, PicturesOfBothKindsAreShownWhole) {
    struct Case {
        const char* what;
        bool kind_b;
        bool dither;
        bool every_pair;  // a file larger than 64 KB
        uint32_t seed;
    };
    const Case cases[] = {
        {"A", false, false, false, 1},
        {"B", true, false, false, 2},
        {"A dithered", false, true, false, 3},
        {"B dithered", true, true, false, 4},
        {"A, every pair", false, false, true, 5},
        {"B, every pair, dithered", true, true, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reboot();
        settings.dither = c.dither ? 1 : 0;
        magenc::MkiPicture p = test_mki_picture(c.kind_b, c.seed);
        magenc::MkiOptions options;
        options.every_pair = c.every_pair;
        std::vector<uint8_t> file = magenc::encode_mki(p, options);
        if (c.every_pair) {
            EXPECT_GT(file.size(), 65536u);
        }
        EXPECT_EQ(decode_file(file), 0);
        EXPECT_EQ(kind, c.kind_b ? 2 : 1);
        EXPECT_EQ(abort_requested, 0);
        EXPECT_EQ(pc::keyboard_polls(), 400u);
        expect_screen(whole(p, c.dither));
    }
}

// Flag A all zero: colour 0 throughout, and neither flag B nor the pixel
// data is read, whatever the flag B size says and whatever follows.
TEST_F(MkiTest, AllZeroFlagAShowsColour0) {
    for (bool kind_b : {false, true}) {
        for (uint16_t flag_b_size : {0, 2, 0x1234, 0xFFFF}) {
            SCOPED_TRACE(testing::Message()
                         << (kind_b ? "B" : "A") << " flag B size " << flag_b_size);
            reboot();
            magenc::MkiPicture p = test_mki_picture(kind_b);
            std::fill(p.pixels.begin(), p.pixels.end(), 0);
            std::vector<uint8_t> file = magenc::encode_mki(p);
            ASSERT_EQ(file.size(), 1096u);
            file[32] = static_cast<uint8_t>(flag_b_size >> 8);
            file[33] = static_cast<uint8_t>(flag_b_size);
            file.resize(1096 + 70000, 0xFF);
            EXPECT_EQ(decode_file(file), 0);
            expect_screen(ScreenImage(640, 480));
        }
    }
}

// Pixel bytes in the first d rows only: those rows repeat down to row 399.
// Read with the other signature, a file of "MAKI01A " rows 0-1 gives rows
// 2-3 of colour 0 and repeats all four.
TEST_F(MkiTest, FirstRowsRepeatDownThePicture) {
    struct Case {
        const char* what;
        bool kind_b;
        int period;
        bool other_signature;
        std::function<int(int)> source;  // picture row shown on screen row r, -1 colour 0
    };
    const Case cases[] = {
        {"A, rows 0-1", false, 2, false, [](int r) { return r < 400 ? r % 2 : -1; }},
        {"B, rows 0-3", true, 4, false, [](int r) { return r < 400 ? r % 4 : -1; }},
        {"A rows read as B", false, 2, true,
         [](int r) { return r < 400 && r % 4 < 2 ? r % 4 : -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reboot();
        magenc::MkiPicture p = periodic_picture(c.kind_b, c.period, 7);
        magenc::MkiLayout layout;
        std::vector<uint8_t> file = magenc::encode_mki(p, {}, &layout);
        ASSERT_EQ(layout.row_end[c.period - 1], file.size());  // no byte after the first rows
        ASSERT_GT(layout.row_end[c.period - 1], layout.row_end[c.period - 2]);
        if (c.other_signature) file[6] = c.kind_b ? 'A' : 'B';
        EXPECT_EQ(decode_file(file), 0);
        expect_screen(screen_of(p, false, c.source));
    }
}

// Unit 0 of row 2 keeps pairs 0 and 2 of row 0 and changes pairs 1 and 3:
// its flag nibble is 0101b.  "MAKI01A " copies pairs 0 and 2 from row 0;
// the same bytes read as "MAKI01B " leave them colour 0 and take the pixel
// bytes of pairs 1 and 3 as the codes themselves.
TEST_F(MkiTest, ClearNibbleBitInRow2) {
    magenc::MkiPicture p = test_mki_picture(false);
    std::fill(p.pixels.begin(), p.pixels.end(), 0);
    const uint8_t row0[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t row2[8] = {1, 2, 9, 9, 5, 6, 10, 11};
    for (int x = 0; x < 8; ++x) {
        p.pixels[x] = row0[x];
        p.pixels[2 * 640 + x] = row2[x];
        p.pixels[4 * 640 + x] = row2[x];  // row 4 repeats row 2: no pixel byte
    }
    for (int y = 5; y < 400; ++y)
        for (int x = 0; x < 8; ++x) p.pixels[y * 640 + x] = p.pixels[(y - 2) * 640 + x];
    std::vector<uint8_t> file = magenc::encode_mki(p);
    // Unit 0 of group 0: nibbles 1111b (row 0), 0000b (row 1), 0101b (row 2), 0000b (row 3).
    ASSERT_EQ(file[96], 0x80);
    ASSERT_EQ(file[1096], 0xF0);
    ASSERT_EQ(file[1097], 0x50);

    EXPECT_EQ(decode_file(file), 0);
    expect_screen(whole(p, false));

    reboot();
    file[6] = 'B';
    EXPECT_EQ(decode_file(file), 0);
    const uint8_t row2_as_b[8] = {0, 0, 9 ^ 3, 9 ^ 4, 0, 0, 0x0A ^ 7, 0x0B ^ 8};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(code_at(x, 0), row0[x]) << x;
        EXPECT_EQ(code_at(x, 1), 0) << x;
        EXPECT_EQ(code_at(x, 2), row2_as_b[x]) << x;
        EXPECT_EQ(code_at(x, 3), 0) << x;
    }
}

// The never-dither flag with the dither option: the picture's own codes,
// shown through the standard eight-colour palette that the dither option
// programs (the picture's colours go to the dither's palette).
TEST_F(MkiTest, NeverDitherFlag) {
    struct Case {
        const char* what;
        bool dither;
        bool never_dither;
        bool dithered_codes;
        bool standard_palette;
    };
    const Case cases[] = {
        {"never dither with -d", true, true, false, true},
        {"never dither without -d", false, true, false, false},
        {"-d alone", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reboot();
        settings.dither = c.dither ? 1 : 0;
        magenc::MkiPicture p = test_mki_picture(true, 3);
        p.never_dither = c.never_dither;
        EXPECT_EQ(decode(p), 0);
        expect_screen(whole(p, c.dithered_codes));
        for (uint8_t i = 0; i < 16; ++i) {
            pc::Rgb6 got = pc::dac_entry(i);
            uint32_t shown = (uint32_t{shown_colours::dac_level(got.red)} << 16) |
                             (shown_colours::dac_level(got.green) << 8) |
                             shown_colours::dac_level(got.blue);
            EXPECT_EQ(shown, c.standard_palette ? shown_colours::standard_vga[i]
                                                : shown_colours::entry(p.palette[i]))
                << "entry " << int(i);
            if (c.dither) {
                EXPECT_EQ(dither_state->palette[i].green, p.palette[i][0]);
                EXPECT_EQ(dither_state->palette[i].red, p.palette[i][1]);
                EXPECT_EQ(dither_state->palette[i].blue, p.palette[i][2]);
            }
        }
    }
}

// The planes of a row of colour codes, as a PlaneRow holds them.
std::vector<uint8_t> planes_of(const std::vector<uint8_t>& codes) {
    std::vector<uint8_t> planes(4 * 80, 0);
    for (int x = 0; x < 640; ++x)
        for (int k = 0; k < 4; ++k)
            if (codes[x] & (1 << k))
                planes[k * 80 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return planes;
}

std::vector<uint8_t> ring_planes(const uint8_t* row) {
    std::vector<uint8_t> planes(4 * 80);
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 80; ++b) planes[k * 80 + b] = row[k * 128 + b];
    return planes;
}

// Dithering writes RowRing row 4 only: rows 0-3 end with the decoded codes
// of picture rows 396-399 (row i in ring row i mod 4), row 4 with the
// dithered row 399, and the screen shows each row's dither of the decoded
// codes.
TEST_F(MkiTest, DitheredCopyLeavesTheRingUnchanged) {
    for (bool kind_b : {false, true}) {
        SCOPED_TRACE(kind_b ? "B" : "A");
        reboot();
        settings.dither = 1;
        magenc::MkiPicture p = test_mki_picture(kind_b, 8);
        EXPECT_EQ(decode(p), 0);
        expect_screen(whole(p, true));
        for (int y = 396; y < 400; ++y)
            EXPECT_EQ(ring_planes(row_ring[y % 4]), planes_of(picture_row(p, y))) << "row " << y;
        EXPECT_EQ(ring_planes(row_ring[4]), planes_of(shown_mki_rows(p, true)[399]));
    }
}

// Files too short for their header: the missing palette entries, extension
// flags and flag B size read as 0.
TEST_F(MkiTest, HeaderCutShort) {
    magenc::MkiPicture p = test_mki_picture(false);
    p.line_200 = true;
    std::vector<uint8_t> file = magenc::encode_mki(p);
    for (size_t length : {8, 33, 39, 40, 60}) {
        SCOPED_TRACE(length);
        reboot();
        EXPECT_EQ(decode_file(std::vector<uint8_t>(file.begin(), file.begin() + length)), 0);
        expect_screen(ScreenImage(640, 480));
        EXPECT_EQ(pc::keyboard_polls(), length < 40 ? 400u : 240u);  // 200 lines from byte 39
        for (uint8_t i = 0; i < 16; ++i) {
            pc::Rgb6 got = pc::dac_entry(i);
            uint8_t want_green = 48u + 3 * i < length ? p.palette[i][0] >> 2 : 0;
            EXPECT_EQ(got.green, want_green) << "entry " << int(i);
        }
    }
}

}  // namespace
}  // namespace mki_test
