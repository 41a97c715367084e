// SPDX-License-Identifier: GPL-3.0-or-later
// The MKI encoder's files read back by a small reader written here from the
// format's rules alone, which checks every stream against the file's length
// and sizes: a round trip shows the file is laid out as an MKI reader
// expects.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using magenc::mki_height;
using magenc::mki_width;

// What read_mki recovers from a file, next to tallies it makes on the way. The tests hold the
// picture fields against what they encoded, and the tallies against the encoder's reported layout
// or against counts worked out by hand.
struct MkiRead {
    int kind = 0;      // 1 "MAKI01A ", 2 "MAKI01B "
    std::string text;  // after the signature, up to the 1Ah
    uint8_t extension = 0;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> pixels;  // 640 x 400 codes
    // Counted as the bytes are consumed, not taken from the header, so it can be held against the
    // header's sizes and the encoder's layout.
    int pixel_bytes = 0;
    std::vector<int> nibble_counts = std::vector<int>(16, 0);  // flag nibbles of each value
};

// Reads an MKI file pair by pair; throws when a stream runs past its end or
// bytes are left over.
MkiRead read_mki(const std::vector<uint8_t>& f) {
    MkiRead r;
    std::string signature(f.begin(), f.begin() + 8);
    if (signature == "MAKI01A ")
        r.kind = 1;
    else if (signature == "MAKI01B ")
        r.kind = 2;
    else
        throw std::runtime_error("no signature");
    // The text shares bytes 8 to 31 with its terminator, because the flag B size starts at byte
    // 32. A 00h ends the text as well as a 1Ah.
    size_t end = 8;
    while (f.at(end) != 0x1a && f.at(end) != 0) ++end;
    r.text.assign(f.begin() + 8, f.begin() + end);
    // The 16-bit sizes here are stored high byte first.
    const size_t flag_b_size = size_t(f.at(32)) << 8 | f.at(33);
    // The pixel data of rows 0-199 and of rows 200-399, the picture's first
    // pixel and one past its last, as real files carry them.
    const size_t upper_size = size_t(f.at(34)) << 8 | f.at(35);
    const size_t lower_size = size_t(f.at(36)) << 8 | f.at(37);
    // Byte 39 is the extension flags, so the pair at 38 has only its first byte checked; the pairs
    // at 40 and 42 must be 0 throughout.
    for (size_t at : {38, 40, 42})
        if (f.at(at) != 0 || (at != 38 && f.at(at + 1) != 0))
            throw std::runtime_error("byte " + std::to_string(at) + " is not 0");
    if ((f.at(44) << 8 | f.at(45)) != 640 || (f.at(46) << 8 | f.at(47)) != 400)
        throw std::runtime_error("the size fields are not 640 x 400");
    size_t upper_end = 0;
    r.extension = f.at(39);
    // Sixteen entries of three bytes fill 48 to 95, so flag A starts right behind them at 96.
    for (int i = 0; i < 16; ++i)
        r.palette.push_back({f.at(48 + 3 * i), f.at(49 + 3 * i), f.at(50 + 3 * i)});
    // Two cursors move through the file together. Flag A takes 100 groups of 10 bytes, 96 to 1095,
    // so flag B starts at 1096 and the pixel data follows it directly.
    size_t b = 1096, pixel = 1096 + flag_b_size;
    // The distance in rows to the row each pixel pair is XORed with.
    const int distance = r.kind == 2 ? 4 : 2;
    r.pixels.assign(size_t(mki_width) * mki_height, 0);
    // A group is four rows, cut into 80 units of 8 pixels. One flag A bit covers a unit in all
    // four rows.
    for (int g = 0; g < 100; ++g) {
        // Cleared for each group: a unit whose flag A bit is 0 has no flag B bytes and keeps four
        // zero nibbles, so none of its pixels takes a byte.
        int nibbles[4][80] = {};
        for (int u = 0; u < 80; ++u) {
            // Bits are taken from the top down: unit 0 is 80h of the group's first byte, and unit
            // 9 is 40h of its second.
            if (((f.at(96 + 10 * g + u / 8) << (u % 8)) & 0x80) == 0) continue;
            if (b + 2 > 1096 + flag_b_size) throw std::runtime_error("flag B runs out");
            // Two flag B bytes hold one nibble for each of the four rows, the upper row in the
            // high half. The whole group's nibbles must be read before its pixels, since the pixel
            // bytes come row by row and not unit by unit.
            nibbles[0][u] = f[b] >> 4;
            nibbles[1][u] = f[b] & 15;
            nibbles[2][u] = f[b + 1] >> 4;
            nibbles[3][u] = f[b + 1] & 15;
            b += 2;
        }
        for (int row = 0; row < 4; ++row) {
            const int y = 4 * g + row;
            for (int u = 0; u < 80; ++u) {
                ++r.nibble_counts[nibbles[row][u]];
                for (int p = 0; p < 4; ++p) {
                    uint8_t value = 0;
                    // The nibble's top bit stands for the leftmost pixel pair. Nibble 1010b means
                    // that pairs 0 and 2 have a byte in the file, while pairs 1 and 3 take the
                    // value 0.
                    if (nibbles[row][u] & (8 >> p)) {
                        value = f.at(pixel++);
                        ++r.pixel_bytes;
                    }
                    const size_t at = size_t(y) * mki_width + 8 * u + 2 * p;
                    if (y >= distance) {
                        const size_t up = at - size_t(distance) * mki_width;
                        // With no byte in the file, value is 0 and the XOR copies the pair above.
                        // With 5 and 3 above, the pair is 53h; a file byte of 06h makes it 55h,
                        // two pixels of 5. The first rows, nearer the top than distance, have
                        // nothing to refer to and hold their pixels plainly.
                        value ^= uint8_t(r.pixels[up] << 4 | r.pixels[up + 1]);
                    }
                    r.pixels[at] = value >> 4;
                    r.pixels[at + 1] = value & 15;
                }
            }
            // Row 199 is the last of group 49, so here the cursor stands where the lower half's
            // pixel data begins.
            if (y == 199) upper_end = pixel;
        }
    }
    // Checked only after the whole walk, because the true sizes are known from the flags alone;
    // the header's figures never steer the reading.
    if (upper_end - (1096 + flag_b_size) != upper_size || pixel - upper_end != lower_size)
        throw std::runtime_error("the pixel data sizes are not those of the two halves");
    if (b != 1096 + flag_b_size) throw std::runtime_error("flag B bytes left over");
    if (pixel != f.size()) throw std::runtime_error("pixel bytes left over");
    return r;
}

