// SPDX-License-Identifier: GPL-3.0-or-later
// The independent encoder's pictures through the whole program: the PNG
// snapshot of each screen against the PNG of what was encoded.  An
// undithered 16-colour screen shows each index in its palette colour as the
// DAC holds it (6 bits a component, widened back to 8); a dithered one
// shows the dither's codes in the standard eight colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode/tests/independent_pictures.h"
#include "decode/tests/mag_pictures.h"
#include "decode/tests/shown_colours.h"
#include "tests/program_runner.h"

namespace {

struct Case {
    const char* name;
    const char* adapter;
    std::vector<std::string> options;
    int width, height;        // of the screen
    int skip;                 // picture columns left of the screen's column 0
    int (*source)(int line);  // picture row on display line, -1 none
};

TEST(ProgramIndependentPictures, SnapshotsShowTheEncodedPictures) {
    if (independent::folder().empty())
        GTEST_SKIP() << "../shared/independent-pictures is not there";
    const Case cases[] = {
        {"plasma_640x400_16", "svga", {}, 640, 480, 0, [](int y) { return y < 400 ? y : -1; }},
        {"plasma_640x400_16", "svga", {"-d"}, 640, 480, 0, [](int y) { return y < 400 ? y : -1; }},
        {"plasma_640x400_256", "svga", {}, 640, 480, 0, [](int y) { return y < 400 ? y : -1; }},
        {"blocks_800x600_16", "svga", {"-#258"}, 800, 600, 0, [](int y) { return y; }},
        {"blocks_800x600_16", "svga", {"-p2"}, 640, 480, 160, [](int y) { return y; }},
        {"blocks_1024x768_256", "svga", {"-#260"}, 1024, 768, 0, [](int y) { return y; }},
        {"plasma_640x200_16_200line",
         "svga",
         {},
         640,
         480,
         0,
         [](int y) { return y < 400 ? y / 2 : -1; }},
        // Hard scroll: the display shows the last 480 rows.
        {"blocks_96x1000_16_tall", "svga", {"-s2"}, 640, 480, 0, [](int y) { return 520 + y; }},
        // The EGA: two bits a component; 175 rows of 200 lines fill 350.
        {"plasma_640x200_16_200line", "ega", {}, 640, 350, 0, [](int y) { return y / 2; }},
        {"blocks_1024x768_256",
         "svga",
         {"-#262"},
         1280,
         1024,
         0,
         [](int y) { return y < 768 ? y : -1; }},
    };
    std::string shots = program_test::fresh_directory("independent");
    for (const Case& c : cases) {
        std::string what =
            std::string(c.name) + " " + c.adapter + (c.options.empty() ? "" : " " + c.options[0]);
        SCOPED_TRACE(what);
        independent::Picture picture;
        ASSERT_TRUE(independent::read(c.name, &picture));
        bool dithered = picture.palette.size() > 16 || c.options == std::vector<std::string>{"-d"};

        std::filesystem::remove_all(shots);
        std::vector<std::string> words = {"-i", "-w0"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.push_back(picture.path);
        auto r = program_test::run_quelo(
            words, {{"QUELO_DISPLAY", "png:" + shots}, {"QUELO_ADAPTER", c.adapter}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\033[0m");
        ASSERT_EQ(program_test::directory_files(shots),
                  std::vector<std::string>{"0001-" + std::string(c.name) + ".mag.png"});
        program_test::Picture snapshot;
        ASSERT_TRUE(program_test::read_png(shots + "/0001-" + c.name + ".mag.png", snapshot));
        ASSERT_EQ(snapshot.width, c.width);
        ASSERT_EQ(snapshot.height, c.height);

        std::vector<std::vector<uint8_t>> rows(picture.height);
        mag_test::DitherModel model(picture.grb_palette());
        for (int y = 0; y < picture.height; ++y) {
            rows[y].assign(picture.indices.begin() + static_cast<size_t>(y) * picture.width,
                           picture.indices.begin() + static_cast<size_t>(y + 1) * picture.width);
            if (dithered) rows[y] = model.row(rows[y], picture.width - 1);
        }
        const std::vector<std::array<uint8_t, 3>> palette = picture.grb_palette();
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            int row = c.source(y);
            for (int x = 0; x < c.width; ++x) {
                int column = x + c.skip;
                int code = row >= 0 && column < picture.width ? rows[row][column] : 0;
                bool ega = std::string(c.adapter) == "ega";
                uint32_t want = dithered ? (ega ? shown_colours::standard_ega[code]
                                                : shown_colours::standard_vga[code])
                                         : shown_colours::entry(palette[code], ega);
                if (snapshot.at(x, y) != want && ++wrong <= 5) {
                    ADD_FAILURE() << "line " << y << " x " << x << ": " << std::hex
                                  << snapshot.at(x, y) << ", expected " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    std::filesystem::remove_all(shots);
}

}  // namespace
