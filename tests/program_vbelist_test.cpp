// SPDX-License-Identifier: GPL-3.0-or-later
// VBELIST as a program: the whole listing of every adapter profile, and the
// 16-colour 4-plane modes it lists shown by QUELO with -#.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using program_test::run;
using program_test::RunResult;

RunResult run_vbelist(const std::string& adapter, const std::vector<std::string>& args = {}) {
    return run(program_test::program_path("vbelist"), args,
               {{"QUELO_DISPLAY", "none"}, {"QUELO_ADAPTER", adapter}});
}

// Text as a DOS program writes it to the console: CR LF for each line feed.
std::string dos_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const char controller[] =
    "Signature = 'VESA', Version = 1.2, OEM = 'QUELO Virtual SVGA'\n"
    "Total Memory = 1024 KB\n";

const char standard_list[] =
    "Modes: 0x100 0x101 0x102 0x103 0x104 0x105 0x106 0x107 0x108 0x109 0x10A 0x10B 0x10C\n\n";

// The mode lines of the standard list up to the window letters.
const char* const standard_modes[] = {
    "Mode 0x100(256) [grph]: 640x400, 256color, Packed pixel, ",
    "Mode 0x101(257) [grph]: 640x480, 256color, Packed pixel, ",
    "Mode 0x102(258) [grph]: 800x600, 16color, 4-plane, ",
    "Mode 0x103(259) [grph]: 800x600, 256color, Packed pixel, ",
    "Mode 0x104(260) [grph]: 1024x768, 16color, 4-plane, ",
    "Mode 0x105(261) [grph]: 1024x768, 256color, Packed pixel, ",
    "Mode 0x106(262) [grph]: 1280x1024, 16color, 4-plane, ",
    "Mode 0x107(263) [grph]: 1280x1024, 256color, Packed pixel, ",
    "Mode 0x108(264) [text]: 80x60, 16color, Text, ",
    "Mode 0x109(265) [text]: 132x25, 16color, Text, ",
    "Mode 0x10A(266) [text]: 132x43, 16color, Text, ",
    "Mode 0x10B(267) [text]: 132x50, 16color, Text, ",
    "Mode 0x10C(268) [text]: 132x60, 16color, Text, ",
};

std::string standard_lines(const std::string& windows) {
    std::string lines;
    for (const char* mode : standard_modes) lines += mode + windows + "\n";
    return lines;
}

TEST(VbelistProgram, ListsEachProfileExactly) {
    const std::string no_vesa = "VESA-BIOS cannot be detected !\n";
    const std::string window_a = "win:A=RW,B=__";
    const std::pair<const char*, std::string> cases[] = {
        {"svga", controller + std::string(standard_list) + standard_lines(window_a)},
        {"svga-ab", controller + std::string(standard_list) + standard_lines("win:A=RW,B=RW")},
        {"svga-split", controller + std::string(standard_list) + standard_lines("win:A=R_,B=_W")},
        // The granularity is not shown.
        {"svga-4k", controller + std::string(standard_list) + standard_lines(window_a)},
        // An empty list: the blank line follows "Modes:" directly.
        {"svga-nomodes", controller + std::string("Modes:\n\n")},
        // 10Dh is listed, but its information call fails: no line for it.
        {"svga-badmode", controller +
                             std::string("Modes: 0x100 0x101 0x102 0x10D 0x103 0x104 0x105 0x106 "
                                         "0x107 0x108 0x109 0x10A 0x10B 0x10C\n\n") +
                             standard_lines(window_a)},
        {"svga-6a", controller +
                        std::string("Modes: 0x6A 0x100 0x101 0x102 0x103 0x104 0x105 0x106 0x107 "
                                    "0x108 0x109 0x10A 0x10B 0x10C\n\n") +
                        "Mode 0x6A(106) [grph]: 800x600, 16color, 4-plane, win:A=RW,B=__\n" +
                        standard_lines(window_a)},
        {"vga", no_vesa},
        {"ega", no_vesa},
        {"ega64", no_vesa},
        {"ega128", no_vesa},
        {"ega192", no_vesa},
        {"mono", no_vesa},
        {"cga", no_vesa},
    };
    for (const auto& [adapter, listing] : cases) {
        RunResult result = run_vbelist(adapter);
        EXPECT_EQ(result.out, dos_text(listing)) << adapter;
        EXPECT_EQ(result.err, "") << adapter;
        EXPECT_EQ(result.status, 0) << adapter;
    }
}

