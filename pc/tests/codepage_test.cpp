// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* utf8;
    const char* cp932;
};

// Pairs as the code page's tables give them: ASCII, kanji, half-width
// katakana, an NEC extension (circled one) and an IBM extension kanji.
const Case both_ways[] = {
    {"pics/a.mag", "pics/a.mag"},
    {"\xE5\x86\x99\xE7\x9C\x9F", "\x8E\xCA\x90\x5E"},  // 写真
    {"\xEF\xBD\xB6\xEF\xBE\x9E", "\xB6\xDE"},          // ｶﾞ
    {"\xE2\x91\xA0", "\x87\x40"},                      // ①
    {"\xE7\xBA\x8A", "\xFA\x5C"},                      // 纊
    {"", ""},
};

TEST(Codepage, ConvertsBothWays) {
    for (const Case& c : both_ways) {
        std::string out = "x";
        ASSERT_TRUE(pc::codepage::utf8_to_cp932(c.utf8, out)) << c.utf8;
        EXPECT_EQ(out, c.cp932) << c.utf8;
        ASSERT_TRUE(pc::codepage::cp932_to_utf8(c.cp932, out)) << c.utf8;
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(Codepage, RefusesWhatDoesNotConvertAndLeavesTheOutputAlone) {
    const char* bad_utf8[] = {"a\xFF.mag", "\xE5\x86", "\xF0\x9F\x98\x80"};  // cut, invalid, emoji
    for (const char* text : bad_utf8) {
        std::string out = "kept";
        EXPECT_FALSE(pc::codepage::utf8_to_cp932(text, out)) << text;
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(pc::codepage::dos_from_host(text), text);
    }
    std::string out = "kept";
    EXPECT_FALSE(pc::codepage::cp932_to_utf8("\x8E", out));  // a lead byte alone
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(pc::codepage::dos_from_host("\xE5\x86\x99/b.mag"), "\x8E\xCA/b.mag");
}

TEST(Codepage, PathsConvertPartByPart) {
    // A part CP932 cannot hold (an emoji, bytes that are no UTF-8) stays as
    // it is; the other parts of the path are converted all the same.
    struct PathCase {
        const char* host;
        const char* dos;
    };
    const PathCase cases[] = {
        {"\xE5\x86\x99\xE7\x9C\x9F/\xF0\x9F\x98\x80/\xE5\x86\x99.mag",
         "\x8E\xCA\x90\x5E/\xF0\x9F\x98\x80/\x8E\xCA.mag"},
        {"/home/\xF0\x9F\x98\x80\xE5\x86\x99/\xE5\x86\x99",
         "/home/\xF0\x9F\x98\x80\xE5\x86\x99/\x8E\xCA"},
        {"\xE5\x86\x99/a\xFF//b/", "\x8E\xCA/a\xFF//b/"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(pc::codepage::dos_from_host(c.host), c.dos) << c.host;
        EXPECT_EQ(pc::codepage::host_from_dos(c.dos), c.host) << c.host;
    }
}

TEST(Codepage, HostFromDosIsTheWayBackOrTheBytesUnchanged) {
    for (const Case& c : both_ways) EXPECT_EQ(pc::codepage::host_from_dos(c.cp932), c.utf8);
    // Bytes that are no CP932 pass unchanged: a lead byte alone or before
    // "/", a byte CP932 leaves out.
    for (const char* text : {"\x8E", "a\x95/b", "\xFF.mag", "\xA0"})
        EXPECT_EQ(pc::codepage::host_from_dos(text), text);
    // A few CP932 codes stand for more than one character: the way back
    // gives one of them, so the DOS side looks further for the host's name.
    std::string out;
    ASSERT_TRUE(pc::codepage::utf8_to_cp932("\xE3\x80\x9C", out));  // WAVE DASH
    EXPECT_EQ(out, "\x81\x60");
    EXPECT_EQ(pc::codepage::host_from_dos(out), "\xEF\xBD\x9E");  // FULLWIDTH TILDE
}

TEST(Codepage, ShiftJisPairs) {
    struct Pair {
        const char* bytes;
        bool pair;
    };
    const Pair cases[] = {
        {"\x81\x40", true},  {"\x9F\x7E", true},  {"\xE0\x80", true},  {"\xFC\xFC", true},
        {"\x95\x5C", true},  {"\x81\x3F", false}, {"\x81\x7F", false}, {"\x81\xFD", false},
        {"\x81/", false},    {"\x81", false},     {"\xA0\x40", false}, {"\xFD\x40", false},
        {"\x80\x40", false}, {"a\x40", false},
    };
    for (const Pair& c : cases) EXPECT_EQ(pc::codepage::is_sjis_pair(c.bytes), c.pair) << c.bytes;
}

}  // namespace
