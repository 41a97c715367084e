// SPDX-License-Identifier: GPL-3.0-or-later
// The glyph tables compiled into the machine.  They are generated when the
// machine is built (pc/video/fontgen/make_font_tables.cpp) from GNU Unifont:
// the Japanese forms of the kanji from unifont_jp.hex, every other
// character from unifont.hex.  Only the video side includes this header;
// the rest of the machine asks pc/video/font.h.
#pragma once

#include <cstdint>

namespace pc::font::tables {

// 8x16 cells, 16 bytes each, bit 7 the leftmost pixel.
extern const uint8_t cp437[256][16];    // code page 437, for the text modes
extern const uint8_t console[256][16];  // the console's single bytes

// Shift-JIS pairs: double_index[lead][trail - 40h] picks a 16x16 glyph of
// double_glyphs (16 rows, bit 15 the leftmost pixel); glyph 0 is the
// replacement glyph.  Lead rows 0-30 are 81h-9Fh, rows 31-59 E0h-FCh.
constexpr int lead_rows = 60;
constexpr int trail_columns = 0xFD - 0x40;
extern const uint16_t double_index[lead_rows][trail_columns];
extern const uint16_t double_glyphs[][16];
extern const uint32_t double_glyph_count;

}  // namespace pc::font::tables
