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
#include "tests/program_runner.h"

namespace {

uint32_t shown(const std::array<uint8_t, 3>& rgb) {
    auto widen = [](uint8_t component) {
        uint32_t v = component >> 2;
        return (v << 2) | (v >> 4);
    };
    return (widen(rgb[0]) << 16) | (widen(rgb[1]) << 8) | widen(rgb[2]);
}

// The standard eight colours as the monitor shows them: 127 for a lit
// component, 128 OR-ed into all three from code 8 on, through the DAC.
// Dithered codes are 0 and 9-15.
constexpr uint32_t standard_shown[16] = {
    0x000000, 0, 0, 0, 0, 0, 0, 0, 0x828282,
    0x8282FF,  // 9: blue
    0x82FF82,  // 10: green
    0x82FFFF,  // 11: green and blue
    0xFF8282,  // 12: red
    0xFF82FF,  // 13: red and blue
    0xFFFF82,  // 14: red and green
    0xFFFFFF,  // 15: white
};

struct Case {
    const char* name;
    std::vector<std::string> options;
    int width, height;        // of the screen
    int skip;                 // picture columns left of the screen's column 0
    int (*source)(int line);  // picture row on display line, -1 none
};

TEST(ProgramIndependentPictures, SnapshotsShowTheEncodedPictures) {
    if (independent::folder().empty())
        GTEST_SKIP() << "../shared/independent-pictures is not there";
    const Case cases[] = {
        {"plasma_640x400_16", {}, 640, 480, 0, [](int y) { return y < 400 ? y : -1; }},
        {"plasma_640x400_16", {"-d"}, 640, 480, 0, [](int y) { return y < 400 ? y : -1; }},
        {"plasma_640x400_256", {}, 640, 480, 0, [](int y) { return y < 400 ? y : -1; }},
        {"blocks_800x600_16", {"-#258"}, 800, 600, 0, [](int y) { return y; }},
        {"blocks_800x600_16", {"-p2"}, 640, 480, 160, [](int y) { return y; }},
        {"blocks_1024x768_256", {"-#260"}, 1024, 768, 0, [](int y) { return y; }},
        {"plasma_640x200_16_200line", {}, 640, 480, 0, [](int y) { return y < 400 ? y / 2 : -1; }},
        // Hard scroll: the display shows the last 480 rows.
        {"blocks_96x1000_16_tall", {"-s2"}, 640, 480, 0, [](int y) { return 520 + y; }},
    };
    std::string shots = program_test::fresh_directory("independent");
    for (const Case& c : cases) {
        std::string what = std::string(c.name) + (c.options.empty() ? "" : " " + c.options[0]);
        SCOPED_TRACE(what);
        independent::Picture picture;
        ASSERT_TRUE(independent::read(c.name, &picture));
        bool dithered = picture.palette.size() > 16 || c.options == std::vector<std::string>{"-d"};

        std::filesystem::remove_all(shots);
        std::vector<std::string> words = {"-i", "-w0"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.push_back(picture.mag_path);
        auto r = program_test::run_quelo(words, {{"QUELO_DISPLAY", "png:" + shots}});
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
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            int row = c.source(y);
            for (int x = 0; x < c.width; ++x) {
                int column = x + c.skip;
                int code = row >= 0 && column < picture.width ? rows[row][column] : 0;
                uint32_t want = dithered ? standard_shown[code] : shown(picture.palette[code]);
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
