// SPDX-License-Identifier: GPL-3.0-or-later
// The title line and the file's text: the bytes written for MKI and MAG
// texts, with and without ANSI sequences, on the screen widths and modes
// the layout depends on.
#include "viewer/comment.h"

#include <cstring>
#include <string>

#include "common/settings.h"
#include "common/shared.h"
#include "display/screen.h"
#include "viewer/options.h"
#include "viewer/tests/viewer_fixture.h"

namespace {

using viewer_test::ViewerTest;

const std::string ansi_title_vga = "\033[0;1m\033[25;1H\r\n";
const std::string ansi_title_ega = "\033[0;1m\033[19;1H\r\n";

class CommentTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        enter("");
    }

    // A fresh start-up and the video mode of a picture, as the option word
    // (none, "e", "#260") chooses it and the loader enters it.
    void enter(const char* option) {
        start();
        parse_options(option);
        enter_video_mode();
    }

    // The file image: the bytes given, in a block of exactly their length
    // (or of block_bytes, the rest filled with 'X', when that is larger).
    void hold(const std::string& bytes, size_t block_bytes = 0) {
        pc::far_free(file_image);
        size_t size = block_bytes > bytes.size() ? block_bytes : bytes.size();
        file_image = static_cast<uint8_t*>(pc::far_alloc(size));
        ASSERT_NE(file_image, nullptr);
        std::memset(file_image, 'X', size);
        std::memcpy(file_image, bytes.data(), bytes.size());
        file_length = static_cast<uint32_t>(bytes.size());
    }

    std::string print(const char* path, uint8_t kind) {
        clear_output();
        print_comment(path, kind);
        return output();
    }
};

TEST(TwoDigitText, NumbersModulo100) {
    struct Case {
        uint16_t number;
        const char* text;
    };
    const Case cases[] = {{0, "0"},    {7, "7"},    {10, "10"},   {25, "25"},
                          {99, "99"},  {100, "0"},  {101, "1"},   {105, "5"},
                          {199, "99"}, {1000, "0"}, {65535, "35"}};
    for (const Case& c : cases) {
        char text[3] = {'?', '?', '?'};
        two_digit_text(c.number, text);
        EXPECT_STREQ(text, c.text) << c.number;
    }
}

TEST_F(CommentTest, NothingWhenTheCommentIsOff) {
    settings.show_comment = 0;
    hold("MAKI02  QLO quelo\r\nline\r\n\x1A");
    EXPECT_EQ(print("a.mag", 3), "");
    hold("MAKI01A text\x1A");
    EXPECT_EQ(print("a.mki", 1), "");
    EXPECT_EQ(print("a.mki", 2), "");
}

