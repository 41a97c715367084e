// SPDX-License-Identifier: GPL-3.0-or-later
// The eight-colour error-diffusion dither, against hand-worked rows and the
// tests' own model of the diffusion rules (mag_pictures.h).
#include "decode/dither.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decode/tests/mag_pictures.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

struct Rgb {
    uint16_t red, green, blue;
};

using mag_test::DitherModel;

// A palette of colours (red, green, blue) as the files hold it: green, red, blue.
std::vector<std::array<uint8_t, 3>> grb(const std::vector<Rgb>& colours) {
    std::vector<std::array<uint8_t, 3>> out;
    for (const Rgb& c : colours)
        out.push_back({static_cast<uint8_t>(c.green), static_cast<uint8_t>(c.red),
                       static_cast<uint8_t>(c.blue)});
    return out;
}

class DitherTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::BootOptions options;
        std::string error;
        ASSERT_TRUE(pc::boot(options, &error)) << error;
    }
    void TearDown() override {
        free_dither_state(state);
        if (dither_state != state) free_dither_state(dither_state);
        dither_state = nullptr;
    }

    // A state of the given width, prepared as a decoder starts a picture.
    void start_picture(uint16_t width, uint16_t last_column) {
        state = create_dither_state(width);
        ASSERT_NE(state, nullptr);
        reset_dither_row(state);
        set_dither_last_column(state, last_column);
    }

    // One row after its reset.
    std::vector<int> dither_pixels(const std::vector<uint16_t>& indices) {
        reset_dither_row(state);
        std::vector<uint8_t> bytes(indices.begin(), indices.end());
        std::vector<uint8_t> out(indices.size() + 1, 0xEE);
        dither_row(state, bytes.data(), static_cast<uint16_t>(bytes.size()), out.data());
        EXPECT_EQ(out.back(), 0xEE) << "a code written past the row";
        return std::vector<int>(out.begin(), out.end() - 1);
    }

    DitherState* state = nullptr;
};

void expect_row(const DitherComponents* row, const std::vector<Rgb>& want,
                const std::string& where) {
    for (size_t x = 0; x < want.size(); ++x) {
        EXPECT_EQ(row[x].red, want[x].red) << where << " red at " << x;
        EXPECT_EQ(row[x].green, want[x].green) << where << " green at " << x;
        EXPECT_EQ(row[x].blue, want[x].blue) << where << " blue at " << x;
    }
}

TEST_F(DitherTest, CreationFailsWithoutMemoryAndStartsClear) {
    pc::BootOptions options;
    options.memory_limit = 10000;  // less than 1024 x 12 bytes of error rows
    std::string error;
    ASSERT_TRUE(pc::boot(options, &error)) << error;
    EXPECT_EQ(create_dither_state(1024), nullptr);

    // Room for one state: freeing it gives the room back.
    options.memory_limit = 20000;
    ASSERT_TRUE(pc::boot(options, &error)) << error;
    for (int round = 0; round < 3; ++round) {
        DitherState* one = create_dither_state(1024);
        ASSERT_NE(one, nullptr) << round;
        free_dither_state(one);
    }

    ASSERT_TRUE(pc::boot(pc::BootOptions{}, &error)) << error;
    // Dirty memory that the heap may hand out again.
    void* dirty = pc::far_alloc(20000);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, 20000);
    pc::far_free(dirty);

    state = create_dither_state(1000);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->error_row_size, 6000);
    EXPECT_EQ(state->carry_r | state->carry_g | state->carry_b | state->column | state->last_column,
              0);
    std::vector<Rgb> zeros(1000, Rgb{0, 0, 0});
    expect_row(state->palette, std::vector<Rgb>(256, Rgb{0, 0, 0}), "palette");
    expect_row(state->error_above, zeros, "above");
    expect_row(state->error_below, zeros, "below");
    // The two rows and the palette do not overlap.
    auto* palette_end = state->palette + 256;
    EXPECT_TRUE(state->error_above >= palette_end || state->error_above + 1000 <= state->palette);
    EXPECT_TRUE(state->error_below >= state->error_above + 1000 ||
                state->error_below + 1000 <= state->error_above);
}

