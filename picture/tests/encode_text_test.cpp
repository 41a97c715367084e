// SPDX-License-Identifier: GPL-3.0-or-later
// Texts into code page 932: the library's table against the C library's
// iconv, both ways, and the message for a character the code page lacks.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "picture/cp932.h"
#include "picture/encode.h"
#include "picture/tests/picture_fixture.h"
#include "picture/texts.h"

namespace {

// iconv's conversion of text, or false when it refuses.
bool by_iconv(const char* to, const char* from, const std::string& text, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size(), out_left = result.size();
    char* at = result.data();
    const bool ok = iconv(cd, &in, &in_left, &at, &out_left) != size_t(-1) && in_left == 0;
    iconv_close(cd);
    result.resize(result.size() - out_left);
    *out = result;
    return ok;
}

std::string utf8_of(uint32_t code) {
    std::string s;
    if (code < 0x80) {
        s = char(code);
    } else if (code < 0x800) {
        s = {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
    } else {
        s = {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)),
             char(0x80 | (code & 0x3F))};
    }
    return s;
}

// Every character of the Basic Multilingual Plane converts as iconv
// converts it, or is refused where iconv refuses it; and what converts
// comes back to the same character (for the one-way mappings that iconv
// knows, to the character of the code page).
TEST(TextToCp932, AsIconvForEveryCharacter) {
    int converted = 0;
    for (uint32_t code = 1; code <= 0xFFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        const std::string utf8 = utf8_of(code);
        std::string want, got;
        const bool iconv_ok = by_iconv("CP932", "UTF-8", utf8, &want) && !want.empty();
        uint32_t bad = 0;
        const bool ok = picture::cp932::from_utf8(utf8, &got, &bad);
        ASSERT_EQ(ok, iconv_ok) << std::hex << code;
        if (!ok) {
            ASSERT_EQ(bad, code);
            continue;
        }
        ASSERT_EQ(got, want) << std::hex << code;
        std::string back;
        ASSERT_TRUE(by_iconv("UTF-8", "CP932", got, &back));
        ASSERT_EQ(picture::cp932::to_utf8(got), back) << std::hex << code;
        ++converted;
    }
    EXPECT_GT(converted, 9000);  // JIS X 0208, the NEC and IBM rows, the user area, ASCII
}

TEST(TextToCp932, JapaneseTextBothWays) {
    const std::string utf8 = "QUELO サンプル 夕焼けの山と湖 ①Ⅱ㈱ ｶﾅ\r\n2行目";
    std::string cp932, message;
    ASSERT_TRUE(picture::text_from_utf8(utf8, "the comment", &cp932, &message)) << message;
    EXPECT_EQ(picture::cp932::to_utf8(cp932), utf8);
    EXPECT_EQ(cp932.substr(0, 14), "QUELO \x83\x54\x83\x93\x83\x76\x83\x8b");
}

TEST(TextToCp932, ACharacterTheCodePageLacksIsNamed) {
    struct Case {
        std::string utf8, message;
    };
    const Case cases[] = {
        {"ok 한글", "the comment holds \"한\" (U+D55C), which code page 932 lacks"},
        {"smile 😀", "the comment holds \"😀\" (U+1F600), which code page 932 lacks"},
        {"é", "the comment holds \"é\" (U+00E9), which code page 932 lacks"},
        {"bad \xff byte", "the comment is not UTF-8"},
        {"\xc0\xaf", "the comment is not UTF-8"},      // an overlong '/'
        {"\xed\xa0\x80", "the comment is not UTF-8"},  // a surrogate
        {"cut \xe3\x81", "the comment is not UTF-8"},
    };
    for (const Case& c : cases) {
        std::string out = "untouched", message;
        EXPECT_FALSE(picture::text_from_utf8(c.utf8, "the comment", &out, &message));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(out, "untouched");
    }
}

// A comment given in UTF-8 reaches the file in code page 932 and comes back.
TEST(TextToCp932, ThroughTheEncoder) {
    picture::Picture p;
    p.header.width = 8;
    p.header.height = 2;
    p.indices.assign(16, 3);
    std::string message;
    ASSERT_TRUE(picture::text_from_utf8("まきちゃん", "the user name", &p.header.user, &message));
    ASSERT_TRUE(
        picture::text_from_utf8("夕焼け\r\n  二行目", "the comment", &p.header.comment, &message));
    std::vector<uint8_t> file;
    ASSERT_TRUE(picture::encode(p, &file));
    const picture::Picture back = picture_test::decode_ok(file);
    EXPECT_EQ(back.header.user_utf8, "まきちゃん");
    EXPECT_EQ(back.header.comment_utf8, "夕焼け\r\n  二行目");
}

}  // namespace

namespace {

// The header texts' shaping: CR LF line ends, and a cut that never splits a
// double-byte character (Shift-JIS "表" is 95h 5Ch, "示" 8Eh A6h).
TEST(HeaderTexts, LinesEndInCrLfAndCutsKeepDoubleByteCharactersWhole) {
    EXPECT_EQ(picture::with_cr_lf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(picture::with_cr_lf("\n"), "\r\n");
    const std::string shown = "A\x95\x5C\x8E\xA6";  // "A表示"
    const struct {
        size_t limit;
        size_t kept;
    } cuts[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {9, 5}};
    for (const auto& c : cuts)
        EXPECT_EQ(picture::cut_cp932(shown, c.limit), shown.substr(0, c.kept)) << c.limit;
    // A lead byte at the very end, with no trail byte, is a byte of its own.
    EXPECT_EQ(picture::cut_cp932("AB\x95", 3), "AB\x95");
    // An MKI's text from a MAG header: four bytes of machine code, then
    // the user name, in the 23 bytes there are.
    EXPECT_EQ(picture::mki_text_of("PC98xyz", "user"), "PC98user");
    EXPECT_EQ(picture::mki_text_of("MPS ", std::string(30, 'u')), "MPS " + std::string(19, 'u'));
}

}  // namespace