// The MKI text fills the title's line up to 80 characters on every screen
// width; CR and LF are written like any other byte (LF as CR LF).
TEST_F(CommentTest, MkiTextPaddedTo80) {
    const std::string text40 = "MAKI01A " + std::string(32, 'm');  // 40 bytes
    struct Case {
        const char* what;
        std::string text;
        const char* mode_option;
        uint8_t use_ansi;
        std::string expected;
    };
    const std::string path = "PICTURE1.MKI";  // 12 characters
    const Case cases[] = {
        {"40 bytes after 12 characters", text40 + "\x1A", "", 1,
         ansi_title_vga + path + " : " + text40 + std::string(25, ' ')},
        {"without ANSI", text40 + "\x1A", "", 0,
         "\r\n" + path + " : " + text40 + std::string(25, ' ')},
        {"on the EGA mode", text40 + "\x1A", "e", 1,
         ansi_title_ega + path + " : " + text40 + std::string(25, ' ')},
        {"80 on 1024 as well", text40 + "\x1A", "#260", 1,
         ansi_title_vga + path + " : " + text40 + std::string(25, ' ')},
        {"ended by 00h", "MAKI01B ab\0cd\x1A", "", 1,
         ansi_title_vga + path + " : MAKI01B ab" + std::string(55, ' ')},
        {"CR and LF counted as characters", "MAKI01A ab\r\ncd\x1A", "", 1,
         ansi_title_vga + path + " : MAKI01A ab\r\r\ncd" + std::string(51, ' ')},
        {"already 80 long", "MAKI01A " + std::string(57, 'z') + "\x1A", "", 1,
         ansi_title_vga + path + " : MAKI01A " + std::string(57, 'z')},
        {"longer than 80", "MAKI01A " + std::string(70, 'z') + "\x1A", "", 1,
         ansi_title_vga + path + " : MAKI01A " + std::string(70, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.mode_option);
        settings.use_ansi = c.use_ansi;
        hold(c.text);
        EXPECT_EQ(print(path.c_str(), 1), c.expected);
    }
}

// The MAG layout: the first line after the title, spaces to the right edge
// at its CR, later lines positioned at their indentation.
TEST_F(CommentTest, MagLayout) {
    const std::string head = "MAKI02  QLO quelo             ";    // 8 + 4 + 18 bytes
    const std::string path = "a.mag";                             // col 9 after the title
    const int first = 1 + 5 + 3 + static_cast<int>(head.size());  // col after the head
    struct Case {
        const char* what;
        std::string text;  // after the head, without the ending 1Ah
        uint8_t use_ansi;
        const char* mode_option;  // the screen's width: 640, or 1024 with "#260"
        std::string expected;     // after the title and the head
    };
    const Case cases[] = {
        {"one line", "comment", 1, "", "comment"},
        {"CR ends the first line", "hi\r\n", 1, "",
         "hi" + std::string(80 - (first + 2) + 1, ' ') + "\033[2;1H"},
        {"without ANSI", "hi\r\nthere\r\n", 0, "",
         "hi" + std::string(80 - (first + 2) + 1, ' ') + "\r\n\r\n" + std::string(1, ' ') +
             "there"},
        {"first line exactly to the right edge", std::string(80 - first + 1, '=') + "\r\n", 1, "",
         std::string(80 - first + 1, '=') + std::string(80, ' ') + "\033[2;1H"},
        {"the edge of a 1024-wide screen", std::string(128 - first + 1, '=') + "\r\n", 1, "#260",
         std::string(128 - first + 1, '=') + std::string(128, ' ') + "\033[2;1H"},
        {"lead byte at the last column", std::string(80 - first, '-') + "\x8A\xBF!", 1, "",
         std::string(80 - first, '-') + " \x8A\xBF!"},
        {"lead byte one column earlier", std::string(79 - first, '-') + "\x8A\xBF!", 1, "",
         std::string(79 - first, '-') + "\x8A\xBF!"},
        {"a trail byte in the lead range is not a lead", std::string(79 - first, '-') + "\x8A\xE0!",
         1, "", std::string(79 - first, '-') + "\x8A\xE0!"},
        {"half-width katakana are single bytes", std::string(80 - first, '-') + "\xB1\xB2", 1, "",
         std::string(80 - first, '-') + "\xB1\xB2"},
        {"indented later lines", "t\r\n   one\r\n  two\r\n", 1, "",
         "t" + std::string(80 - first, ' ') + "\033[2;1H\033[2;4Hone\033[3;3Htwo"},
        {"indented later lines without ANSI", "t\r\n   one\r\n  two\r\n", 0, "",
         "t" + std::string(80 - first, ' ') + "\r\n\r\n    one\r\n   two"},
        {"empty lines keep their rows", "t\r\na\r\n\r\n\r\nb", 1, "",
         "t" + std::string(80 - first, ' ') + "\033[2;1H\033[2;1Ha\033[5;1Hb"},
        {"runs of empty lines give one break without ANSI", "t\r\na\r\n\r\n\r\nb", 0, "",
         "t" + std::string(80 - first, ' ') + "\r\n\r\n a\r\n b"},
        {"LF alone in later lines is ignored", "t\r\na\nb\r\n", 1, "",
         "t" + std::string(80 - first, ' ') + "\033[2;1H\033[2;1Hab"},
        {"a later line is not wrapped", "t\r\n" + std::string(90, 'w'), 1, "",
         "t" + std::string(80 - first, ' ') + "\033[2;1H\033[2;1H" + std::string(90, 'w')},
        {"a LF in the first line goes out as CR LF", "a\nb", 1, "", "a\r\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.mode_option);
        settings.use_ansi = c.use_ansi;
        hold(head + c.text + "\x1A" + "header");
        std::string title = c.use_ansi ? ansi_title_vga : "\r\n";
        EXPECT_EQ(print(path.c_str(), 3), title + path + " : " + head + c.expected);
    }
}

// From row 100 on, and for columns of 100 and more, the positions are
// written modulo 100.
TEST_F(CommentTest, PositionsOf100AndMoreWrap) {
    std::string text = "MAKI02  QLO quelo             t\r\n";
    for (int line = 2; line <= 106; ++line) text += "L\r\n";
    text += std::string(104, ' ') + "c\x1A";  // row 107, column 105
    hold(text);
    std::string out = print("a.mag", 3);
    for (int row : {2, 9, 10, 99}) {
        std::string seq = "\033[" + std::to_string(row) + ";1HL";
        EXPECT_NE(out.find(seq), std::string::npos) << row;
    }
    // Rows 100-106 are written as 0-6: each of those sequences follows the one of row 99.
    size_t at = out.find("\033[99;1HL");
    ASSERT_NE(at, std::string::npos);
    std::string tail = out.substr(at + 8);
    EXPECT_EQ(tail,
              "\033[0;1HL\033[1;1HL\033[2;1HL\033[3;1HL\033[4;1HL\033[5;1HL\033[6;1HL"
              "\033[7;5Hc");
}

// A text with neither 00h nor 1Ah ends with the file image, laid out as
// though it ended there; nothing beyond the image is read.
TEST_F(CommentTest, TextEndsWithTheImage) {
    const std::string path = "PICTURE1.MKI";
    const std::string text = "MAKI01A no end";  // 14 bytes
    hold(text, 64);                             // the block goes on with 'X'
    EXPECT_EQ(print(path.c_str(), 1),
              ansi_title_vga + path + " : " + text + std::string(80 - 15 - 14, ' '));
    const std::string mag = "MAKI02  QLO quelo             t\r\n ab";
    hold(mag, 64);
    EXPECT_EQ(print("a.mag", 3), ansi_title_vga + "a.mag : MAKI02  QLO quelo             t" +
                                     std::string(80 - 39, ' ') + "\033[2;1H\033[2;2Hab");
}

// A long path moves the column counter past the edge: the first character
// of the text wraps the counter back to 1.
TEST_F(CommentTest, PathLongerThanTheLine) {
    std::string path(90, 'p');
    hold("MAKI02  \r\n\x1A");
    EXPECT_EQ(print(path.c_str(), 3),
              ansi_title_vga + path + " : MAKI02  " + std::string(73, ' ') + "\033[2;1H");
}

}  // namespace
