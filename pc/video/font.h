// SPDX-License-Identifier: GPL-3.0-or-later
// The glyphs the machine draws with, compiled in (generated from GNU Unifont
// when the machine is built; no font file is read at run time).
#pragma once

#include <cstdint>

#include "pc/video/font_tables.h"

namespace pc::font {

// The 8x16 cell of a code page 437 character (the text modes): 16 bytes,
// bit 7 the leftmost pixel.
inline const uint8_t* cp437_glyph(uint8_t code) {
    return tables::cp437[code];
}

// The console's 8x16 cell of a single byte of code page 932: ASCII with the
// yen sign at 5Ch and the overline at 7Eh, half-width katakana at A1h-DFh,
// the PC's symbols for the control bytes, and the replacement glyph for a
// lead byte alone and for the bytes the code page leaves out.
inline const uint8_t* console_glyph(uint8_t code) {
    return tables::console[code];
}

// The 16x16 glyph of a Shift-JIS pair (16 rows, bit 15 the leftmost pixel);
// the replacement glyph for a pair that is no character or that no font
// has.  lead and trail must pass codepage::is_sjis_lead and is_sjis_trail.
inline const uint16_t* double_glyph(uint8_t lead, uint8_t trail) {
    int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    return tables::double_glyphs[tables::double_index[row][trail - 0x40]];
}

}  // namespace pc::font
