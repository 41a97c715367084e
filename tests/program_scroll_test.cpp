// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshots of hard-scrolled pictures (-s2) with QUELO_DISPLAY=png:DIR: each
// snapshot bears the name of the file whose picture it shows, also when the
// loader resets the display start after it has opened the next file; and on
// the screens of more than 64 KB a plane the picture scrolls by whole rows to
// its bottom.  The expected screens come from the pictures given to the
// encoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/tests/mag_pictures.h"
#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

uint32_t widen(uint8_t component) {
    uint32_t v = component >> 2;
    return (v << 2) | (v >> 4);
}

// The colour of a 16-colour picture's palette code through the 6-bit DAC.
uint32_t code_colour(const magenc::Picture& p, uint8_t code) {
    const auto& c = p.palette[code];
    return (widen(c[1]) << 16) | (widen(c[0]) << 8) | widen(c[2]);
}

void write_mag(const std::string& path, const magenc::Picture& p) {
    std::vector<uint8_t> bytes = magenc::encode(p);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Whether a screen of the given size shows, from its top, the screen rows
// first.. of p (each picture row on two screen rows when p has 200 lines),
// p at the left, and the colour of code 0 beside and below it.
bool shows_rows(const program_test::Picture& s, const magenc::Picture& p, int first,
                int width = 640, int height = 480) {
    if (s.width != width || s.height != height) return false;
    for (int y = 0; y < height; ++y) {
        int row = (first + y) / (p.line_200 ? 2 : 1);
        for (int x = 0; x < width; ++x) {
            uint8_t code = row < p.height && x < p.width
                               ? p.pixels[static_cast<size_t>(row) * p.width + x]
                               : 0;
            if (s.at(x, y) != code_colour(p, code)) return false;
        }
    }
    return true;
}

TEST(ProgramScrollTest, SnapshotsNameTheFileWhosePictureIsShown) {
    // a.mag is 720 rows high: hard-scrolled to its bottom, the display start
    // is left mid-memory, and the loader puts it back after opening b.mag.
    const std::string dir = program_test::fresh_directory("scroll-names");
    magenc::Picture a = mag_test::test_picture(0, 0, 640, 720, false, 21);
    magenc::Picture b = mag_test::test_picture(0, 0, 640, 400, false, 22);
    write_mag(dir + "/a.mag", a);
    write_mag(dir + "/b.mag", b);
    std::filesystem::create_directories(dir + "/o");
    program_test::RunResult r = program_test::run_quelo({"-w1", "-i", "-s2", "a.mag", "b.mag"},
                                                        {{"QUELO_DISPLAY", "png:o"}}, dir);
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> files = program_test::directory_files(dir + "/o");
    int a_files = 0, b_files = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        program_test::Picture shot;
        ASSERT_TRUE(program_test::read_png(dir + "/o/" + name, shot));
        if (name.substr(4) == "-b.mag.png") {
            ++b_files;
            EXPECT_TRUE(shows_rows(shot, b, 0)) << "not b.mag's picture";
        } else {
            ASSERT_EQ(name.substr(4), "-a.mag.png");
            ++a_files;
            EXPECT_FALSE(shows_rows(shot, b, 0)) << "b.mag's picture";
        }
    }
    // a.mag's wait shows its last 480 rows; b.mag's its picture.
    ASSERT_GE(files.size(), 2u);
    program_test::Picture first;
    ASSERT_TRUE(program_test::read_png(dir + "/o/" + files[0], first));
    EXPECT_EQ(files[0], "0001-a.mag.png");
    EXPECT_TRUE(shows_rows(first, a, 240));
    EXPECT_GE(a_files, 1);
    EXPECT_EQ(b_files, 1);
    EXPECT_EQ(files.back().substr(4), "-b.mag.png");
    std::filesystem::remove_all(dir);
}

TEST(ProgramScrollTest, HardScrollReachesTheBottomOfLargeScreens) {
    // 200-line pictures, each row shown twice, taller on the screen by more
    // rows than the CRTC's 16-bit start address reaches (512 rows of
    // 1024x768, 410 of 1280x1024): the screen at the wait shows the
    // picture's last rows, whole, neither wrapped to the top of video memory
    // nor shorn mid-row.
    struct Case {
        const char* mode;
        int width, height;  // of the screen
        int rows;           // of the picture: twice as many on the screen
    };
    const Case cases[] = {
        {"-#260", 1024, 768, (768 + 600) / 2},
        {"-#262", 1280, 1024, (1024 + 700) / 2},
    };
    const std::string dir = program_test::fresh_directory("scroll-large");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        magenc::Picture p = mag_test::test_picture(0, 0, 1024, c.rows, false, 23);
        p.line_200 = true;
        write_mag(dir + "/tall.mag", p);
        std::filesystem::remove_all(dir + "/o");
        std::filesystem::create_directories(dir + "/o");
        program_test::RunResult r = program_test::run_quelo(
            {"-w1", "-i", "-s2", c.mode, "tall.mag"}, {{"QUELO_DISPLAY", "png:o"}}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> files = program_test::directory_files(dir + "/o");
        ASSERT_FALSE(files.empty());
        program_test::Picture shot;
        ASSERT_TRUE(program_test::read_png(dir + "/o/" + files[0], shot));
        EXPECT_TRUE(shows_rows(shot, p, 2 * c.rows - c.height, c.width, c.height))
            << shot.width << "x" << shot.height;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
