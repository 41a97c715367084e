// Text-mode glyphs: the 8x16 cells of code page 437, taken from GNU Unifont
// (/usr/share/unifont/unifont.hex, Debian package unifont).
#pragma once

#include <cstdint>
#include <string>

namespace pc::font {

// A Unifont glyph: 16 rows of 8 or 16 pixels, bit 15 of a row the leftmost
// pixel (an 8-pixel glyph uses bits 15-8).
struct Glyph {
    int width = 0;  // 8 or 16; 0 for a code point the font lacks
    uint16_t rows[16] = {};
};

// The Unicode code point that code page 437 shows for a byte (the graphic
// symbols for 00h-1Fh and 7Fh, as the PC's character generator has them).
uint32_t cp437_to_unicode(uint8_t code);

// The 8x16 cell of a code page 437 character: 16 bytes, bit 7 the leftmost
// pixel.  Null when no font file could be read.
const uint8_t* cp437_glyph(uint8_t code);

// Any glyph of the font; width 0 when it is not there.
Glyph unicode_glyph(uint32_t code_point);

// The font file (for tests); the next glyph lookup reads it afresh.
void set_font_path(const std::string& path);

}  // namespace pc::font