std::vector<std::array<uint8_t, 3>> palette16() {
    std::vector<std::array<uint8_t, 3>> palette;
    // The third component wraps at 256, so entry 7 gives 287 - 256 = 31. The components differ
    // from one another, which lets a swapped order show up in the palette comparison.
    for (int i = 0; i < 16; ++i)
        palette.push_back({uint8_t(i * 16 + 3), uint8_t(255 - i * 9), uint8_t(i * 41)});
    return palette;
}

// pattern: 0 all colour 0; 1 noise; 2 rows repeating every 2; 3 every 4;
// 4 flat areas, bands and noise.
magenc::MkiPicture make_picture(bool kind_b, int pattern, uint32_t seed = 1) {
    magenc::MkiPicture p;
    p.kind_b = kind_b;
    p.palette = palette16();
    p.pixels.resize(size_t(mki_width) * mki_height);
    uint32_t state = seed;
    for (int y = 0; y < mki_height; ++y) {
        for (int x = 0; x < mki_width; ++x) {
            // The generator steps once for every pixel whatever the pattern, so the noise at a
            // position depends on the seed alone and each picture can be made again exactly.
            state = state * 1103515245u + 12345;
            const int noise = int(state >> 16) & 15;
            int v = 0;
            switch (pattern) {
                case 1:
                    v = noise;
                    break;
                case 2:
                    v = (x * 7 + (y % 2) * 5 + x / 3) & 15;
                    break;
                case 3:
                    v = (x / 5 + (y % 4) * 3) & 15;
                    break;
                case 4:
                    // Blocks of 64 x 40 on every third diagonal are noise. The rest is either flat
                    // colour 3 or vertical bands 40 pixels wide, whose colours reach 639 / 40 =
                    // 15.
                    v = (x / 64 + y / 40) % 3 == 0 ? noise : (x / 80 + y / 50) % 2 ? 3 : x / 40;
                    break;
            }
            p.pixels[size_t(y) * mki_width + x] = uint8_t(v & 15);
        }
    }
    return p;
}

struct RoundCase {
    const char* what;
    magenc::MkiPicture picture;
    bool every_pair;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the object's raw
// bytes.
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.what;
}

class MkiRoundTrip : public testing::TestWithParam<RoundCase> {};

