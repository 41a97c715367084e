// SPDX-License-Identifier: GPL-3.0-or-later
// The palette path from a picture's colours to the adapter: the colour
// options, the standard eight-colour palette, the VGA and EGA register
// values, and what goes into the dither palette.
#include "decode/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/settings.h"
#include "decode/dither.h"
#include "display/screen.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "viewer/startup.h"

namespace {

struct Colour {
    uint8_t red, green, blue;
};

// A picture palette as the files hold it: green, red, blue per entry.
std::vector<uint8_t> picture_palette(const std::vector<Colour>& colours) {
    std::vector<uint8_t> bytes;
    for (const Colour& c : colours) {
        bytes.push_back(c.green);
        bytes.push_back(c.red);
        bytes.push_back(c.blue);
    }
    return bytes;
}

// The standard eight-colour palette with the default options: 6-bit
// components and the EGA register value of every entry.
struct HardwareColour {
    uint8_t red, green, blue, ega;
};
constexpr std::array<HardwareColour, 16> standard_defaults = {{
    {0, 0, 0, 0x00},
    {0, 0, 31, 0x08},
    {0, 31, 0, 0x10},
    {0, 31, 31, 0x18},
    {31, 0, 0, 0x20},
    {31, 0, 31, 0x28},
    {31, 31, 0, 0x30},
    {31, 31, 31, 0x38},
    {32, 32, 32, 0x07},
    {32, 32, 63, 0x0F},
    {32, 63, 32, 0x17},
    {32, 63, 63, 0x1F},
    {63, 32, 32, 0x27},
    {63, 32, 63, 0x2F},
    {63, 63, 32, 0x37},
    {63, 63, 63, 0x3F},
}};

class PaletteTest : public ::testing::Test {
protected:
    void TearDown() override { free_buffers(); }

    // Powers on an adapter and runs the program's start-up: the DitherState,
    // vga_present as the adapter answers, the default colour options.
    void boot(const std::string& adapter) {
        free_buffers();
        pc::BootOptions options;
        options.adapter = adapter;
        std::string error;
        ASSERT_TRUE(pc::boot(options, &error)) << error;
        ASSERT_TRUE(start_run());
    }