TEST_F(DitherTest, BlackStaysBlackWithoutError) {
    start_picture(64, 63);
    std::vector<uint16_t> indices(64);
    for (int x = 0; x < 64; ++x) indices[x] = x % 4;  // entries 0-3, all black
    for (int row = 0; row < 4; ++row) {
        for (int code : dither_pixels(indices)) ASSERT_EQ(code, 0) << "row " << row;
        EXPECT_EQ(state->carry_r | state->carry_g | state->carry_b, 0);
        expect_row(state->error_below, std::vector<Rgb>(64, Rgb{0, 0, 0}), "below");
        expect_row(state->error_above, std::vector<Rgb>(64, Rgb{0, 0, 0}), "above");
    }
}

TEST_F(DitherTest, FullComponentLightsEveryPixel) {
    struct Case {
        const char* name;
        Rgb colour;
        int full_bits;  // red 4, green 2, blue 1: components at 255
        int exact;      // the code of every pixel, or -1
    };
    const Case cases[] = {
        {"red", {255, 0, 0}, 4, 12},
        {"green", {0, 255, 0}, 2, 10},
        {"blue", {0, 0, 255}, 1, 9},
        {"white", {255, 255, 255}, 7, 15},
        {"red and some", {255, 128, 40}, 4, -1},
        {"cyan-ish", {100, 255, 255}, 3, -1},
    };
    for (const Case& c : cases) {
        start_picture(40, 39);
        set_dither_palette_entry(state, 7, static_cast<uint8_t>(c.colour.red),
                                 static_cast<uint8_t>(c.colour.green),
                                 static_cast<uint8_t>(c.colour.blue));
        for (int row = 0; row < 5; ++row) {
            std::vector<int> codes = dither_pixels(std::vector<uint16_t>(40, 7));
            for (int x = 0; x < 40; ++x) {
                // Code bits 2, 1, 0 are red, green and blue lit.
                EXPECT_EQ(codes[x] & c.full_bits, c.full_bits) << c.name << " at " << x;
                if (c.exact >= 0) {
                    EXPECT_EQ(codes[x], c.exact) << c.name << " at " << x;
                }
                const DitherComponents& e = state->error_below[x];
                int with_error = (e.red ? 4 : 0) | (e.green ? 2 : 0) | (e.blue ? 1 : 0);
                EXPECT_EQ(with_error & c.full_bits, 0) << c.name << " error at " << x;
            }
        }
        free_dither_state(state);
        state = nullptr;
    }
}

// First row, a flat 128: the sums run 128, 192, 224, 240, 248, 252, 254, 255,
// so the component lights at columns 7, 15, 23 and carries half of each sum.
TEST_F(DitherTest, FlatHalfLightsEveryEighthPixel) {
    const int sums[8] = {128, 192, 224, 240, 248, 252, 254, 255};
    struct Case {
        const char* name;
        Rgb colour;
        int code;
        uint16_t DitherState::*carry;
    };
    const Case cases[] = {{"red", {128, 0, 0}, 12, &DitherState::carry_r},
                          {"green", {0, 128, 0}, 10, &DitherState::carry_g},
                          {"blue", {0, 0, 128}, 9, &DitherState::carry_b}};
    for (const Case& c : cases) {
        start_picture(24, 23);
        set_dither_palette_entry(state, 0, static_cast<uint8_t>(c.colour.red),
                                 static_cast<uint8_t>(c.colour.green),
                                 static_cast<uint8_t>(c.colour.blue));
        // Rows of 1 to 24 pixels, each the first of its picture: the last
        // pixel's code, and the carry it leaves.
        for (int n = 1; n <= 24; ++n) {
            reset_dither_row(state);
            std::vector<int> codes = dither_pixels(std::vector<uint16_t>(n, 0));
            int x = n - 1;
            int sum = sums[x % 8];
            EXPECT_EQ(codes[x], sum == 255 ? c.code : 0) << c.name << " " << x;
            EXPECT_EQ(state->*c.carry, sum == 255 ? 0 : sum / 2) << c.name << " " << x;
        }
        free_dither_state(state);
        state = nullptr;
    }
}

