// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/host_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char* what;
    std::string console;  // bytes as the program writes them
    std::string host;     // the text the host's terminal gets, flushed at the end
};

TEST(HostText, ConsoleBytesBecomeReadableLines) {
    const TextCase cases[] = {
        {"CR LF ends a line", "Usage: quelo\r\n  -k\r\n", "Usage: quelo\n  -k\n"},
        {"unfinished line comes at the flush", "File not found 'x'", "File not found 'x'\n"},
        {"Shift-JIS to UTF-8", "\x93\xfa\x96\x7b\x8c\xea\r\n",
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n"},
        {"a backslash's trail byte stays in its character", "\x95\x5c\r\n", "\xe8\xa1\xa8\n"},
        {"attributes and cursor moves left out, a move starts a line",
         "\x1b[0;1m\x1b[25;1H\r\na.mag : title      \x1b[2;1Hsecond", "a.mag : title\nsecond\n"},
        {"without cursor moves every line feed is a line", "\r\na\r\n\r\nb", "\na\n\nb\n"},
        {"a move to a later column indents", "one\x1b[3;5Htwo", "one\n    two\n"},
        {"moves with nothing between them give no empty lines", "\x1b[2;1H\x1b[3;1Hx", "x\n"},
        {"other escapes and control bytes dropped, TAB kept",
         "a\x1b"
         "7b\x07\tc\x1b[K\r\n",
         "ab\tc\n"},
        {"a byte that does not convert", "ok \xa0\xfd\r\n", "ok ??\n"},
        {"a lone lead byte at the end", "x\x82", "x?\n"},
    };
    for (const TextCase& c : cases) {
        host::HostText text;
        std::string out;
        text.write(reinterpret_cast<const uint8_t*>(c.console.data()), c.console.size(), out);
        text.flush(out);
        EXPECT_EQ(out, c.host) << c.what;
    }
}

TEST(HostText, LinesAndSequencesSplitAcrossWrites) {
    // The program writes byte by byte, as the console helpers do; whole lines
    // come out as they end, a character's two bytes and an escape sequence
    // split between writes still count as one.
    std::string console = "\x1b[0;1mA\x82\xa0\r\n\x1b[2;3HB\r\n";
    host::HostText text;
    std::string out;
    std::vector<std::string> after_each;
    for (char c : console) {
        text.write(reinterpret_cast<const uint8_t*>(&c), 1, out);
        after_each.push_back(out);
    }
    EXPECT_EQ(out, "A\xe3\x81\x82\n  B\n");
    EXPECT_EQ(after_each[10], "A\xe3\x81\x82\n");  // once the first LF is written
    EXPECT_EQ(after_each[9], "");                  // not before
}

}  // namespace