    // What entry i shows: on a VGA the palette register must select DAC
    // register i and the DAC holds the colour; on an EGA the register value.
    void expect_entry(uint8_t i, const HardwareColour& want, const std::string& where) {
        if (screen.vga_present) {
            EXPECT_EQ(pc::attribute_reg(i), i) << where << " entry " << int(i);
            pc::Rgb6 got = pc::dac_entry(i);
            EXPECT_EQ(got.red, want.red) << where << " entry " << int(i);
            EXPECT_EQ(got.green, want.green) << where << " entry " << int(i);
            EXPECT_EQ(got.blue, want.blue) << where << " entry " << int(i);
        } else {
            EXPECT_EQ(pc::attribute_reg(i), want.ega) << where << " entry " << int(i);
        }
    }
};

struct ColourCase {
    const char* name;
    uint8_t reverse, mono, tone;
    Colour picture;
    HardwareColour want;  // 6-bit components and the EGA value
};

// Worked out by hand from the order reverse, greys (30/59/11 per cent, rounded
// down), tone (x tone / 100, rounded down, then >> 2).
const ColourCase colour_cases[] = {
    {"defaults", 0, 0, 100, {0, 255, 128}, {0, 63, 32, 0x13}},
    {"grey of red", 0, 1, 100, {255, 0, 0}, {19, 19, 19, 0x38}},
    {"grey of green", 0, 1, 100, {0, 255, 0}, {37, 37, 37, 0x07}},
    {"grey of blue", 0, 1, 100, {0, 0, 255}, {7, 7, 7, 0x00}},
    {"grey of white", 0, 1, 100, {255, 255, 255}, {63, 63, 63, 0x3F}},
    {"reverse of black", 1, 0, 100, {0, 0, 0}, {63, 63, 63, 0x3F}},
    {"reverse then grey of red", 1, 1, 100, {255, 0, 0}, {44, 44, 44, 0x07}},
    {"tone 50 of white", 0, 0, 50, {255, 255, 255}, {31, 31, 31, 0x38}},
    {"tone 0", 0, 0, 0, {200, 255, 90}, {0, 0, 0, 0x00}},
    // Reverse before tone: 0 -> 255 -> 127 -> 31 (the other order gives 63).
    {"reverse then tone 50", 1, 0, 50, {0, 0, 0}, {31, 31, 31, 0x38}},
    // Grey before tone: red -> (0, 255, 255) -> 178 -> 89 -> 22.
    {"reverse, grey, tone 50", 1, 1, 50, {255, 0, 0}, {22, 22, 22, 0x38}},
    // Components kept apart: 6-bit 50, 20, 40.
    {"mixed", 0, 0, 100, {200, 80, 160}, {50, 20, 40, 0x35}},
};

TEST_F(PaletteTest, PictureColoursThroughTheOptions) {
    for (const char* adapter : {"svga", "ega"}) {
        for (const ColourCase& c : colour_cases) {
            boot(adapter);
            settings.reverse = c.reverse;
            settings.mono = c.mono;
            settings.tone = c.tone;
            // The colour in entry 5, the others black.
            std::vector<Colour> colours(16, Colour{0, 0, 0});
            colours[5] = c.picture;
            std::vector<uint8_t> bytes = picture_palette(colours);
            load_palette(bytes.data(), 16);
            expect_entry(5, c.want, std::string(adapter) + " " + c.name);
        }
    }
}

TEST_F(PaletteTest, StandardPaletteForDitheredAndWithOptions) {
    for (const char* adapter : {"svga", "ega"}) {
        boot(adapter);
        settings.dither = 1;
        std::vector<Colour> colours(16, Colour{10, 200, 30});
        std::vector<uint8_t> bytes = picture_palette(colours);
        load_palette(bytes.data(), 16);
        for (uint8_t i = 0; i < 16; ++i) expect_entry(i, standard_defaults[i], adapter);

        // Greys act on the standard palette too: entry 12 (255, 128, 128) -> 166 -> 41.
        settings.mono = 1;
        load_palette(bytes.data(), 16);
        expect_entry(12, {41, 41, 41, 0x07}, std::string(adapter) + " greys");
        expect_entry(0, {0, 0, 0, 0x00}, std::string(adapter) + " greys");
    }
}

TEST_F(PaletteTest, TwoHundredFiftySixColoursGoToTheDitherUnchanged) {
    boot("svga");
    settings.reverse = 1;  // acts on the hardware colours only
    settings.tone = 60;
    settings.mono = 0;
    std::vector<Colour> colours;
    for (int i = 0; i < 256; ++i) {
        colours.push_back({static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i),
                           static_cast<uint8_t>(i ^ 0x5A)});
    }
    std::vector<uint8_t> bytes = picture_palette(colours);
    load_palette(bytes.data(), 256);
    for (int i = 0; i < 256; ++i) {
        const DitherComponents& got = dither_state->palette[i];
        EXPECT_EQ(got.red, colours[i].red) << i;
        EXPECT_EQ(got.green, colours[i].green) << i;
        EXPECT_EQ(got.blue, colours[i].blue) << i;
    }
    // Reversed, standard entry i becomes standard entry 15 - i (127 <-> 128,
    // 0 <-> 255); tone 60 of it: 255 -> 153 -> 38, 128 -> 76 -> 19, 127 -> 76 -> 19,
    // 0 -> 0.
    auto toned = [](uint8_t six_bit_default) -> uint8_t {
        switch (six_bit_default) {
            case 63:
                return 38;
            case 32:
                return 19;
            case 31:
                return 19;
            default:
                return 0;
        }
    };
    for (uint8_t i = 0; i < 16; ++i) {
        const HardwareColour& mirror = standard_defaults[15 - i];
        HardwareColour want{toned(mirror.red), toned(mirror.green), toned(mirror.blue), 0};
        expect_entry(i, want, "256 colours reversed, tone 60");
    }
}

TEST_F(PaletteTest, SixteenColoursLeaveOrSetOnlyTheirDitherEntries) {
    boot("svga");
    std::vector<Colour> earlier;
    for (int i = 0; i < 256; ++i) {
        earlier.push_back(
            {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), static_cast<uint8_t>(255 - i)});
    }
    std::vector<uint8_t> earlier_bytes = picture_palette(earlier);
    load_palette(earlier_bytes.data(), 256);

    std::vector<Colour> colours;
    for (int i = 0; i < 16; ++i) {
        colours.push_back({static_cast<uint8_t>(16 * i + 3), static_cast<uint8_t>(255 - 16 * i),
                           static_cast<uint8_t>(7 * i)});
    }
    std::vector<uint8_t> bytes = picture_palette(colours);

    // Without the dither option: the dither palette stays as it was and the
    // hardware shows the picture's own colours.
    load_palette(bytes.data(), 16);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(dither_state->palette[i].red, earlier[i].red) << i;
        EXPECT_EQ(dither_state->palette[i].green, earlier[i].green) << i;
        EXPECT_EQ(dither_state->palette[i].blue, earlier[i].blue) << i;
    }
    for (uint8_t i = 0; i < 16; ++i) {
        HardwareColour want{static_cast<uint8_t>(colours[i].red >> 2),
                            static_cast<uint8_t>(colours[i].green >> 2),
                            static_cast<uint8_t>(colours[i].blue >> 2), 0};
        expect_entry(i, want, "own colours");
    }

    // With it: entries 0-15 take the picture's colours, 16-255 keep the earlier ones.
    settings.dither = 1;
    load_palette(bytes.data(), 16);
    for (int i = 0; i < 256; ++i) {
        const Colour& want = i < 16 ? colours[i] : earlier[i];
        EXPECT_EQ(dither_state->palette[i].red, want.red) << i;
        EXPECT_EQ(dither_state->palette[i].green, want.green) << i;
        EXPECT_EQ(dither_state->palette[i].blue, want.blue) << i;
    }
    for (uint8_t i = 0; i < 16; ++i) expect_entry(i, standard_defaults[i], "dithered");
}

