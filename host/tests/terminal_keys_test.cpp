// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal.h"

namespace {

using host::TerminalKey;

std::vector<TerminalKey> keys_of(const std::string& bytes, bool then_timeout) {
    host::TerminalKeys parser;
    std::vector<TerminalKey> keys;
    parser.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
    if (then_timeout) parser.timeout(keys);
    return keys;
}

struct KeyCase {
    const char* what;
    std::string bytes;
    std::vector<TerminalKey> keys;
};

TEST(TerminalKeys, BytesBecomeBiosKeys) {
    const TerminalKey esc{0x01, 0x1B, false};
    const KeyCase cases[] = {
        {"letters and digits with US scan codes",
         "aZ5 ",
         {{0x1E, 'a'}, {0x2C, 'Z'}, {0x06, '5'}, {0x39, ' '}}},
        {"TAB, Enter, both backspaces",
         "\t\r\x7f\x08",
         {{0x0F, 0x09}, {0x1C, 0x0D}, {0x0E, 0x08}, {0x0E, 0x08}}},
        {"arrows, normal and application mode",
         "\x1b[A\x1b[B\x1bOC\x1bOD",
         {{0x48, 0}, {0x50, 0}, {0x4D, 0}, {0x4B, 0}}},
        {"editing keys",
         "\x1b[H\x1b[4~\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
         {{0x47, 0}, {0x4F, 0}, {0x49, 0}, {0x51, 0}, {0x52, 0}, {0x53, 0}}},
        {"function keys",
         "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~",
         {{0x3B, 0}, {0x3E, 0}, {0x3F, 0}, {0x44, 0}, {0x86, 0}}},
        {"a modified arrow is the arrow", "\x1b[1;5A", {{0x48, 0}}},
        {"Shift-TAB", "\x1b[Z", {{0x0F, 0}}},
        {"Ctrl-A is a character with the letter's scan code", "\x01", {{0x1E, 0x01}}},
        {"q and Q end the show, Ctrl-C interrupts: the host's, not the program's",
         "qQ\x03",
         {{0, 0, false, true}, {0, 0, false, true}, {0, 0, false, false, true}}},
        {"Ctrl-\\ is Ctrl-Break", "\x1c", {{0, 0, true}}},
        {"Alt and a letter", "\x1bx", {{0x2D, 0}}},
        {"ESC ESC: the first is a key", "\x1b\x1b[A", {esc, {0x48, 0}}},
        {"UTF-8 becomes code page 932 bytes", "\xe3\x81\x82", {{0, 0x82}, {0, 0xA0}}},
        {"an unknown sequence is dropped", "\x1b[99~w", {{0x11, 'w'}}},
        {"a late answer of the terminal is no key", "\x1b[?62;4c\x1b[>1;10;0cz", {{0x2C, 'z'}}},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(keys_of(c.bytes, false), c.keys) << c.what;
}

TEST(TerminalKeys, LoneEscapeWaitsForTheTimeout) {
    EXPECT_TRUE(keys_of("\x1b", false).empty());
    EXPECT_EQ(keys_of("\x1b", true), (std::vector<TerminalKey>{{0x01, 0x1B, false}}));
    // A sequence that never finished is dropped at the timeout, not taken for ESC.
    EXPECT_TRUE(keys_of("\x1b[1", true).empty());

    // A sequence split between reads is one key.
    host::TerminalKeys parser;
    std::vector<TerminalKey> keys;
    parser.feed(reinterpret_cast<const uint8_t*>("\x1b["), 2, keys);
    EXPECT_TRUE(parser.pending());
    EXPECT_TRUE(keys.empty());
    parser.feed(reinterpret_cast<const uint8_t*>("D"), 1, keys);
    EXPECT_EQ(keys, (std::vector<TerminalKey>{{0x4B, 0, false}}));
    EXPECT_FALSE(parser.pending());
}

TEST(TerminalSixels, DeviceAttributesAnswer) {
    struct Answer {
        const char* text;
        bool sixels;
    };
    const Answer answers[] = {
        {"\x1b[?62;4;22c", true},    // a VT220-like terminal with sixels
        {"\x1b[?4c", true},          // the attribute alone
        {"\x1b[?1;2c", false},       // a VT100 with advanced video: no sixels
        {"\x1b[?62;14;22c", false},  // 14 is not 4
        {"\x1b[?64;1;2;6;9;15;18;21;22c", false},
        {"x\x1b[?65;1;4c", true},  // a typed key before the answer
        {"\x1b[?62;4", false},     // cut off
        {"", false},               // no answer
    };
    for (const Answer& a : answers) {
        host::TerminalAnswers read;
        std::string rest;
        host::read_answers(a.text, read, rest);
        EXPECT_EQ(read.sixels, a.sixels) << a.text + 1;
    }
}

}  // namespace
