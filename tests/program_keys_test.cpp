// SPDX-License-Identifier: GPL-3.0-or-later
// Keys during a picture, as a whole program, for both formats: TAB skips to
// the next picture, ESC ends the slide show; the snapshot shows the rows
// decoded before the key, in the picture's own colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "decode/tests/mag_pictures.h"
#include "decode/tests/mki_pictures.h"
#include "decode/tests/shown_colours.h"
#include "tests/program_runner.h"

namespace {

// A picture file and what it holds: its width, indices and palette (green,
// red, blue), drawn from (0, 0).
struct PictureFile {
    std::vector<uint8_t> bytes;
    int width;
    std::vector<uint8_t> pixels;
    std::vector<std::array<uint8_t, 3>> palette;
};

PictureFile mag_file(uint32_t seed) {
    magenc::Picture p = mag_test::test_picture(0, 0, 64, 64, false, seed);
    return {magenc::encode(p), p.width, p.pixels, p.palette};
}

PictureFile mki_file(bool kind_b, uint32_t seed) {
    magenc::MkiPicture p = mki_test::test_mki_picture(kind_b, seed);
    return {magenc::encode_mki(p), magenc::mki_width, p.pixels, p.palette};
}

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(ProgramKeys, KeyDuringAPictureStopsIt) {
    struct Case {
        const char* what;
        const char* extension;
        PictureFile first, second;
        const char* keys;
        int rows_shown;
    };
    // The loader's emptying of the keyboard buffer is poll 1; poll 6 comes
    // before picture row 4.  After ESC the second file is never shown.
    const Case cases[] = {
        {"MAG, TAB", "mag", mag_file(1), mag_file(9), "p6:tab w1:esc", 4},
        {"MAG, ESC", "mag", mag_file(1), mag_file(9), "p6:esc", 4},
        {"MAKI01B, TAB", "mki", mki_file(true, 8), mki_file(false, 9), "p6:tab w1:esc", 4},
        {"MAKI01A, ESC", "mki", mki_file(false, 8), mki_file(false, 9), "p6:esc", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = program_test::fresh_directory("keys");
        std::string shots = dir + "/shots";
        std::string a = std::string("a.") + c.extension, b = std::string("b.") + c.extension;
        write(dir + "/" + a, c.first.bytes);
        write(dir + "/" + b, c.second.bytes);
        program_test::RunResult result = program_test::run_quelo(
            {"-i", "-a", "-k", a, b}, {{"QUELO_DISPLAY", "png:" + shots}, {"QUELO_KEYS", c.keys}},
            dir);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        std::vector<std::string> files = program_test::directory_files(shots);
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(files[0], "0001-" + a + ".png");
        program_test::Picture shot;
        ASSERT_TRUE(program_test::read_png(shots + "/" + files[0], shot));
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 480);
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                bool drawn = y < c.rows_shown && x < c.first.width;
                uint8_t code =
                    drawn ? c.first.pixels[static_cast<size_t>(y) * c.first.width + x] : 0;
                uint32_t want = shown_colours::entry(c.first.palette[code]);
                if (shot.at(x, y) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shot.at(x, y)
                                  << ", expected " << want;
            }
        EXPECT_EQ(wrong, 0);
        // TAB goes on to the second picture (ended by ESC at its wait);
        // ESC ends the slide show before it.
        bool tab = std::string(c.keys).rfind("p6:tab", 0) == 0;
        EXPECT_EQ(files.size(), tab ? 2u : 1u);
        if (tab && files.size() == 2) {
            EXPECT_EQ(files[1], "0002-" + b + ".png");
        }
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
