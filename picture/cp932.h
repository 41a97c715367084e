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
// by rule, outside the table).
extern const uint16_t single[256];
extern const uint16_t pairs[lead_count][trail_count];

// Bytes that do not convert (a byte or pair outside the code page, a lead
// byte without its trail) become U+FFFD each.
std::string to_utf8(std::string_view bytes);

}  // namespace picture::cp932