TEST_P(MkiRoundTrip, ReadsBackThePicture) {
    const RoundCase& c = GetParam();
    magenc::MkiOptions options;
    options.every_pair = c.every_pair;
    magenc::MkiLayout layout;
    std::vector<uint8_t> file = magenc::encode_mki(c.picture, options, &layout);
    MkiRead r = read_mki(file);
    EXPECT_EQ(r.kind, c.picture.kind_b ? 2 : 1);
    EXPECT_EQ(r.text, c.picture.text);
    // Bit 0 of the extension byte is line_200 and bit 1 is never_dither, so both together give 3.
    EXPECT_EQ(r.extension, (c.picture.line_200 ? 1 : 0) | (c.picture.never_dither ? 2 : 0));
    std::vector<std::array<uint8_t, 3>> palette = c.picture.palette;
    palette.resize(16, {0, 0, 0});
    EXPECT_EQ(r.palette, palette);
    EXPECT_TRUE(r.pixels == c.picture.pixels);
    EXPECT_EQ(layout.pixel_offset, 1096 + layout.flag_b_size);
    EXPECT_EQ(layout.pixel_size, static_cast<uint32_t>(r.pixel_bytes));
    EXPECT_EQ(file.size(), layout.pixel_offset + layout.pixel_size);
    EXPECT_EQ((file.at(34) << 8 | file.at(35)) + (file.at(36) << 8 | file.at(37)), r.pixel_bytes);
    // An ASSERT, since back() on the next line needs a row_end that is not empty.
    ASSERT_EQ(layout.row_end.size(), 400u);
    EXPECT_EQ(layout.row_end.back(), file.size());
}

magenc::MkiPicture with_flags(magenc::MkiPicture p, bool line_200, bool never_dither,
                              const std::string& text) {
    p.line_200 = line_200;
    p.never_dither = never_dither;
    p.text = text;
    return p;
}

// The 23-byte text is the longest that fits: it fills bytes 8 to 30 and leaves byte 31 for the
// terminator.
const RoundCase round_cases[] = {
    {"A, noise", make_picture(false, 1), false},
    {"B, noise", make_picture(true, 1, 2), false},
    {"A, areas", make_picture(false, 4, 3), false},
    {"B, areas, 200 lines", with_flags(make_picture(true, 4, 4), true, false, "QLO 200"), false},
    {"A, never dither, text",
     with_flags(make_picture(false, 2), false, true, "user \x83\x54\x83\x93"), false},
    {"B, both flags, 23-byte text",
     with_flags(make_picture(true, 3), true, true, "12345678901234567890123"), false},
    {"A, every pair", make_picture(false, 4, 5), true},
    {"B, every pair", make_picture(true, 0), true},
};

INSTANTIATE_TEST_SUITE_P(Pictures, MkiRoundTrip, testing::ValuesIn(round_cases));

