/*
 * Finds glyph bitmaps by table lookup, double-byte pairs through an index.
 */
#include "pc/video/font.h"

#include "pc/video/font_tables.h"

namespace pc::font {

const uint8_t* cp437_glyph(uint8_t code) {
    return tables::cp437[code];
}

const uint8_t* console_glyph(uint8_t code) {
    return tables::console[code];
}

const uint16_t* double_glyph(uint8_t lead, uint8_t trail) {
    // Rows skip the gap A0h-DFh: lead 9Fh gives row 30, E0h row 31.
    int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    return tables::double_glyphs[tables::double_index[row][trail - 0x40]];
}

}  // namespace pc::font