TEST(VbelistProgram, IgnoresItsArguments) {
    const std::string expected =
        dos_text(controller + std::string(standard_list) + standard_lines("win:A=RW,B=__"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-#258"}, {"/?", "x.mag", "-"}, {""}}) {
        RunResult result = run_vbelist("svga", args);
        EXPECT_EQ(result.out, expected) << args[0];
        EXPECT_EQ(result.status, 0) << args[0];
    }
    RunResult result = run_vbelist("vga", {"-h"});
    EXPECT_EQ(result.out, "VESA-BIOS cannot be detected !\r\n");
    EXPECT_EQ(result.status, 0);
}

// A 16-colour MAG picture of 16 x 16 pixels at (512, 256), all in colour 1,
// pure red; colour 0 is black.
std::vector<uint8_t> red_square() {
    magenc::Picture picture;
    picture.x_start = 512;
    picture.y_start = 256;
    picture.width = 16;
    picture.height = 16;
    picture.palette.assign(16, {0, 0, 0});
    picture.palette[1] = {0, 255, 0};  // green, red, blue
    picture.pixels.assign(16 * 16, 1);
    return magenc::encode(picture);
}

struct ListedMode {
    int number, width, height;
};

// The modes a listing shows as 16-colour 4-plane modes.
std::vector<ListedMode> planar_modes(const std::string& listing) {
    static const std::regex line(
        R"(Mode 0x[0-9A-F]+\((\d+)\) \[grph\]: (\d+)x(\d+), 16(?:color|grey), 4-plane, )");
    std::vector<ListedMode> modes;
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), line);
         it != std::sregex_iterator(); ++it)
        modes.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
    return modes;
}

TEST(VbelistProgram, QueloShowsEveryListedPlanarMode) {
    std::string dir = program_test::fresh_directory("vbelist-modes");
    {
        std::vector<uint8_t> file = red_square();
        std::ofstream(dir + "/SQUARE.MAG", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    size_t modes_checked = 0;
    for (const char* adapter : {"svga", "svga-ab", "svga-split", "svga-4k", "svga-6a"}) {
        std::vector<ListedMode> modes = planar_modes(run_vbelist(adapter).out);
        EXPECT_GE(modes.size(), 3u) << adapter;
        for (const ListedMode& mode : modes) {
            std::string tag = std::string(adapter) + " mode " + std::to_string(mode.number);
            std::string shots = dir + "/" + adapter + "-" + std::to_string(mode.number);
            std::filesystem::create_directories(shots);
            RunResult result = program_test::run_quelo(
                {"-i", "-#" + std::to_string(mode.number), "SQUARE.MAG"},
                {{"QUELO_DISPLAY", "png:" + shots}, {"QUELO_ADAPTER", adapter}}, dir);
            EXPECT_EQ(result.status, 0) << tag;
            std::vector<std::string> files = program_test::directory_files(shots);
            ASSERT_FALSE(files.empty()) << tag;
            program_test::Picture screen;
            ASSERT_TRUE(program_test::read_png(shots + "/" + files[0], screen)) << tag;
            EXPECT_EQ(screen.width, mode.width) << tag;
            EXPECT_EQ(screen.height, mode.height) << tag;
            if (screen.width < 600 || screen.height < 300) continue;
            EXPECT_EQ(screen.at(512, 256), 0xFF0000u) << tag;
            EXPECT_EQ(screen.at(527, 271), 0xFF0000u) << tag;
            EXPECT_EQ(screen.at(528, 272), 0x000000u) << tag;
            ++modes_checked;
        }
    }
    // 102h, 104h and 106h on each profile, and 6Ah as well on svga-6a.
    EXPECT_EQ(modes_checked, 16u);
    std::filesystem::remove_all(dir);
}

}  // namespace