// Where the bytes go: nothing at all for colour 0, pixel bytes only in the
// first d rows when the rows repeat every d, partly set nibbles for noise.
TEST(MkiEncoder, WritesOnlyTheBytesThePictureNeeds) {
    struct Case {
        const char* what;
        bool kind_b;
        int pattern;
        int rows_with_bytes;  // -1: bytes in every row
    };
    // Pattern 3 repeats every 4 rows, but kind A refers 2 rows up, where each colour differs by 6
    // modulo 16. No pair cancels to 0, so every row needs bytes.
    const Case cases[] = {
        {"A, colour 0", false, 0, 0}, {"B, colour 0", true, 0, 0},   {"A, period 2", false, 2, 2},
        {"B, period 4", true, 3, 4},  {"A, period 4", false, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        magenc::MkiLayout layout;
        std::vector<uint8_t> file =
            magenc::encode_mki(make_picture(c.kind_b, c.pattern), {}, &layout);
        MkiRead r = read_mki(file);
        if (c.rows_with_bytes == 0) {
            EXPECT_EQ(file.size(), 1096u);
            EXPECT_EQ(layout.flag_a_bits, 0u);
            for (size_t i = 96; i < 1096; ++i) ASSERT_EQ(file[i], 0) << i;
        }
        if (c.rows_with_bytes > 0) {
            EXPECT_GT(layout.row_end[c.rows_with_bytes - 1], layout.pixel_offset);
            // If the data already ends at row d - 1, no later row added a byte.
            EXPECT_EQ(layout.row_end[c.rows_with_bytes - 1], file.size());
        }
        if (c.rows_with_bytes < 0) {
            for (int y = 1; y < 400; ++y) ASSERT_GT(layout.row_end[y], layout.row_end[y - 1]) << y;
        }
        EXPECT_TRUE(r.pixels == make_picture(c.kind_b, c.pattern).pixels);
    }
}

TEST(MkiEncoder, NoiseHasPartlySetNibbles) {
    MkiRead r = read_mki(magenc::encode_mki(make_picture(true, 1)));
    int partly = 0;
    // Values 1 to 14 are units in which some pairs equal the pair four rows above and others
    // don't.
    for (int n = 1; n < 15; ++n) partly += r.nibble_counts[n];
    EXPECT_GT(partly, 0);
    EXPECT_GT(r.nibble_counts[15], 0);
}

TEST(MkiEncoder, EveryPairMakesAFileLargerThan64K) {
    magenc::MkiOptions options;
    options.every_pair = true;
    std::vector<uint8_t> file = magenc::encode_mki(make_picture(false, 0), options);
    // Every flag is set even though the picture is all colour 0: 100 x 80 units of 2 bytes make
    // 16000 of flag B, and 400 rows of 320 pairs make 128000 pixel bytes. That total would not fit
    // one 16-bit field, but each half's 64000 does.
    EXPECT_EQ(file.size(), 1096u + 16000 + 128000);
    EXPECT_EQ(file.at(32) << 8 | file.at(33), 16000);
    EXPECT_EQ(file.at(34) << 8 | file.at(35), 64000);  // rows 0-199
    EXPECT_EQ(file.at(36) << 8 | file.at(37), 64000);  // rows 200-399
    MkiRead r = read_mki(file);
    EXPECT_EQ(r.nibble_counts[15], 32000);
    EXPECT_EQ(r.pixel_bytes, 128000);
}

TEST(MkiEncoder, RefusesPicturesItCannotWrite) {
    // Each copy starts as a picture the encoder accepts and is spoilt in one way, so a refusal can
    // only come from that change.
    std::vector<magenc::MkiPicture> bad(5, make_picture(false, 0));
    bad[0].pixels.resize(640 * 399);
    bad[1].pixels[7] = 16;
    bad[2].palette.resize(17);
    // With 24 bytes the text would run to byte 31 and push its terminator onto the flag B size.
    bad[3].text = std::string(24, 'x');
    bad[4].text = "a\x1a";
    for (const auto& p : bad) EXPECT_THROW(magenc::encode_mki(p), std::invalid_argument);
    magenc::MkiPicture nul = make_picture(false, 0);
    // The length is given because a plain literal would stop at the 00h and leave the valid text
    // "a".
    nul.text = std::string("a\0b", 3);
    EXPECT_THROW(magenc::encode_mki(nul), std::invalid_argument);
}

// build/magenc --mki: an indexed PNG of 640 x 400 in 16 colours becomes an
// MKI file of the chosen kind and flags, with the PNG's palette order.
TEST(MkiEncoder, TheToolWritesAnMkiFileFromAPng) {
    std::string dir = program_test::fresh_directory("magenc-mki");
    magenc::MkiPicture p = make_picture(false, 4, 11);
    std::vector<uint8_t> colormap;
    // The picture's palette holds green, red, blue while libpng's colormap wants red, green, blue,
    // so the first two are swapped. The tool has to swap them back for the palette comparison
    // below to hold.
    for (const auto& e : p.palette) colormap.insert(colormap.end(), {e[1], e[0], e[2]});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = mki_width;
    image.height = mki_height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    ASSERT_TRUE(png_image_write_to_file(&image, (dir + "/in.png").c_str(), 0, p.pixels.data(), 0,
                                        colormap.data()));
    struct Case {
        std::vector<std::string> options;
        int kind;
        uint8_t extension;
        std::string text;
    };
    const Case cases[] = {
        {{"--mki", "A"}, 1, 0, ""},
        {{"--mki", "b", "--200", "--never-dither", "--comment", "QLO \x83\x54"},
         2,
         3,
         "QLO \x83\x54"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        // The names are relative to dir, which is passed to the run; both cases write the same
        // out.mki, the second over the first.
        args.insert(args.end(), {"in.png", "out.mki"});
        program_test::RunResult run =
            program_test::run(program_test::program_path("magenc"), args, {}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        std::ifstream in(dir + "/out.mki", std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        MkiRead r = read_mki(file);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.extension, c.extension);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.palette, p.palette);
        EXPECT_TRUE(r.pixels == p.pixels);
    }
    // Not 640 x 400, or a MAG-only option: refused.
    image.height = 399;
    // The pixel buffer still holds 400 rows; only the first 399 go into this PNG.
    ASSERT_TRUE(png_image_write_to_file(&image, (dir + "/short.png").c_str(), 0, p.pixels.data(), 0,
                                        colormap.data()));
    // A picture of the wrong size ends with status 1, while the unusable options below end with
    // status 2.
    EXPECT_EQ(program_test::run(program_test::program_path("magenc"),
                                {"--mki", "A", "short.png", "x.mki"}, {}, dir)
                  .status,
              1);
    EXPECT_EQ(program_test::run(program_test::program_path("magenc"),
                                {"--mki", "A", "--256", "in.png", "x.mki"}, {}, dir)
                  .status,
              2);
    EXPECT_EQ(program_test::run(program_test::program_path("magenc"),
                                {"--mki", "C", "in.png", "x.mki"}, {}, dir)
                  .status,
              2);
    // Reached only when no ASSERT has failed, so a failed run leaves its files behind.
    std::filesystem::remove_all(dir);
}

}  // namespace
