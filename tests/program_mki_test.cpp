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
#include "tests/program_runner.h"
#include "tools/magenc/mki_encoder.h"

namespace {

using mki_test::shown_mki_rows;
using mki_test::test_mki_picture;

// An 8-bit palette component as the monitor shows it: through the 6-bit DAC
// widened back to 8 bits, or as the EGA's two bits (levels 0, 55h, AAh, FFh).
uint32_t shown_component(uint8_t component, bool ega) {
    if (ega) return (component >> 6) * 0x55u;
    uint32_t v = component >> 2;
    return (v << 2) | (v >> 4);
}

// Entry i of the standard eight-colour palette that the dither option
// programs, as red, green, blue.
std::array<uint8_t, 3> standard_entry(uint8_t i) {
    uint8_t bright = (i & 8) ? 128 : 0;
    return {static_cast<uint8_t>(((i & 4) ? 127 : 0) | bright),
            static_cast<uint8_t>(((i & 2) ? 127 : 0) | bright),
            static_cast<uint8_t>(((i & 1) ? 127 : 0) | bright)};
}

struct MkiRun {
    const char* what;
    const char* adapter;
    std::vector<std::string> options;
    magenc::MkiPicture picture;
    bool dithered;                   // the rows go through the dither
    bool standard_palette;           // the adapter holds the standard eight colours
    int width, height;               // of the screen
    std::function<int(int)> source;  // picture row on display line r, -1 none
    std::string keys = "";
    bool second_file = false;  // a second picture follows on the command line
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
    if (run.second_file) {
        write("b.mki", test_mki_picture(false, 9));
        args.push_back("b.mki");
    }
    std::vector<std::pair<std::string, std::string>> env = {{"QUELO_DISPLAY", "png:" + shots},
                                                            {"QUELO_ADAPTER", run.adapter}};
    if (!run.keys.empty()) env.push_back({"QUELO_KEYS", run.keys});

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
        std::array<uint8_t, 3> rgb =
            run.standard_palette ? standard_entry(code)
                                 : std::array<uint8_t, 3>{p.palette[code][1], p.palette[code][0],
                                                          p.palette[code][2]};
        return (shown_component(rgb[0], ega) << 16) | (shown_component(rgb[1], ega) << 8) |
               shown_component(rgb[2], ega);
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
    // The loader's emptying of the keyboard buffer is poll 1; poll 6 comes
    // before picture row 4.
    {"TAB after four rows",
     "svga",
     {},
     test_mki_picture(true, 8),
     false,
     false,
     640,
     480,
     [](int r) { return r < 4 ? r : -1; },
     "p6:tab"},
    {"ESC after four rows ends the slide show",
     "svga",
     {},
     test_mki_picture(false, 8),
     false,
     false,
     640,
     480,
     [](int r) { return r < 4 ? r : -1; },
     "p6:esc",
     true},
};

INSTANTIATE_TEST_SUITE_P(Mki, ProgramMkiTest, testing::ValuesIn(runs));

}  // namespace