// A count other than 16 or 256 shows the first 16 entries as they are, even
// with the dither option, and leaves the dither palette alone.
TEST_F(PaletteTest, OtherCountShowsItsOwnFirstSixteen) {
    boot("svga");
    settings.dither = 1;
    std::vector<Colour> colours;
    for (int i = 0; i < 32; ++i) {
        colours.push_back({static_cast<uint8_t>(8 * i), static_cast<uint8_t>(255 - 8 * i),
                           static_cast<uint8_t>(100 + i)});
    }
    std::vector<uint8_t> bytes = picture_palette(colours);
    load_palette(bytes.data(), 32);
    for (uint8_t i = 0; i < 16; ++i) {
        HardwareColour want{static_cast<uint8_t>(colours[i].red >> 2),
                            static_cast<uint8_t>(colours[i].green >> 2),
                            static_cast<uint8_t>(colours[i].blue >> 2), 0};
        expect_entry(i, want, "count 32");
    }
    for (int i = 0; i < 256; ++i) {
        const DitherComponents& e = dither_state->palette[i];
        EXPECT_EQ(e.red | e.green | e.blue, 0) << i;
    }
}

// One component at every 6-bit level: 0-15 neither bit, 16-31 the second bit
// only, 32-47 the main bit only, 48-63 both.
TEST_F(PaletteTest, EgaValueOfEveryLevel) {
    boot("ega");
    struct Component {
        const char* name;
        uint8_t main, second;  // the EGA value's bits for this component
    };
    const Component components[] = {
        {"red", 0x04, 0x20}, {"green", 0x02, 0x10}, {"blue", 0x01, 0x08}};
    const uint8_t band[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};  // main, second
    for (int c = 0; c < 3; ++c) {
        for (uint8_t level = 0; level < 64; ++level) {
            uint8_t rgb[3] = {0, 0, 0};
            rgb[c] = level;
            write_ega_palette(3, rgb[0], rgb[1], rgb[2]);
            const uint8_t* bits = band[level / 16];
            uint8_t want = static_cast<uint8_t>((bits[0] ? components[c].main : 0) |
                                                (bits[1] ? components[c].second : 0));
            EXPECT_EQ(pc::attribute_reg(3), want) << components[c].name << " " << int(level);
        }
    }
}

// The BIOS calls of one palette load: the VGA path makes two per entry
// (palette register i = i, then DAC register i), the EGA path one.  The
// colours are those of the standard palette, 6-bit value v given as 4v + 3.
TEST_F(PaletteTest, BiosCallsPerEntry) {
    for (const char* adapter : {"svga", "ega"}) {
        boot(adapter);
        std::vector<Colour> colours;
        for (const HardwareColour& c : standard_defaults) {
            colours.push_back({static_cast<uint8_t>(4 * c.red + 3),
                               static_cast<uint8_t>(4 * c.green + 3),
                               static_cast<uint8_t>(4 * c.blue + 3)});
        }
        std::vector<uint8_t> bytes = picture_palette(colours);
        pc::log_bios_calls(true);
        load_palette(bytes.data(), 16);
        std::vector<pc::BiosCall> calls = pc::bios_calls();
        pc::log_bios_calls(false);
        bool vga = std::string(adapter) == "svga";
        size_t per_entry = vga ? 2 : 1;
        ASSERT_EQ(calls.size(), 16 * per_entry) << adapter;
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(std::string(adapter) + " entry " + std::to_string(i));
            const HardwareColour& want = standard_defaults[i];
            const pc::BiosCall& first = calls[i * per_entry];
            EXPECT_EQ(first.ax, 0x1000);
            EXPECT_EQ(pc::low_byte(first.bx), i);
            if (vga) {
                EXPECT_EQ(pc::high_byte(first.bx), i);
                const pc::BiosCall& dac = calls[i * per_entry + 1];
                EXPECT_EQ(dac.ax, 0x1010);
                EXPECT_EQ(dac.bx, i);
                EXPECT_EQ(pc::high_byte(dac.dx), want.red);
                EXPECT_EQ(pc::high_byte(dac.cx), want.green);
                EXPECT_EQ(pc::low_byte(dac.cx), want.blue);
            } else {
                EXPECT_EQ(pc::high_byte(first.bx), want.ega);
                EXPECT_EQ(pc::attribute_reg(static_cast<uint8_t>(i)), want.ega);
            }
        }
    }
}

}  // namespace
