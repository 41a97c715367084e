// SPDX-License-Identifier: GPL-3.0-or-later
#include "vbelist/mode_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

std::string colour_count(uint8_t bits) {
    char text[mode_text_size];
    colour_count_text(bits, text, sizeof text);
    return text;
}

std::string memory_model(uint8_t model) {
    char text[mode_text_size];
    memory_model_text(model, text, sizeof text);
    return text;
}

TEST(ColourCountText, ByBitsPerPixel) {
    struct Case {
        uint8_t bits;
        const char* text;
    };
    const Case cases[] = {
        {0, "1"},
        {1, "2"},
        {4, "16"},
        {8, "256"},
        {12, "4096"},
        {15, "32K"},
        {16, "64K"},
        {24, "16M"},
        {32, "4G"},
        {30, "1073741824"},
        // Doubling in a signed 32-bit long: 31 is the sign bit, 33 and up shift out.
        {31, "-2147483648"},
        {33, "0"},
        {255, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(colour_count(c.bits), c.text) << int{c.bits};
}

TEST(MemoryModelText, ByMemoryModel) {
    struct Case {
        uint8_t model;
        const char* text;
    };
    const Case cases[] = {
        {0, "Text"},
        {1, "CGA"},
        {2, "Hercules"},
        {3, "4-plane"},
        {4, "Packed pixel"},
        {5, "Nonchain4,256color"},
        {6, "Direct 15/16/24bit"},
        {7, "YUV"},
        {8, "Model=0x08"},
        {0x0A, "Model=0x0A"},
        {0x80, "Model=0x80"},
        {0xFF, "Model=0xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(memory_model(c.model), c.text) << int{c.model};
}

TEST(ModeTexts, StayInsideTheirBuffer) {
    // Every text into a buffer of exactly mode_text_size bytes, with guard
    // bytes behind it that must stay untouched.
    for (int value = 0; value < 256; ++value) {
        for (auto build : {colour_count_text, memory_model_text}) {
            char buffer[mode_text_size + 4];
            std::memset(buffer, '#', sizeof buffer);
            build(static_cast<uint8_t>(value), buffer, mode_text_size);
            EXPECT_EQ(std::string(buffer + mode_text_size, 4), "####") << value;
        }
    }
}

TEST(TotalMemory, ThirtyTwoBitKilobytes) {
    struct Case {
        uint16_t units;
        const char* line;
    };
    const Case cases[] = {
        {0, "Total Memory = 0 KB\n"},
        {16, "Total Memory = 1024 KB\n"},
        {512, "Total Memory = 32768 KB\n"},   // past a signed 16-bit int
        {1024, "Total Memory = 65536 KB\n"},  // past an unsigned 16-bit int
        {0xFFFF, "Total Memory = 4194240 KB\n"},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 256> info{};
        info[18] = static_cast<uint8_t>(c.units & 0xFF);
        info[19] = static_cast<uint8_t>(c.units >> 8);
        char line[64];
        int length = format_total_memory(info.data(), line, sizeof line);
        EXPECT_EQ(std::string(line, length), c.line) << c.units;
    }
}

struct ModeInfo {
    uint16_t attributes;
    uint8_t win_a, win_b;
    uint16_t x, y;
    uint8_t bits, model;
};

std::array<uint8_t, 256> mode_block(const ModeInfo& m) {
    std::array<uint8_t, 256> b{};
    b[0] = static_cast<uint8_t>(m.attributes);
    b[1] = static_cast<uint8_t>(m.attributes >> 8);
    b[2] = m.win_a;
    b[3] = m.win_b;
    b[4] = 64;  // WinGranularity and WinSize are not printed
    b[6] = 64;
    b[18] = static_cast<uint8_t>(m.x);
    b[19] = static_cast<uint8_t>(m.x >> 8);
    b[20] = static_cast<uint8_t>(m.y);
    b[21] = static_cast<uint8_t>(m.y >> 8);
    b[25] = m.bits;
    b[27] = m.model;
    return b;
}

TEST(ModeLine, FromModeInfoBlock) {
    struct Case {
        uint16_t mode;
        ModeInfo info;
        const char* line;
    };
    const Case cases[] = {
        {0x102,
         {0x1F, 0x07, 0x00, 800, 600, 4, 3},
         "Mode 0x102(258) [grph]: 800x600, 16color, 4-plane, win:A=RW,B=__\n"},
        {0x101,
         {0x1B, 0x07, 0x00, 640, 480, 8, 4},
         "Mode 0x101(257) [grph]: 640x480, 256color, Packed pixel, win:A=RW,B=__\n"},
        // Bit 3 clear: grey; bit 4 clear: text.
        {0x108,
         {0x0F, 0x07, 0x00, 80, 60, 4, 0},
         "Mode 0x108(264) [text]: 80x60, 16color, Text, win:A=RW,B=__\n"},
        {0x110,
         {0x13, 0x07, 0x00, 640, 480, 15, 6},
         "Mode 0x110(272) [grph]: 640x480, 32Kgrey, Direct 15/16/24bit, win:A=RW,B=__\n"},
        // Bits above 4 of ModeAttributes change nothing; bit 0 of the window
        // attributes is not shown.
        {0x104,
         {0xFF1A, 0x03, 0x05, 1024, 768, 4, 3},
         "Mode 0x104(260) [grph]: 1024x768, 16color, 4-plane, win:A=R_,B=_W\n"},
        {0x105,
         {0x1B, 0x06, 0x01, 1024, 768, 8, 4},
         "Mode 0x105(261) [grph]: 1024x768, 256color, Packed pixel, win:A=RW,B=__\n"},
        {0x106,
         {0x1B, 0x07, 0x07, 1280, 1024, 4, 0x80},
         "Mode 0x106(262) [grph]: 1280x1024, 16color, Model=0x80, win:A=RW,B=RW\n"},
        // Mode numbers and sizes are printed as unsigned 16-bit values.
        {0x81FF,
         {0x18, 0xF9, 0xFB, 65535, 32768, 32, 7},
         "Mode 0x81FF(33279) [grph]: 65535x32768, 4Gcolor, YUV, win:A=__,B=R_\n"},
        {0x6A,
         {0x1B, 0x07, 0x00, 800, 600, 4, 3},
         "Mode 0x6A(106) [grph]: 800x600, 16color, 4-plane, win:A=RW,B=__\n"},
    };
    for (const Case& c : cases) {
        auto block = mode_block(c.info);
        char line[128];
        int length = format_mode_line(c.mode, block.data(), line, sizeof line);
        EXPECT_EQ(std::string(line, length), c.line);
        EXPECT_EQ(std::strlen(line), static_cast<size_t>(length));
    }
}

TEST(ModeLine, CutToASmallBuffer) {
    // Each piece is cut where the buffer ends and nothing goes past it.
    auto block = mode_block({0x1F, 0x07, 0x00, 800, 600, 4, 3});
    const std::string whole = "Mode 0x102(258) [grph]: 800x600, 16color, 4-plane, win:A=RW,B=__\n";
    for (size_t size : {1, 10, 43, 52, 60}) {
        char line[80];
        std::memset(line, '#', sizeof line);
        int length = format_mode_line(0x102, block.data(), line, size);
        EXPECT_EQ(std::string(line, length), whole.substr(0, size - 1)) << size;
        EXPECT_EQ(line[size - 1], '\0') << size;
        EXPECT_EQ(line[size], '#') << size;
    }
}

}  // namespace
