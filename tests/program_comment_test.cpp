// SPDX-License-Identifier: GPL-3.0-or-later
// The file name and comment over the picture, as a whole program: the bytes
// on standard output with the none and png front ends, and the text the
// snapshots show, cell by cell against the glyphs of the Unifont files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pc/tests/unifont_file.h"
#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

constexpr uint32_t white = 0xFFFFFF, black = 0, red = 0xFF0000, blue = 0x0000FF;

// "MAKI02  ", the machine and the user name as the encoder writes them.
const std::string text_head = "MAKI02  QLO quelo             ";

// A picture in colour 1 (blue); colour 0 black, 12 red, 15 white.
magenc::Picture picture(int x, int width, int height, const std::string& comment) {
    magenc::Picture p;
    p.x_start = static_cast<int16_t>(x);
    p.width = width;
    p.height = height;
    p.palette.assign(16, {0, 0, 0});
    p.palette[1] = {0, 0, 255};   // green, red, blue
    p.palette[12] = {0, 255, 0};  // red
    p.palette[15] = {255, 255, 255};
    p.pixels.assign(static_cast<size_t>(width) * height, 1);
    p.comment = comment;
    return p;
}

// What a cell shows: a glyph of one of the font files.
struct Shown {
    const char* file;
    uint32_t code_point;
};

std::vector<Shown> ascii(const std::string& text) {
    std::vector<Shown> cells;
    for (char c : text) cells.push_back({"unifont.hex", static_cast<uint8_t>(c)});
    return cells;
}

