// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 932 (Shift-JIS as Windows and IBM extend it) to UTF-8, from a
// table made at build time; no converter is needed at run time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace picture::cp932 {

// Lead bytes 81h-9Fh and E0h-FCh; trail bytes 40h-7Eh and 80h-FCh.
constexpr int lead_count = 31 + 29;
constexpr int trail_count = 63 + 125;

constexpr bool is_lead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool is_trail(uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The code points, 0 where the bytes do not convert (00h converts to U+0000
// by rule, outside the table).  A pair's code point is in the row that
// row_of_lead gives for its lead byte; no_row: no pair of that lead
// converts; user_area_row: the user-defined area, the pairs of F0h-F9h in
// order from U+E000.
extern const uint16_t single[256];
constexpr uint8_t no_row = 255, user_area_row = 254;
constexpr uint32_t user_area_first = 0xE000;
extern const uint8_t row_of_lead[lead_count];
extern const uint16_t rows[][trail_count];

// Bytes that do not convert (a byte or pair outside the code page, a lead
// byte without its trail) become U+FFFD each.
std::string to_utf8(std::string_view bytes);

// The other way: each code point iconv's CP932 converts, with its bytes
// (a pair as lead << 8 | trail), in code point order.
struct Encoding {
    uint16_t code;
    uint16_t bytes;
};
extern const Encoding encodings[];
extern const int encoding_count;

// UTF-8 text as code page 932 bytes.  False when the text is not UTF-8 or
// holds a character the code page lacks; *bad_code is then that
// character's code point (or, for bytes that are not UTF-8, 0xFFFFFFFF)
// and *out is untouched.
bool from_utf8(std::string_view utf8, std::string* out, uint32_t* bad_code);

}  // namespace picture::cp932
