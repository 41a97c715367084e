// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO showing MAG pictures, as a whole program: files made by the
// encoder, the snapshots of the png front end checked pixel by pixel
// against the pictures given to the encoder and the colour rules (the
// picture's own palette through the 6-bit DAC, or the dither to the
// standard eight colours).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "decode/tests/mag_pictures.h"
#include "decode/tests/shown_colours.h"
#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using mag_test::shown_rows;
using mag_test::test_picture;

struct MagRun {
    const char* what;
    std::vector<std::string> options;
    magenc::Picture picture;
    bool dithered;
    int width, height;  // of the screen
    // Screen columns left.. show unit-row columns first.. (count of them).
    int left, first, count;
    std::function<int(int)> source;  // picture row on display line r, -1 none
};

void PrintTo(const MagRun& run, std::ostream* os) {
    *os << run.what;
}

class ProgramMagTest : public testing::TestWithParam<MagRun> {};

TEST_P(ProgramMagTest, SnapshotShowsThePicture) {
    const MagRun& run = GetParam();
    std::string dir = program_test::fresh_directory("mag");
    std::string shots = dir + "/shots";
    std::filesystem::create_directories(shots);
    auto write = [&](const std::string& name, const magenc::Picture& p) {
        std::vector<uint8_t> bytes = magenc::encode(p);
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    };
    write("a.mag", run.picture);
    std::vector<std::string> args = {"-i", "-a"};
    args.insert(args.end(), run.options.begin(), run.options.end());
    args.push_back("a.mag");
    std::vector<std::pair<std::string, std::string>> env = {{"QUELO_DISPLAY", "png:" + shots}};

    program_test::RunResult result = program_test::run_quelo(args, env, dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    std::vector<std::string> files = program_test::directory_files(shots);
    ASSERT_EQ(files, std::vector<std::string>{"0001-a.mag.png"});

    program_test::Picture shot;
    ASSERT_TRUE(program_test::read_png(shots + "/" + files[0], shot));
    ASSERT_EQ(shot.width, run.width);
    ASSERT_EQ(shot.height, run.height);
    const magenc::Picture& p = run.picture;
    auto rows = shown_rows(p, run.dithered);
    auto colour = [&](uint8_t code) {
        return run.dithered ? shown_colours::standard_vga[code]
                            : shown_colours::entry(p.palette[code]);
    };
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
        int row = run.source(y);
        for (int x = 0; x < shot.width; ++x) {
            uint8_t code = 0;
            int i = run.first + x - run.left;
            if (row >= 0 && x >= run.left && x < run.left + run.count && i >= 0 &&
                i < static_cast<int>(rows[row].size()))
                code = rows[row][i];
            if (shot.at(x, y) != colour(code) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shot.at(x, y)
                              << ", expected " << colour(code);
        }
    }
    EXPECT_EQ(wrong, 0);
    std::filesystem::remove_all(dir);
}

magenc::Picture line_200_picture() {
    magenc::Picture p = test_picture(0, 0, 48, 200, false, 3);
    p.line_200 = true;
    return p;
}

const MagRun runs[] = {
    {"640x400 in 16 colours",
     {},
     test_picture(0, 0, 640, 400),
     false,
     640,
     480,
     0,
     0,
     640,
     [](int r) { return r < 400 ? r : -1; }},
    // 256 colours from column 5: rows of 4-pixel groups, the pixels at their
    // own columns, always dithered.
    {"256 colours from column 5",
     {},
     test_picture(5, 10, 300, 50, true, 2),
     true,
     640,
     480,
     0,
     0,
     640,
     [](int r) { return r >= 10 && r < 60 ? r - 10 : -1; }},
    {"the dither option",
     {"-d"},
     test_picture(16, 0, 200, 100, false, 4),
     true,
     640,
     480,
     16,
     0,
     200,
     [](int r) { return r < 100 ? r : -1; }},
    {"right part of a wide picture",
     {"-p2"},
     test_picture(0, 0, 1024, 30, false, 5),
     false,
     640,
     480,
     0,
     384,
     640,
     [](int r) { return r < 30 ? r : -1; }},
    {"1024 wide on the VESA 1024x768 mode",
     {"-#260"},
     test_picture(0, 0, 1024, 40, true, 6),
     true,
     1024,
     768,
     0,
     0,
     1024,
     [](int r) { return r < 40 ? r : -1; }},
    {"200-line rows shown twice",
     {},
     line_200_picture(),
     false,
     640,
     480,
     0,
     0,
     48,
     [](int r) { return r < 400 ? r / 2 : -1; }},
    {"hard scroll: the last 480 rows",
     {"-s2"},
     test_picture(0, 0, 32, 500, false, 7),
     false,
     640,
     480,
     0,
     0,
     32,
     [](int r) { return r + 20; }},
    {"soft scroll: the last rows, one row cleared",
     {"-s1"},
     test_picture(0, 0, 32, 500, false, 8),
     false,
     640,
     480,
     0,
     0,
     32,
     [](int r) { return r < 479 ? r + 21 : -1; }},
};

INSTANTIATE_TEST_SUITE_P(Mag, ProgramMagTest, testing::ValuesIn(runs));

}  // namespace
