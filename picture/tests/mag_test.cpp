// SPDX-License-Identifier: GPL-3.0-or-later
// MAG pictures decoded to the indices and palette the encoder was given,
// and the independent encoder's pictures to the PNGs of what it encoded.
#include <gtest/gtest.h>

#include <algorithm>

#include "picture/picture.h"
#include "picture/tests/mag_codes.h"
#include "picture/tests/picture_fixture.h"

namespace {

using namespace picture_test;

struct MagCase {
    const char* name;
    int16_t x_start, y_start;
    int width, height;
    bool colours_256;
    std::vector<int> codes;  // copy codes the picture is made of and the encoder may use
    // The fewest cells of each of those codes, and of flag bytes whose two
    // cells both have code 1, that the file's flags must hold (0: the
    // picture is too small to promise any).
    size_t min_cells, min_code_1_pairs;
};

class MagPictures : public ::testing::TestWithParam<MagCase> {};

TEST_P(MagPictures, DecodeToWhatTheEncoderWasGiven) {
    const MagCase& c = GetParam();
    magenc::Picture p =
        test_picture(c.x_start, c.y_start, c.width, c.height, c.colours_256, 1, c.codes);
    magenc::Options options;
    options.codes = c.codes;
    const std::vector<uint8_t> file = magenc::encode(p, options);

    // The file holds the codes the case is for, and no other.
    const mag_codes::Counts counts = mag_codes::count(file);
    ASSERT_TRUE(counts.read);
    for (int v = 1; v < 16; ++v) {
        const bool listed = std::find(c.codes.begin(), c.codes.end(), v) != c.codes.end();
        if (listed)
            EXPECT_GE(counts.cells[v], c.min_cells) << "code " << v;
        else
            EXPECT_EQ(counts.cells[v], 0u) << "code " << v;
    }
    EXPECT_GE(counts.pairs[1], c.min_code_1_pairs);

    const picture::Picture got = decode_ok(file);
    EXPECT_FALSE(got.damaged);
    EXPECT_EQ(got.header.format, picture::Format::mag);
    EXPECT_EQ(got.header.width, c.width);
    EXPECT_EQ(got.header.height, c.height);
    EXPECT_EQ(got.header.x_start, c.x_start);
    EXPECT_EQ(got.header.y_start, c.y_start);
    EXPECT_EQ(got.header.colours, c.colours_256 ? 256 : 16);
    EXPECT_TRUE(same_indices(got.indices, p.pixels, c.width));
    EXPECT_EQ(got.palette, as_rgb(p.palette, c.colours_256 ? 256 : 16));
}

const std::vector<int> every = all_codes();

INSTANTIATE_TEST_SUITE_P(
    Table, MagPictures,
    ::testing::Values(MagCase{"vga_16", 0, 0, 640, 400, false, every, 1000, 200},
                      MagCase{"vga_256", 0, 0, 640, 400, true, every, 1000, 200},
                      // Widths no multiple of 8, starts no multiple of 8 (or of 4).
                      MagCase{"width_13_16", 0, 0, 13, 40, false, every, 0, 0},
                      MagCase{"width_13_256", 0, 0, 13, 40, true, every, 0, 0},
                      MagCase{"x13_16", 13, 5, 100, 30, false, every, 5, 0},
                      MagCase{"x13_256", 13, 5, 100, 30, true, every, 5, 0},
                      MagCase{"x5_w3_16", 5, 0, 3, 20, false, every, 0, 0},  // inside one unit
                      MagCase{"x5_w3_256", 5, 0, 3, 20, true, every, 0, 0},  // two groups of 4
                      MagCase{"x4_w4_256", 4, 0, 4, 20, true, every, 0, 0},  // the second group
                      MagCase{"x6_w1_256", 6, 0, 1, 20, true, every, 0, 0},
                      MagCase{"x7_w2_16", 7, 3, 2, 20, false, every, 0, 0},  // across two units
                      MagCase{"x1_w639_16", 1, 0, 639, 24, false, every, 30, 5},
                      MagCase{"x2_w638_256", 2, 0, 638, 24, true, every, 50, 20},
                      // Each kind of copy alone, and none.
                      MagCase{"left_codes", 3, 0, 77, 50, false, {1, 2, 3}, 40, 40},
                      MagCase{"above_codes", 0, 0, 64, 60, true, {4, 6, 9, 12, 15}, 70, 0},
                      MagCase{
                          "diagonal_codes", 9, 0, 90, 60, false, {5, 7, 8, 10, 11, 13, 14}, 40, 0},
                      MagCase{"no_codes", 0, 0, 40, 30, false, {}, 0, 0},
                      // One row, one column, the encoder's largest.
                      MagCase{"one_row", 0, 0, 200, 1, true, {1, 2, 3}, 3, 2},
                      MagCase{"one_pixel", 1023, 1023, 1, 1, false, every, 0, 0},
                      MagCase{"largest_256", 0, 0, 1024, 1024, true, every, 5000, 1500}),
    [](const ::testing::TestParamInfo<MagCase>& info) { return std::string(info.param.name); });

// The header's flags and bytes as the encoder wrote them.
TEST(MagHeader, FlagsAndMachineBytes) {
    struct Case {
        bool line_200, digital_8, colours_256;
        uint8_t machine_type, machine_flags;
    };
    for (const Case& c :
         {Case{true, false, false, 0x00, 0x00}, Case{false, true, false, 0x98, 0x01},
          Case{true, true, true, 0x68, 0x24}, Case{false, false, true, 0xFF, 0xFF}}) {
        magenc::Picture p = test_picture(8, 16, 24, 8, c.colours_256);
        p.line_200 = c.line_200;
        p.digital_8 = c.digital_8;
        p.machine_type = c.machine_type;
        p.machine_flags = c.machine_flags;
        const std::vector<uint8_t> file = magenc::encode(p);
        picture::Header h;
        ASSERT_TRUE(picture::read_header(file.data(), file.size(), &h));
        EXPECT_EQ(h.line_200, c.line_200);
        EXPECT_EQ(h.digital_8, c.digital_8);
        EXPECT_EQ(h.colours, c.colours_256 ? 256 : 16);
        EXPECT_EQ(h.machine_type, c.machine_type);
        EXPECT_EQ(h.machine_flags, c.machine_flags);
        EXPECT_EQ(h.screen_mode,
                  (c.line_200 ? 1 : 0) | (c.digital_8 ? 6 : 0) | (c.colours_256 ? 0x80 : 0));
        EXPECT_FALSE(h.never_dither);
        const picture::Picture got = decode_ok(file);
        EXPECT_TRUE(same_indices(got.indices, p.pixels, p.width));
    }
}

// Pixels outside the picture in its first and last flag unit take part in
// copies: an encoder may leave anything there, and a copy brings it into
// the picture.
TEST(MagSpan, CopiesFromTheSpanOutsideThePictureArrive) {
    // A 16-colour picture at x 4, 4 pixels wide: one unit, two cells; the
    // first cell (pixels 0-3, outside the picture) holds 1 2 3 4 in the
    // pixel data, the second (the picture) copies it with code 1.
    magenc::Picture p = test_picture(4, 0, 4, 1, false);
    magenc::Layout layout;
    std::vector<uint8_t> file = magenc::encode(p, {}, &layout);
    const size_t h = layout.header;
    // Rewrite the streams: flag A 80h (the row's byte changes), flag B 01h
    // (codes 0 and 1), pixel data 12h 34h.
    file.resize(h + layout.flag_a_offset);
    file.insert(file.end(), {0x80, 0x01, 0x12, 0x34});
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[h + at + i] = uint8_t(v >> (8 * i));
    };
    put32(16, layout.flag_a_offset + 1);
    put32(20, 1);
    put32(24, layout.flag_a_offset + 2);
    put32(28, 2);
    const picture::Picture got = decode_ok(file);
    EXPECT_FALSE(got.damaged);
    EXPECT_EQ(got.indices, (std::vector<uint8_t>{1, 2, 3, 4}));
}

