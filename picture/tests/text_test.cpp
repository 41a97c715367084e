// SPDX-License-Identifier: GPL-3.0-or-later
// The text in front of the picture: raw bytes and UTF-8, for both formats.
#include <gtest/gtest.h>

#include "picture/cp932.h"
#include "picture/picture.h"
#include "picture/tests/picture_fixture.h"

namespace {

using namespace picture_test;

TEST(Cp932, ConvertsToUtf8) {
    struct Case {
        std::string bytes, utf8;
    };
    const Case cases[] = {
        {"plain ASCII \\~", "plain ASCII \\~"},
        {"\x83\x54\x83\x93\x83\x76\x83\x8b", "サンプル"},
        {"\x8a\xbf\x8e\x9a", "漢字"},
        {"\xb1\xdd\xdf", "ｱﾝﾟ"},       // half-width katakana
        {"\x87\x40\x87\x90", "①≒"},    // NEC row 13
        {"\xed\x40\xfa\x40", "纊ⅰ"},   // NEC-selected and IBM extensions
        {"\xf0\x40", "\xee\x80\x80"},  // user-defined area: U+E000
        {"\x80\xa0\xfd\xfe\xff", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"ab\x82", "ab\xef\xbf\xbd"},     // a lead byte at the end
        {"\x82\x20x", "\xef\xbf\xbd x"},  // a lead byte before no trail byte
        {"\x85\x40", "\xef\xbf\xbd"},     // a pair outside the code page
        {"\r\n\t", "\r\n\t"},
    };
    for (const Case& c : cases) EXPECT_EQ(picture::cp932::to_utf8(c.bytes), c.utf8) << c.bytes;
}

TEST(MagText, MachineUserAndCommentRawAndUtf8) {
    struct Case {
        std::string machine, user, comment;
        std::string want_machine, want_user, user_utf8, comment_utf8;
    };
    const Case cases[] = {
        {"PC98", "\x82\xa0\x82\xa2", "\x83\x54\x83\x93\x83\x76\x83\x8b\r\n2\x8d\x73\x96\xda",
         "PC98", "\x82\xa0\x82\xa2", "あい", "サンプル\r\n2行目"},
        {"X", "  name  with spaces  ", "", "X   ", "  name  with space", "  name  with space", ""},
        {"MPS ", "", "  leading spaces stay", "MPS ", "", "", "  leading spaces stay"},
        {"ab", "user", std::string("cut\0here", 8), "ab  ", "user", "user", "cut"},
    };
    for (const Case& c : cases) {
        magenc::Picture p = test_picture(0, 0, 16, 4, false);
        p.machine = c.machine;
        p.user = c.user;
        // The encoder refuses a 00h in a text: it is put in afterwards.
        const size_t nul = c.comment.find('\0');
        p.comment = c.comment;
        if (nul != std::string::npos) p.comment[nul] = '\x01';
        std::vector<uint8_t> file = magenc::encode(p);
        if (nul != std::string::npos) file[8 + 4 + 18 + nul] = 0;
        const picture::Picture got = decode_ok(file);
        EXPECT_EQ(got.header.machine, c.want_machine);
        EXPECT_EQ(got.header.user, c.want_user);
        EXPECT_EQ(got.header.user_utf8, c.user_utf8);
        EXPECT_EQ(got.header.comment, c.comment.substr(0, c.comment.find('\0')));
        EXPECT_EQ(got.header.comment_utf8, c.comment_utf8);
        EXPECT_TRUE(same_indices(got.indices, p.pixels, p.width));
    }
}

// A 1Ah early in the text ends it there: the header follows that byte.
TEST(MagText, FirstEndOfTextEndsIt) {
    magenc::Picture p = test_picture(0, 0, 16, 4, false);
    std::vector<uint8_t> file = magenc::encode(p);
    // "MAKI02  " + machine + 1Ah + the header: drop the user name and the
    // comment, as a file with a 1Ah in its machine code has them.
    const size_t end = std::string(file.begin(), file.end()).find('\x1a');
    file.erase(file.begin() + 10, file.begin() + static_cast<long>(end));
    const picture::Picture got = decode_ok(file);
    EXPECT_EQ(got.header.machine, "QL");
    EXPECT_EQ(got.header.user, "");
    EXPECT_EQ(got.header.comment, "");
    EXPECT_TRUE(same_indices(got.indices, p.pixels, p.width));
}

TEST(MkiText, HeaderTextRawAndUtf8) {
    struct Case {
        std::string text, utf8;
    };
    for (const Case& c : {Case{"", ""}, Case{"night sky", "night sky"},
                          Case{"\x96\xe9\x8b\xf3 23 bytes long.....", "夜空 23 bytes long....."}}) {
        magenc::MkiPicture m = test_mki(false);
        m.text = c.text;
        const picture::Picture got = decode_ok(magenc::encode_mki(m));
        EXPECT_EQ(got.header.comment, c.text);
        EXPECT_EQ(got.header.comment_utf8, c.utf8);
        EXPECT_EQ(got.header.machine, "");
        EXPECT_EQ(got.header.user, "");
    }
}

// Text without its 00h or 1Ah stops before the numbers at byte 32; a 00h
// ends it as well as a 1Ah.
TEST(MkiText, EndsAtByte32Or00hOr1Ah) {
    std::vector<uint8_t> file = magenc::encode_mki(test_mki(true));
    struct Case {
        int end_at;  // position of the end byte, or -1 for none
        uint8_t end;
        size_t length;
    };
    for (const Case& c : {Case{-1, 0, 24}, Case{12, 0x00, 4}, Case{20, 0x1A, 12}}) {
        for (int i = 8; i < 32; ++i) file[i] = 'x';
        if (c.end_at >= 0) file[c.end_at] = c.end;
        const picture::Picture got = decode_ok(file);
        EXPECT_EQ(got.header.comment, std::string(c.length, 'x'));
    }
}

}  // namespace

#include <iconv.h>

namespace {

// Every single byte and every pair against the C library's own converter:
// the table as the library stores and reads it loses nothing.
TEST(Cp932, EveryByteAndPairAsIconvHasIt) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto by_iconv = [&](const std::string& in) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char out[16];
        char* in_at = const_cast<char*>(in.data());
        size_t in_left = in.size();
        char* out_at = out;
        size_t out_left = sizeof out;
        if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == size_t(-1) || in_left != 0)
            return std::string("\xef\xbf\xbd");
        return std::string(out, out_at);
    };
    int pairs = 0;
    for (int lead = 1; lead < 256; ++lead) {
        if (!picture::cp932::is_lead(uint8_t(lead))) {
            const std::string one(1, char(lead));
            ASSERT_EQ(picture::cp932::to_utf8(one), by_iconv(one)) << lead;
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string two{char(lead), char(trail)};
            ASSERT_EQ(picture::cp932::to_utf8(two), by_iconv(two)) << lead << " " << trail;
            ++pairs;
        }
    }
    iconv_close(cd);
    EXPECT_EQ(pairs, 60 * 188);
}

}  // namespace
