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

}  // namespace