// The independent encoders' pictures against the PNGs of exactly what they
// encoded, palette too.  The tiles were written choosing at random among
// the codes that match: their flags hold every code hundreds of times.
TEST(IndependentPictures, MatchTheirPngs) {
    const auto dir = shared_dir("independent-pictures");
    if (dir.empty())
        GTEST_SKIP() << "../shared/"
                     << "independent-pictures is not there";
    int seen = 0;
    for (const char* name : {"blocks_1024x768_256", "blocks_800x600_16", "blocks_96x1000_16_tall",
                             "plasma_640x200_16_200line", "plasma_640x400_16", "plasma_640x400_256",
                             "tiles_640x400_16_every_code", "tiles_320x240_256_every_code"}) {
        SCOPED_TRACE(name);
        const auto file = read_file(dir / (std::string(name) + ".mag"));
        if (std::string(name).find("every_code") != std::string::npos) {
            const mag_codes::Counts counts = mag_codes::count(file);
            ASSERT_TRUE(counts.read);
            for (int v = 1; v < 16; ++v) EXPECT_GE(counts.cells[v], 100u) << "code " << v;
            EXPECT_GE(counts.pairs[1], 50u);
        }
        IndexedPng png;
        ASSERT_TRUE(read_indexed_png(dir / (std::string(name) + ".png"), &png));
        const picture::Picture got = decode_ok(file);
        EXPECT_FALSE(got.damaged);
        EXPECT_EQ(got.header.width, png.width);
        EXPECT_EQ(got.header.height, png.height);
        EXPECT_EQ(got.header.line_200, std::string(name).find("200line") != std::string::npos);
        EXPECT_TRUE(same_indices(got.indices, png.indices, png.width));
        ASSERT_EQ(got.palette.size(), png.palette.size());
        EXPECT_EQ(got.palette, png.palette);
        ++seen;
    }
    EXPECT_EQ(seen, 8);
}