std::vector<Shown> operator+(std::vector<Shown> a, const std::vector<Shown>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pixels that differ from the glyphs drawn from cell (row, col) on: cells 8
// pixels wide and cell_height lines high, each glyph one line below the
// top of its cell, 16-wide glyphs over two cells, in fg on bg.
int wrong_text(const program_test::Picture& screen, int cell_height, int row, int col,
               const std::vector<Shown>& cells, uint32_t fg, uint32_t bg) {
    int wrong = 0;
    int x0 = col * 8;
    for (const Shown& s : cells) {
        unifont_file::Glyph g = unifont_file::glyph(s.file, s.code_point);
        if (g.width == 0) return -1;
        for (int line = 0; line < cell_height; ++line)
            for (int x = 0; x < g.width; ++x) {
                int y = line - 1;
                bool lit = y >= 0 && y < 16 && g.lit(x, y);
                wrong += screen.at(x0 + x, row * cell_height + line) != (lit ? fg : bg);
            }
        x0 += g.width;
    }
    return wrong;
}

class ProgramCommentTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory("comment");
        shots = dir + "/shots";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write(const std::string& name, const magenc::Picture& p) {
        std::vector<uint8_t> bytes = magenc::encode(p);
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    program_test::RunResult run(const std::vector<std::string>& args, const Env& env) {
        std::filesystem::remove_all(shots);
        return program_test::run_quelo(args, env, dir);
    }

    // The first snapshot of a run with the png front end.
    program_test::Picture first_shot(const std::vector<std::string>& args,
                                     const std::string& adapter = "svga") {
        auto r = run(args, {{"QUELO_DISPLAY", "png:" + shots}, {"QUELO_ADAPTER", adapter}});
        EXPECT_EQ(r.status, 0) << r.err;
        program_test::Picture screen;
        std::vector<std::string> files = program_test::directory_files(shots);
        EXPECT_FALSE(files.empty());
        if (!files.empty()) {
            EXPECT_EQ(files[0], "0001-a.mag.png");
            EXPECT_TRUE(program_test::read_png(shots + "/" + files[0], screen));
        }
        return screen;
    }

    std::string dir, shots;
};

// Standard output carries the title and the laid-out text byte for byte,
// Shift-JIS included, with either front end.
TEST_F(ProgramCommentTest, StandardOutputCarriesTheBytes) {
    const std::string comment =
        "\x8A\xBF\x8E\x9A"
        "first\r\n   second\r\n";
    write("a.mag", picture(0, 64, 32, comment));
    const int col = 1 + 5 + 3 + static_cast<int>(text_head.size()) + 9;  // after "first"
    const std::string first_line = "a.mag : " + text_head +
                                   "\x8A\xBF\x8E\x9A"
                                   "first" +
                                   std::string(80 - col + 1, ' ');
    struct Case {
        const char* what;
        std::string adapter;
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {"ANSI",
         "svga",
         {"-w0", "a.mag"},
         "\033[0;1m\033[25;1H\r\n" + first_line + "\033[2;1H\033[2;4Hsecond\033[0m"},
        {"EGA",
         "ega",
         {"-w0", "a.mag"},
         "\033[0;1m\033[19;1H\r\n" + first_line + "\033[2;1H\033[2;4Hsecond\033[0m"},
        {"-e",
         "svga",
         {"-w0", "-e", "a.mag"},
         "\033[0;1m\033[19;1H\r\n" + first_line + "\033[2;1H\033[2;4Hsecond\033[0m"},
        {"no ANSI", "svga", {"-w0", "-a", "a.mag"}, "\r\n" + first_line + "\r\n\r\n    second"},
        {"no comment", "svga", {"-w0", "-i", "a.mag"}, "\033[0m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& display : {std::string("none"), "png:" + shots}) {
            auto r = run(c.args, {{"QUELO_DISPLAY", display}, {"QUELO_ADAPTER", c.adapter}});
            EXPECT_EQ(r.status, 0) << display;
            EXPECT_EQ(r.out, c.expected) << display;
        }
    }
}

// The title line lies below a 400-row picture (300 on the EGA), with kanji
// and half-width katakana in the comment, bright white on black.
TEST_F(ProgramCommentTest, TitleBelowThePicture) {
    const std::string comment = "\x8A\xBF\x8E\x9A \xB6\xC0\xB6\xC5 ok";
    const std::vector<Shown> title =
        ascii("a.mag : " + text_head) +
        std::vector<Shown>{{"unifont_jp.hex", 0x6F22}, {"unifont_jp.hex", 0x5B57}} + ascii(" ") +
        std::vector<Shown>{{"unifont.hex", 0xFF76},
                           {"unifont.hex", 0xFF80},
                           {"unifont.hex", 0xFF76},
                           {"unifont.hex", 0xFF85}} +
        ascii(" ok");
    struct Case {
        const char* what;
        std::string adapter;
        std::vector<std::string> options;
        int picture_height;
        int width, height, cell_height;
        int row;  // of the title, from 0
    };
    const Case cases[] = {
        // Row 25, the last: the line feed after the positioning scrolls a row.
        {"640x480", "svga", {}, 400, 640, 480, 19, 24},
        {"EGA 640x350", "ega", {}, 300, 640, 350, 18, 18},
        // Row 25 of 40: the line feed moves the title one row down.
        {"1024x768", "svga", {"-#260"}, 400, 1024, 768, 19, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("a.mag", picture(0, 640, c.picture_height, comment));
        std::vector<std::string> args = {"-k"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.mag");
        program_test::Picture screen = first_shot(args, c.adapter);
        ASSERT_EQ(screen.width, c.width);
        ASSERT_EQ(screen.height, c.height);
        EXPECT_EQ(wrong_text(screen, c.cell_height, c.row, 0, title, white, black), 0);
        EXPECT_EQ(screen.at(639, c.picture_height - 1), blue);
        EXPECT_EQ(screen.at(0, c.picture_height), black);
    }
}

// Later lines at their rows and indentation; an escape sequence in the
// comment changes the colour of what follows it (bright red, colour 12).
// The first line's spaces reach the right edge of the last row, so the
// screen moves up by a row and the title ends on row 24.
TEST_F(ProgramCommentTest, LaterLinesAndASequenceInTheComment) {
    write("a.mag", picture(576, 64, 16, "top\r\n  \x1B[31mred\r\n\r\n   \x8A\xBF\r\n"));
    program_test::Picture screen = first_shot({"-k", "a.mag"});
    EXPECT_EQ(wrong_text(screen, 19, 1, 2, ascii("red"), red, black), 0);
    EXPECT_EQ(wrong_text(screen, 19, 3, 3, {{"unifont_jp.hex", 0x6F22}}, red, black), 0);
    EXPECT_EQ(wrong_text(screen, 19, 23, 0, ascii("a.mag : " + text_head + "top"), white, black),
              0);
    EXPECT_EQ(screen.at(600, 0), blue);  // the picture, drawn after the text

    // Without ANSI the title follows a line break from the top left and
    // the lines follow it, each after a line break and its indentation; the
    // sequence in the comment is still the console's.
    program_test::Picture plain = first_shot({"-k", "-a", "a.mag"});
    EXPECT_EQ(wrong_text(plain, 19, 1, 0, ascii("a.mag : " + text_head + "top"), white, black), 0);
    EXPECT_EQ(wrong_text(plain, 19, 4, 3, ascii("red"), red, black), 0);
    EXPECT_EQ(wrong_text(plain, 19, 5, 4, {{"unifont_jp.hex", 0x6F22}}, red, black), 0);
}

// -i: nothing is written over the picture.
TEST_F(ProgramCommentTest, NoTitleWithI) {
    write("a.mag", picture(0, 640, 400, "comment"));
    program_test::Picture screen = first_shot({"-k", "-i", "a.mag"});
    int lit = 0;
    for (int y = 400; y < 480; ++y)
        for (int x = 0; x < 640; ++x) lit += screen.at(x, y) != black;
    EXPECT_EQ(lit, 0);
}

}  // namespace
