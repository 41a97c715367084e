// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO showing MKI pictures, as a whole program: files made by the
// encoder, the snapshots of the png front end checked pixel by pixel
// against the pictures given to the encoder and the colour rules (the
// picture's own palette or the standard eight colours of the dither
// option, through the VGA's 6-bit DAC or the EGA's rgbRGB levels).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "decode/tests/mki_pictures.h"
#include "decode/tests/shown_colours.h"
#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using mki_test::shown_mki_rows;
using mki_test::test_mki_picture;

struct MkiRun {
    const char* what;
    const char* adapter;
    std::vector<std::string> options;
    magenc::MkiPicture picture;
    bool dithered;                   // the rows go through the dither
    bool standard_palette;           // the adapter holds the standard eight colours
    int width, height;               // of the screen
    std::function<int(int)> source;  // picture row on display line r, -1 none
};

void PrintTo(const MkiRun& run, std::ostream* os) {
    *os << run.what;
}

class ProgramMkiTest : public testing::TestWithParam<MkiRun> {};

TEST_P(ProgramMkiTest, SnapshotShowsThePicture) {
    const MkiRun& run = GetParam();
    std::string dir = program_test::fresh_directory("mki");
    std::string shots = dir + "/shots";
    std::filesystem::create_directories(shots);
    auto write = [&](const std::string& name, const magenc::MkiPicture& p) {
        std::vector<uint8_t> bytes = magenc::encode_mki(p);
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    };
    write("a.mki", run.picture);
    std::vector<std::string> args = {"-i", "-a"};
    args.insert(args.end(), run.options.begin(), run.options.end());
    args.push_back("a.mki");
    std::vector<std::pair<std::string, std::string>> env = {{"QUELO_DISPLAY", "png:" + shots},
                                                            {"QUELO_ADAPTER", run.adapter}};

    program_test::RunResult result = program_test::run_quelo(args, env, dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    std::vector<std::string> files = program_test::directory_files(shots);
    ASSERT_EQ(files, std::vector<std::string>{"0001-a.mki.png"});

    program_test::Picture shot;
    ASSERT_TRUE(program_test::read_png(shots + "/" + files[0], shot));
    ASSERT_EQ(shot.width, run.width);
    ASSERT_EQ(shot.height, run.height);
    const magenc::MkiPicture& p = run.picture;
    const bool ega = std::string(run.adapter) == "ega";
    auto rows = shown_mki_rows(p, run.dithered);
    auto colour = [&](uint8_t code) {
        if (run.standard_palette)
            return ega ? shown_colours::standard_ega[code] : shown_colours::standard_vga[code];
        return shown_colours::entry(p.palette[code], ega);
    };
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
        int row = run.source(y);
        for (int x = 0; x < shot.width; ++x) {
            uint8_t code = row >= 0 && x < 640 ? rows[row][x] : 0;
            if (shot.at(x, y) != colour(code) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shot.at(x, y)
                              << ", expected " << colour(code);
        }
    }
    EXPECT_EQ(wrong, 0);
    std::filesystem::remove_all(dir);
}

magenc::MkiPicture with(magenc::MkiPicture p, bool line_200, bool never_dither) {
    p.line_200 = line_200;
    p.never_dither = never_dither;
    return p;
}

const MkiRun runs[] = {
    {"MAKI01A on VGA",
     "svga",
     {},
     test_mki_picture(false, 1),
     false,
     false,
     640,
     480,
     [](int r) { return r < 400 ? r : -1; }},
    {"MAKI01B dithered on VGA",
     "svga",
     {"-d"},
     test_mki_picture(true, 2),
     true,
     true,
     640,
     480,
     [](int r) { return r < 400 ? r : -1; }},
    // The EGA's 350 rows: rows 350-399 are cut off, or scrolled in.
    {"MAKI01A on the EGA",
     "ega",
     {},
     test_mki_picture(false, 3),
     false,
     false,
     640,
     350,
     [](int r) { return r; }},
    {"MAKI01B on the EGA, hard scroll",
     "ega",
     {"-s2"},
     test_mki_picture(true, 4),
     false,
     false,
     640,
     350,
     [](int r) { return r + 50; }},
    {"MAKI01A dithered on the EGA, soft scroll",
     "ega",
     {"-d", "-s1"},
     test_mki_picture(false, 5),
     true,
     true,
     640,
     350,
     [](int r) { return r + 50; }},
    // 200 lines: each row on two screen rows, cut off after row 383.
    {"200 lines on VESA 1024x768",
     "svga",
     {"-#260"},
     with(test_mki_picture(false, 6), true, false),
     false,
     false,
     1024,
     768,
     [](int r) { return r / 2; }},
    {"never dither with -d on VESA 800x600",
     "svga",
     {"-d", "-#258"},
     with(test_mki_picture(true, 7), false, true),
     false,
     true,
     800,
     600,
     [](int r) { return r < 400 ? r : -1; }},
};

INSTANTIATE_TEST_SUITE_P(Mki, ProgramMkiTest, testing::ValuesIn(runs));

}  // namespace