// The two real pictures: whole, undamaged, of their known sizes.
TEST(RealPictures, DecodeWhole) {
    const auto dir = shared_dir("real-pictures");
    if (dir.empty()) GTEST_SKIP() << "../shared/real-pictures is not there";
    struct Case {
        const char* name;
        int width, height;
    };
    for (const Case& c : {Case{"MOYO.MAG", 256, 256}, Case{"TITLE.MAG", 384, 100}}) {
        SCOPED_TRACE(c.name);
        const auto file = read_file(dir / c.name);
        ASSERT_FALSE(file.empty());
        const picture::Picture got = decode_ok(file);
        EXPECT_FALSE(got.damaged);
        EXPECT_EQ(got.header.width, c.width);
        EXPECT_EQ(got.header.height, c.height);
        EXPECT_EQ(got.header.colours, 16);
        EXPECT_EQ(got.indices.size(), size_t(c.width) * c.height);
    }
}

}  // namespace

namespace {

using namespace picture_test;

// A MAG file written here by the format's rules alone, without copies:
// flag A all clear keeps every code 0, so each row's span is the pixel data
// itself.  It reaches sizes the project's encoder refuses.
std::vector<uint8_t> raw_mag(int x_start, int width, int height, bool colours_256,
                             const std::vector<uint8_t>& pixels) {
    const int group = colours_256 ? 4 : 8;
    const int span_start = x_start & ~(group - 1);
    const int span_end = (x_start + width - 1) | (group - 1);
    const int span = span_end - span_start + 1;
    const size_t flag_a = (size_t(span / group) * height + 7) / 8;
    std::vector<uint8_t> data;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row(size_t(span), 0);
        for (int x = 0; x < width; ++x)
            row[x_start - span_start + x] = pixels[size_t(y) * width + x];
        if (colours_256) {
            data.insert(data.end(), row.begin(), row.end());
        } else {
            for (int x = 0; x < span; x += 2) data.push_back(uint8_t(row[x] << 4 | row[x + 1]));
        }
    }
    const std::string text = "MAKI02  RAW hand made           \x1a";
    std::vector<uint8_t> file(text.begin(), text.end());
    const size_t h = file.size();
    const uint32_t entries = colours_256 ? 256 : 16;
    const uint32_t a_at = 32 + 3 * entries, b_at = a_at + uint32_t(flag_a), p_at = b_at;
    file.resize(h + 32 + 3 * entries, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file[h + at + i] = uint8_t(v >> (8 * i));
    };
    put(3, colours_256 ? 0x80 : 0, 1);
    put(4, uint32_t(x_start), 2);
    put(6, 0, 2);
    put(8, uint32_t(x_start + width - 1), 2);
    put(10, uint32_t(height - 1), 2);
    put(12, a_at, 4);
    put(16, b_at, 4);
    put(20, 0, 4);
    put(24, p_at, 4);
    put(28, uint32_t(data.size()), 4);
    for (uint32_t i = 0; i < entries; ++i) {  // green i, red 2i, blue 3i
        put(32 + 3 * i, i, 1);
        put(33 + 3 * i, 2 * i, 1);
        put(34 + 3 * i, 3 * i, 1);
    }
    file.resize(file.size() + flag_a, 0);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

TEST(HandMadeMag, LargerThanEveryScreenAndOddPlaces) {
    struct Case {
        int x_start, width, height;
        bool colours_256;
    };
    for (const Case& c : {Case{0, 2000, 1500, false}, Case{3, 1999, 1200, true},
                          Case{13, 5, 3, false}, Case{6, 7, 3, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<uint8_t> pixels(size_t(c.width) * c.height);
        uint32_t state = 7;
        for (auto& v : pixels) {
            state = state * 1103515245u + 12345;
            v = uint8_t((state >> 16) % (c.colours_256 ? 256 : 16));
        }
        const std::vector<uint8_t> file =
            raw_mag(c.x_start, c.width, c.height, c.colours_256, pixels);
        const picture::Picture got = decode_ok(file);
        EXPECT_FALSE(got.damaged);
        EXPECT_EQ(got.header.width, c.width);
        EXPECT_EQ(got.header.user, "hand made");
        EXPECT_EQ(got.header.machine, "RAW ");
        EXPECT_TRUE(same_indices(got.indices, pixels, c.width));
        EXPECT_EQ(got.palette[5], (std::array<uint8_t, 3>{10, 5, 15}));
    }
}

// The samples as make_samples draws and writes them, against the pictures
// it drew (its indexed PNGs); and the bundled samples/, decoded whole at the
// size drawn.  (The drawing's floating point may round differently from
// one build type to another, so the bundled files are not compared pixel
// by pixel with a fresh drawing.)
TEST(Samples, MatchWhatWasDrawn) {
    const std::filesystem::path build(QUELO_BUILD_DIR);
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / "picture_samples";
    std::filesystem::create_directories(dir);
    const std::string command = (build / "make_samples").string() + " " + dir.string() + " --png " +
                                dir.string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int seen = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QUELO_SOURCE_DIR) / "samples")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".mag" && ext != ".mki") continue;
        SCOPED_TRACE(entry.path().filename().string());
        IndexedPng png;
        ASSERT_TRUE(read_indexed_png(dir / (entry.path().stem().string() + ".png"), &png));
        const picture::Picture drawn = decode_ok(read_file(dir / entry.path().filename()));
        EXPECT_FALSE(drawn.damaged);
        EXPECT_EQ(drawn.header.width, png.width);
        EXPECT_EQ(drawn.header.height, png.height);
        EXPECT_TRUE(same_indices(drawn.indices, png.indices, png.width));
        for (size_t i = 0; i < png.palette.size(); ++i)
            EXPECT_EQ(drawn.palette[i], png.palette[i]) << i;
        const picture::Picture bundled = decode_ok(read_file(entry.path()));
        EXPECT_FALSE(bundled.damaged);
        EXPECT_EQ(bundled.header.width, png.width);
        EXPECT_EQ(bundled.header.height, png.height);
        EXPECT_EQ(bundled.palette, drawn.palette);
        ++seen;
    }
    EXPECT_EQ(seen, 7);
    std::filesystem::remove_all(dir);
}

}  // namespace