TEST_F(DitherTest, BelowHalfNeverLightsInTheFirstRow) {
    for (uint8_t value : {1, 64, 100, 127}) {
        start_picture(1024, 1023);
        set_dither_palette_entry(state, 200, value, value, value);
        std::vector<int> codes = dither_pixels(std::vector<uint16_t>(1024, 200));
        for (int x = 0; x < 1024; ++x) ASSERT_EQ(codes[x], 0) << int(value) << " at " << x;
        free_dither_state(state);
        state = nullptr;
    }
}

// One pixel of (200, 100, 40) with no error before it: rests 200, 100, 40.
// Below left s/4 = 50, 25, 10; below and below right s/8 = 25, 12, 5.
TEST_F(DitherTest, RowEndsGetTwoShares) {
    struct Case {
        const char* name;
        std::vector<uint16_t> indices;  // palette 1 is the colour, 0 black
        std::vector<Rgb> below;         // error_below after these pixels
    };
    const Case cases[] = {
        {"column 0", {1}, {{75, 37, 15}, {25, 12, 5}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"last column 3",
         {0, 0, 0, 1},
         {{0, 0, 0}, {0, 0, 0}, {50, 25, 10}, {50, 24, 10}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        start_picture(8, 3);
        set_dither_palette_entry(state, 1, 200, 100, 40);
        std::vector<int> codes = dither_pixels(c.indices);
        for (int code : codes) EXPECT_EQ(code, 0) << c.name;
        expect_row(state->error_below, c.below, c.name);
        expect_row(state->error_above, std::vector<Rgb>(8, Rgb{0, 0, 0}), c.name);
        // Nothing lands in front of the row either (the last palette entry, or
        // the end of the other row).
        const DitherComponents& last_entry = state->palette[255];
        EXPECT_EQ(last_entry.red | last_entry.green | last_entry.blue, 0) << c.name;
        free_dither_state(state);
        state = nullptr;
    }
}

TEST_F(DitherTest, TwoResetsClearBothRows) {
    start_picture(100, 99);
    std::mt19937 random(7);
    for (int i = 0; i < 256; ++i) {
        set_dither_palette_entry(state, i, random() & 255, random() & 255, random() & 255);
    }
    for (int row = 0; row < 3; ++row) {
        std::vector<uint16_t> indices(100);
        for (auto& index : indices) index = random() & 255;
        dither_pixels(indices);
    }
    int non_zero = 0;
    for (int x = 0; x < 100; ++x) {
        non_zero += state->error_above[x].red + state->error_below[x].green;
    }
    ASSERT_GT(non_zero, 0);

    reset_dither_row(state);
    reset_dither_row(state);
    std::vector<Rgb> zeros(100, Rgb{0, 0, 0});
    expect_row(state->error_above, zeros, "above");
    expect_row(state->error_below, zeros, "below");
    EXPECT_EQ(state->carry_r | state->carry_g | state->carry_b | state->column, 0);
    EXPECT_EQ(state->last_column, 99);
}

// Rows against the model over random rows and palettes, with the last
// column at, and short of, the width, and rows shorter than the last
// column.
TEST_F(DitherTest, MatchesTheModelOverRandomRows) {
    struct Case {
        uint16_t width, last_column, pixels, colours;
        uint32_t seed;
    };
    const Case cases[] = {
        {1024, 1023, 1024, 256, 1}, {1024, 639, 640, 16, 2},   {37, 36, 37, 256, 3},
        {1024, 99, 100, 256, 4},    {1024, 1023, 700, 256, 5}, {16, 15, 1, 256, 6},
        {16, 15, 2, 256, 7},        {16, 0, 1, 256, 8},        {16, 1, 2, 256, 9},
    };
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        start_picture(c.width, c.last_column);
        std::vector<Rgb> colours;
        for (int i = 0; i < 256; ++i) {
            // Bright palettes light often; dark ones live on their errors.
            int top = (i % 3 == 0) ? 256 : 96;
            Rgb colour{static_cast<uint16_t>(random() % top), static_cast<uint16_t>(random() % top),
                       static_cast<uint16_t>(random() % top)};
            set_dither_palette_entry(state, i, static_cast<uint8_t>(colour.red),
                                     static_cast<uint8_t>(colour.green),
                                     static_cast<uint8_t>(colour.blue));
            colours.push_back(colour);
        }
        DitherModel model(grb(colours));
        for (int row = 0; row < 8; ++row) {
            std::vector<uint16_t> indices(c.pixels);
            for (auto& index : indices) index = random() % c.colours;
            std::vector<int> codes = dither_pixels(indices);
            std::vector<uint8_t> want_codes =
                model.row(std::vector<uint8_t>(indices.begin(), indices.end()), c.last_column);
            std::string where = "width " + std::to_string(c.width) + " count " +
                                std::to_string(c.pixels) + " row " + std::to_string(row);
            for (int x = 0; x < c.pixels; ++x) {
                ASSERT_EQ(codes[x], want_codes[x]) << where << " x " << x;
            }
            EXPECT_EQ(state->column, c.pixels) << where;
            EXPECT_EQ(state->carry_r, model.carry[0]) << where;
            EXPECT_EQ(state->carry_g, model.carry[1]) << where;
            EXPECT_EQ(state->carry_b, model.carry[2]) << where;
            std::vector<Rgb> want;
            for (int x = 0; x < c.width; ++x) {
                const auto& e = model.below[x];
                want.push_back({static_cast<uint16_t>(e[0]), static_cast<uint16_t>(e[1]),
                                static_cast<uint16_t>(e[2])});
            }
            expect_row(state->error_below, want, where);
        }
        free_dither_state(state);
        state = nullptr;
    }
}

constexpr int stride = 128;

// Colour index of pixel p of a PlaneRow: bit k from plane k, pixel 8b + j at
// bit 80h >> j of byte b.
int plane_pixel(const uint8_t* planes, int p) {
    int index = 0;
    for (int k = 0; k < 4; ++k) {
        if (planes[k * stride + p / 8] & (0x80 >> (p % 8))) index |= 1 << k;
    }
    return index;
}

TEST_F(DitherTest, PlaneRowOfZerosWritesZeros) {
    dither_state = create_dither_state(1024);
    ASSERT_NE(dither_state, nullptr);
    reset_dither_row(dither_state);
    set_dither_last_column(dither_state, 639);
    std::vector<uint8_t> source(4 * stride, 0), target(4 * stride, 0xFF);
    for (int row = 0; row < 3; ++row) {
        reset_dither_row(dither_state);
        dither_plane_row(source.data(), target.data(), stride);
        EXPECT_EQ(dither_state->column, 640);
        for (int k = 0; k < 4; ++k) {
            for (int b = 0; b < stride; ++b) {
                // The 48 bytes past the 80 used ones are left alone.
                EXPECT_EQ(target[k * stride + b], b < 80 ? 0 : 0xFF) << k << " " << b;
            }
        }
    }
}

TEST_F(DitherTest, PlaneRowMatchesTheModel) {
    dither_state = create_dither_state(1024);
    ASSERT_NE(dither_state, nullptr);
    std::mt19937 random(11);
    std::vector<Rgb> colours;
    for (int i = 0; i < 16; ++i) {
        Rgb colour{static_cast<uint16_t>(random() & 255), static_cast<uint16_t>(random() & 255),
                   static_cast<uint16_t>(random() & 255)};
        set_dither_palette_entry(dither_state, i, static_cast<uint8_t>(colour.red),
                                 static_cast<uint8_t>(colour.green),
                                 static_cast<uint8_t>(colour.blue));
        colours.push_back(colour);
    }
    DitherModel model(grb(colours));
    reset_dither_row(dither_state);
    set_dither_last_column(dither_state, 639);
    for (int row = 0; row < 4; ++row) {
        std::vector<uint8_t> source(4 * stride), target(4 * stride, 0);
        for (auto& byte : source) byte = random() & 255;
        reset_dither_row(dither_state);
        dither_plane_row(source.data(), target.data(), stride);
        std::vector<uint8_t> indices(640);
        for (int p = 0; p < 640; ++p)
            indices[p] = static_cast<uint8_t>(plane_pixel(source.data(), p));
        std::vector<uint8_t> want = model.row(indices, 639);
        for (int p = 0; p < 640; ++p)
            ASSERT_EQ(plane_pixel(target.data(), p), want[p]) << "row " << row << " pixel " << p;
    }
}

}  // namespace
