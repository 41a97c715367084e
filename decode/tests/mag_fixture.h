// SPDX-License-Identifier: GPL-3.0-or-later
// The test bench of the MAG decoder: a freshly booted machine with the
// working buffers made as start-up makes them, a video mode, a file image,
// and the expected screen built from the pictures the encoder was given.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/shared.h"
#include "decode/dither.h"
#include "decode/mag.h"
#include "decode/tests/mag_pictures.h"
#include "display/screen.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tools/magenc/magenc.h"
#include "viewer/options.h"
#include "viewer/startup.h"

namespace mag_test {

// What the program writes to the console.
class ConsoleRecorder : public pc::FrontEnd {
public:
    std::string text;
    void console_write(int, const uint8_t* bytes, std::size_t count) override {
        text.append(reinterpret_cast<const char*>(bytes), count);
    }
};

struct Mode {
    uint16_t number;
    uint16_t width, height;
};
constexpr Mode mode_ega{0x10, 640, 350};
constexpr Mode mode_vga{0x12, 640, 480};
constexpr Mode mode_800{0x102, 800, 600};
constexpr Mode mode_1024{0x104, 1024, 768};

// A screen of colour codes, 0 where nothing is drawn.
struct ScreenImage {
    int width, height;
    std::vector<uint8_t> codes;
    ScreenImage(int w, int h) : width(w), height(h), codes(static_cast<size_t>(w) * h, 0) {}
    uint8_t& at(int x, int y) { return codes[static_cast<size_t>(y) * width + x]; }

    // Shown row codes (from column first on) at screen row y, columns left to left + count - 1.
    void put(int y, const std::vector<uint8_t>& row, int left, int first, int count) {
        for (int c = 0; c < count && left + c < width; ++c) {
            int i = first + c;
            at(left + c, y) = i >= 0 && i < static_cast<int>(row.size()) ? row[i] : 0;
        }
    }
};

class MagTest : public ::testing::Test {
protected:
    ConsoleRecorder console;
    Mode mode = mode_vga;

    void SetUp() override { boot("svga"); }

    void TearDown() override {
        pc::attach(nullptr);
        release_image();
        free_buffers();
    }

    // A fresh machine and buffers, for each case of a table.
    void reboot(const std::string& adapter = "svga") {
        TearDown();
        boot(adapter);
    }

    // The machine powered on and the program's start-up run as far as the
    // first word: the adapter queries, the working buffers, the defaults.
    void boot(const std::string& adapter) {
        pc::BootOptions options;
        options.adapter = adapter;
        std::string error;
        ASSERT_TRUE(pc::boot(options, &error)) << error;
        pc::attach(&console);
        ASSERT_TRUE(start_run()) << console.text;
        set_mode(mode_vga);
    }

    // Enters a video mode as the program does before a picture: 12h by
    // default, 10h after option -e, a VESA mode after option -#n.
    void set_mode(const Mode& m) {
        mode = m;
        if (m.number == 0x10) {
            parse_options("e");
        } else if (m.number >= 0x100) {
            parse_options(("#" + std::to_string(m.number)).c_str());
        } else {
            ASSERT_EQ(settings.svga | settings.force_ega, 0) << "reboot for mode 12h";
        }
        enter_video_mode();
        ASSERT_EQ(screen.current_mode, m.number);
        ASSERT_EQ(screen.width, m.width);
        ASSERT_EQ(screen.height, m.height);
    }

    void release_image() {
        pc::far_free(file_image);
        file_image = nullptr;
        file_length = 0;
    }

    // The file as the loader holds it: a block of exactly its length, the
    // header after the first 1Ah (or header_at when given).
    void load(const std::vector<uint8_t>& bytes, int64_t header_at = -1) {
        release_image();
        file_length = static_cast<uint32_t>(bytes.size());
        file_image = static_cast<uint8_t*>(pc::far_alloc(file_length));
        if (!bytes.empty()) std::memcpy(file_image, bytes.data(), bytes.size());
        if (header_at < 0) {
            header_at = 0;
            while (header_at < static_cast<int64_t>(bytes.size()) && bytes[header_at] != 0x1A)
                ++header_at;
            ++header_at;
        }
        mag_header = static_cast<uint32_t>(header_at);
    }

    uint8_t decode(const magenc::Picture& p, const magenc::Options& options = {},
                   magenc::Layout* layout = nullptr) {
        load(magenc::encode(p, options, layout));
        return decode_mag();
    }

    uint8_t code_at(int x, int y) const {
        uint32_t address = static_cast<uint32_t>(y) * (mode.width / 8) + x / 8;
        int bit = 7 - (x & 7);
        uint8_t code = 0;
        for (int k = 0; k < 4; ++k) code |= ((pc::plane_byte(k, address) >> bit) & 1) << k;
        return code;
    }

    // Video memory of the whole screen against the expected codes, or of
    // its first columns only.
    void expect_screen(const ScreenImage& expected, int columns = -1) {
        int bytes_per_row = mode.width / 8;
        int bytes = columns < 0 ? bytes_per_row : columns / 8;
        int wrong = 0;
        for (int y = 0; y < mode.height; ++y) {
            const uint8_t* row = expected.codes.data() + static_cast<size_t>(y) * expected.width;
            for (int b = 0; b < bytes; ++b) {
                // Byte k of spread[code] holds bit k of the code in bit 7.
                static constexpr auto spread = [] {
                    std::array<uint32_t, 16> table{};
                    for (int code = 0; code < 16; ++code)
                        for (int k = 0; k < 4; ++k)
                            if ((code >> k) & 1) table[code] |= 0x80u << (8 * k);
                    return table;
                }();
                uint32_t planes = 0;
                for (int i = 0; i < 8; ++i) planes |= spread[row[8 * b + i] & 15] >> i;
                uint8_t want[4];
                for (int k = 0; k < 4; ++k) want[k] = static_cast<uint8_t>(planes >> (8 * k));
                uint32_t address = static_cast<uint32_t>(y) * bytes_per_row + b;
                for (int k = 0; k < 4; ++k) {
                    uint8_t got = pc::plane_byte(k, address);
                    if (got != want[k] && ++wrong <= 5) {
                        ADD_FAILURE() << "screen row " << y << " byte " << b << " plane " << k
                                      << ": " << int(got) << ", expected " << int(want[k]);
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    // Video memory past the screen's last row holds nothing.
    void expect_nothing_below_screen(int rows = 8) {
        uint32_t start = static_cast<uint32_t>(mode.height) * (mode.width / 8);
        uint32_t end = start + static_cast<uint32_t>(rows) * (mode.width / 8);
        for (uint32_t a = start; a < end && a < pc::plane_size(); ++a)
            for (int k = 0; k < 4; ++k) ASSERT_EQ(pc::plane_byte(k, a), 0) << "address " << a;
    }

    // The expected screen of a picture that the screen holds whole, at its own position.
    ScreenImage whole_picture(const magenc::Picture& p, bool dithered, int first_row = -1) {
        ScreenImage expected(mode.width, mode.height);
        auto rows = shown_rows(p, dithered);
        int top = first_row >= 0 ? first_row : p.y_start;
        int left = (p.x_start >> 3) * 8;
        for (int y = 0; y < p.height; ++y)
            expected.put(top + y, rows[y], left, 0, static_cast<int>(rows[y].size()));
        return expected;
    }
};

}  // namespace mag_test
