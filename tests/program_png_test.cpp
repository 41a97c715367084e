// SPDX-License-Identifier: GPL-3.0-or-later
// The png front end as a whole program: which snapshots a run writes, what
// they are named and what they show, and the host settings that stop a run
// before it starts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

constexpr uint32_t red = 0xFF0000, green = 0x00FF00, black = 0;

// A 32x16 picture at (0, 0) in one colour: palette entry 1 (green, red, blue).
void write_picture(const std::string& path, uint8_t g, uint8_t r, uint8_t b) {
    magenc::Picture p;
    p.width = 32;
    p.height = 16;
    p.palette.assign(16, {0, 0, 0});
    p.palette[1] = {g, r, b};
    p.pixels.assign(32 * 16, 1);
    std::vector<uint8_t> bytes = magenc::encode(p);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class ProgramPngTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory("png");
        shots = dir + "/shots";
        write_picture(dir + "/a.mag", 0, 255, 0);  // red
        write_picture(dir + "/b.mag", 255, 0, 0);  // green
        std::ofstream(dir + "/x.mag") << "not a picture";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs QUELO in dir with the png front end; the snapshots' names and the
    // colour each shows at (0, 0) and just right of the picture at (40, 0).
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> run(
        const std::vector<std::string>& args) {
        std::vector<std::string> words = {"-i"};  // the title is not what these look at
        words.insert(words.end(), args.begin(), args.end());
        auto r = program_test::run_quelo(words, {{"QUELO_DISPLAY", "png:" + shots}}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> result;
        for (const std::string& name : program_test::directory_files(shots)) {
            program_test::Picture picture;
            EXPECT_TRUE(program_test::read_png(shots + "/" + name, picture)) << name;
            EXPECT_EQ(picture.width, 640);
            EXPECT_EQ(picture.height, 480);
            result.push_back({name, {picture.at(0, 0), picture.at(40, 0)}});
        }
        return result;
    }

    std::string dir, shots;
};

using Shots = std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>>;

// Without waits the snapshots come before the mode sets that would clear
// each picture: they bear the name of the file that drew it, not of the file
// that was loaded next.
TEST_F(ProgramPngTest, SnapshotBeforeAModeSetIsNamedAfterThePictureItShows) {
    EXPECT_EQ(run({"-w0", "a.mag", "b.mag"}),
              (Shots{{"0001-a.mag.png", {red, black}}, {"0002-b.mag.png", {green, black}}}));
}

// A wait after a file of no known kind that a wildcard reached shows the
// picture before it, and is named after that picture's file.
TEST_F(ProgramPngTest, WaitAfterAnUnknownFileShowsThePictureBefore) {
    EXPECT_EQ(run({"-k", "a.mag", "x.ma?", "b.mag"}), (Shots{{"0001-a.mag.png", {red, black}},
                                                             {"0002-a.mag.png", {red, black}},
                                                             {"0003-b.mag.png", {green, black}}}));
}

// Drawn over without a mode set (-o), the screen shows the second picture;
// kept at the end (-r), it is written once more at the end of the run.
TEST_F(ProgramPngTest, OverwrittenPictureIsNamedAfterTheLastFile) {
    EXPECT_EQ(run({"-w0", "-o", "a.mag", "b.mag", "-r"}),
              (Shots{{"0001-b.mag.png", {green, black}}}));
}

// Bad host settings: one line on standard error, status 2, nothing run.
TEST(ProgramHostSettings, BadValuesStopTheRunFirst) {
    struct Case {
        Env env;
        std::string error_start;
    };
    const std::vector<Case> cases = {
        {{{"QUELO_DISPLAY", "window3"}}, "QUELO_DISPLAY: unknown display 'window3'"},
        {{{"QUELO_DISPLAY", "png:/proc/quelo/shots"}}, "QUELO_DISPLAY: cannot create"},
        {{{"QUELO_ADAPTER", "hercules"}}, "QUELO_ADAPTER: unknown adapter 'hercules'"},
        {{{"QUELO_KEYS", "esc nokey"}}, "QUELO_KEYS: "},
    };
    for (const Case& c : cases) {
        auto r = program_test::run_quelo({"-k", "nothing.mag"}, c.env);
        EXPECT_EQ(r.status, 2) << c.error_start;
        EXPECT_EQ(r.out, "") << c.error_start;
        EXPECT_EQ(r.err.rfind(c.error_start, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

}  // namespace
