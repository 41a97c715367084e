// SPDX-License-Identifier: GPL-3.0-or-later
// The console device: what DOS handles 1 and 2 show on the screen, as the
// ANSI console driver of a Japanese DOS on a VGA shows it.
//
// Cells: the text modes keep their character cells and write the text
// buffer (character in plane 0, attribute in plane 1; shown with the code
// page 437 font, one byte a cell).  The 16-colour graphics modes have cells
// 8 pixels wide and 19 lines high (18 on the 350-line modes, so that the
// EGA screen has 19 rows), width / 8 columns and height / cell rows; each
// glyph is 16 lines, one line below the top of its cell.  Single bytes and
// half-width katakana are 8x16 glyphs; a Shift-JIS pair is one 16x16 glyph
// over two cells, moved to the next line first when it would be split at
// the right edge.  Other modes draw nothing; the console still follows its
// cursor.
//
// Glyphs are written straight into the planes, as the character generator
// of the console driver puts them: no register of the card (map mask, bit
// mask, set/reset, write mode, read map, latches, window positions) is used
// or changed.  A glyph cell is drawn whole, in the foreground colour on the
// background colour.  The cells lie in video memory from address 0, the
// first page, whatever the display start: text drawn before a hard scroll
// moves with the picture.
//
// Controls: CR, LF (down a row), BS (left, not past column 1), TAB (spaces
// to the next multiple of 8), BEL (nothing); other control bytes show the
// PC's symbols.  Writing past the last column goes on at the start of the
// next row at once, and a row below the last scrolls the screen up by one
// row of cells, the new row in the background colour.
//
// Sequences: ESC [ params final.  H and f (row;column, from 1), A B C D
// (up, down, right, left by n), J (0 to the end, 1 to the cursor, 2 the
// whole screen and home), K (0 to the end of the row, 1 to the cursor, 2
// the row), s and u (save and restore the cursor), m (0 normal, 1 bright,
// 4 underline, 5 blink, 7 reverse, 8 hidden, 30-37 foreground, 40-47
// background, 39 and 49 the default colours).  A sequence with another
// final byte, with private or intermediate bytes, or cut by a control or an
// 8-bit byte is dropped (the cutting byte is then taken as it comes); ESC
// followed by anything but "[" is dropped with that byte.
//
// After a mode set the cursor is at the top left, the colours are white on
// black, bright in the graphics modes and normal in the text modes.

#include <algorithm>
#include <cstring>

#include "pc/codepage.h"
#include "pc/internal.h"
#include "pc/video/font.h"

namespace pc::detail {

namespace {

constexpr int max_params = 16;
constexpr int max_param_value = 9999;
constexpr int glyph_top = 1;  // lines of a graphics cell above its glyph

// The colour codes that ANSI colours 0-7 (black, red, green, yellow, blue,
// magenta, cyan, white) are on the PC.
constexpr uint8_t pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class Parse : uint8_t { text, escape, sequence };

struct Console {
    int row = 0, col = 0;  // from 0
    int saved_row = 0, saved_col = 0;
    uint8_t fg = 7, bg = 0;
    bool bright = false, underline = false, blink = false, reverse = false, hidden = false;
    Parse parse = Parse::text;
    int params[max_params] = {};
    int param_count = 0;     // parameters begun
    bool odd_bytes = false;  // private or intermediate bytes seen
    int lead = -1;           // a Shift-JIS lead byte waiting for its trail
};

Console con;

// The screen as the console sees it for one write.
struct Geometry {
    VideoSurface surface;
    int cols = 80, rows = 25;
    int cell_height = 16;
    uint32_t bytes_per_row = 0;  // planar: bytes of one pixel row
    bool text() const { return surface.kind == VideoSurface::Kind::text; }
    bool planar() const { return surface.kind == VideoSurface::Kind::planar; }
};

Geometry geo;
bool drawn = false;

void measure() {
    geo = Geometry{};
    geo.surface = video_surface();
    const VideoSurface& s = geo.surface;
    if (geo.text()) {
        geo.cols = std::max<int>(s.width, 1);
        geo.rows = std::max<int>(s.height, 1);
        if (uint32_t(geo.cols) * geo.rows > s.plane_bytes)
            geo.rows = std::max<int>(int(s.plane_bytes / geo.cols), 1);
    } else if (geo.planar()) {
        geo.cell_height = s.height == 350 ? 18 : 19;
        geo.bytes_per_row = s.width / 8;
        geo.cols = std::max<int>(s.width / 8, 1);
        geo.rows = s.height / geo.cell_height;
        uint32_t cell_row_bytes = geo.bytes_per_row * geo.cell_height;
        if (cell_row_bytes == 0 || geo.rows * cell_row_bytes > s.plane_bytes)
            geo.rows = cell_row_bytes ? int(s.plane_bytes / cell_row_bytes) : 0;
        geo.rows = std::max(geo.rows, 1);
        if (geo.rows * cell_row_bytes > s.plane_bytes) geo.surface.kind = VideoSurface::Kind::none;
    }
    con.row = std::clamp(con.row, 0, geo.rows - 1);
    con.col = std::clamp(con.col, 0, geo.cols - 1);
}

struct Colours {
    uint8_t fg, bg;
};

Colours colours() {
    uint8_t fg = static_cast<uint8_t>(con.fg | (con.bright ? 8 : 0));
    uint8_t bg = con.bg;
    if (con.reverse) std::swap(fg, bg);
    if (con.hidden) fg = bg;
    return {fg, bg};
}

uint8_t text_attribute() {
    Colours c = colours();
    return static_cast<uint8_t>((c.bg << 4) | c.fg | (con.blink ? 0x80 : 0));
}

// The plane words of the 256 pixel patterns of a cell line in the colours
// last drawn with, made again when the colours change.
struct Patterns {
    int fg = -1, bg = -1;
    uint32_t words[256];
};

Patterns patterns;

const uint32_t* patterns_for(Colours c) {
    if (patterns.fg != c.fg || patterns.bg != c.bg) {
        uint32_t fg = expand_bits(c.fg), bg = expand_bits(c.bg);
        for (int bits = 0; bits < 256; ++bits)
            patterns.words[bits] =
                (replicate(uint8_t(bits)) & fg) | (replicate(uint8_t(~bits)) & bg);
        patterns.fg = c.fg;
        patterns.bg = c.bg;
    }
    return patterns.words;
}

// Draws 8-pixel glyph columns into cell (row, col): line y of the glyph is
// rows_of(y), a byte, bit 7 the leftmost pixel.
template <typename Rows>
void draw_cell(int row, int col, Rows rows_of) {
    const uint32_t* words = patterns_for(colours());
    const uint32_t pitch = geo.bytes_per_row;
    const int height = geo.cell_height;
    uint32_t* at = geo.surface.planes + uint32_t(row) * height * pitch + col;
    for (int line = 0; line < glyph_top; ++line, at += pitch) *at = words[0];
    for (int y = 0; y < 16; ++y, at += pitch) *at = words[rows_of(y)];
    uint32_t below = words[con.underline ? 0xFF : 0];
    for (int line = glyph_top + 16; line < height; ++line, at += pitch) {
        *at = below;
        below = words[0];
    }
    drawn = true;
}

void draw_text_cell(int row, int col, uint8_t byte) {
    uint32_t address = uint32_t(row) * geo.cols + col;
    uint32_t& word = geo.surface.planes[address];
    word = (word & 0xFFFF0000u) | byte | (uint32_t{text_attribute()} << 8);
    drawn = true;
}

// Cells col_from..col_to - 1 of a row made blank in the background colour.
void blank(int row, int col_from, int col_to) {
    if (geo.text()) {
        for (int col = col_from; col < col_to; ++col) draw_text_cell(row, col, ' ');
    } else if (geo.planar()) {
        for (int col = col_from; col < col_to; ++col)
            draw_cell(row, col, [](int) { return uint8_t(0); });
    }
}

void scroll_up() {
    if (geo.text()) {
        uint32_t* cells = geo.surface.planes;
        uint32_t row_cells = geo.cols;
        for (uint32_t i = 0; i < uint32_t(geo.rows - 1) * row_cells; ++i)
            cells[i] = (cells[i] & 0xFFFF0000u) | (cells[i + row_cells] & 0xFFFF);
    } else if (geo.planar()) {
        uint32_t cell_row = geo.bytes_per_row * geo.cell_height;
        std::memmove(geo.surface.planes, geo.surface.planes + cell_row,
                     std::size_t(geo.rows - 1) * cell_row * sizeof(uint32_t));
    }
    bool was_underline = con.underline;
    con.underline = false;
    blank(geo.rows - 1, 0, geo.cols);
    con.underline = was_underline;
}

void line_feed() {
    if (con.row + 1 < geo.rows)
        ++con.row;
    else
        scroll_up();
}

void advance(int cells) {
    con.col += cells;
    if (con.col >= geo.cols) {
        con.col = 0;
        line_feed();
    }
}

void put_single(uint8_t byte) {
    if (geo.text()) {
        draw_text_cell(con.row, con.col, byte);
    } else if (geo.planar()) {
        const uint8_t* glyph = font::console_glyph(byte);
        draw_cell(con.row, con.col, [glyph](int y) { return glyph[y]; });
    }
    advance(1);
}

void put_double(uint8_t lead, uint8_t trail) {
    if (geo.cols < 2) return;
    if (con.col == geo.cols - 1) {
        con.col = 0;
        line_feed();
    }
    if (geo.planar()) {
        const uint16_t* glyph = font::double_glyph(lead, trail);
        draw_cell(con.row, con.col, [glyph](int y) { return uint8_t(glyph[y] >> 8); });
        draw_cell(con.row, con.col + 1, [glyph](int y) { return uint8_t(glyph[y]); });
    }
    advance(2);
}

void clear_screen(int mode) {
    if (mode == 0) {
        blank(con.row, con.col, geo.cols);
        for (int r = con.row + 1; r < geo.rows; ++r) blank(r, 0, geo.cols);
    } else if (mode == 1) {
        for (int r = 0; r < con.row; ++r) blank(r, 0, geo.cols);
        blank(con.row, 0, con.col + 1);
    } else if (mode == 2) {
        for (int r = 0; r < geo.rows; ++r) blank(r, 0, geo.cols);
        con.row = con.col = 0;
    }
}

void clear_line(int mode) {
    if (mode == 0)
        blank(con.row, con.col, geo.cols);
    else if (mode == 1)
        blank(con.row, 0, con.col + 1);
    else if (mode == 2)
        blank(con.row, 0, geo.cols);
}

void set_attributes() {
    int count = std::max(con.param_count, 1);
    for (int i = 0; i < count; ++i) {
        int p = con.params[i];
        if (p == 0) {
            con.fg = 7;
            con.bg = 0;
            con.bright = con.underline = con.blink = con.reverse = con.hidden = false;
        } else if (p == 1) {
            con.bright = true;
        } else if (p == 4) {
            con.underline = true;
        } else if (p == 5) {
            con.blink = true;
        } else if (p == 7) {
            con.reverse = true;
        } else if (p == 8) {
            con.hidden = true;
        } else if (p >= 30 && p <= 37) {
            con.fg = pc_colour[p - 30];
        } else if (p == 39) {
            con.fg = 7;
        } else if (p >= 40 && p <= 47) {
            con.bg = pc_colour[p - 40];
        } else if (p == 49) {
            con.bg = 0;
        }
    }
}

// Parameter i, with 0 and a missing one taken as `otherwise`.
int param(int i, int otherwise) {
    int p = i < con.param_count ? con.params[i] : 0;
    return p == 0 ? otherwise : p;
}

void perform(uint8_t final_byte) {
    switch (final_byte) {
        case 'H':
        case 'f':
            con.row = std::clamp(param(0, 1), 1, geo.rows) - 1;
            con.col = std::clamp(param(1, 1), 1, geo.cols) - 1;
            return;
        case 'A':
            con.row = std::max(con.row - param(0, 1), 0);
            return;
        case 'B':
            con.row = std::min(con.row + param(0, 1), geo.rows - 1);
            return;
        case 'C':
            con.col = std::min(con.col + param(0, 1), geo.cols - 1);
            return;
        case 'D':
            con.col = std::max(con.col - param(0, 1), 0);
            return;
        case 'J':
            clear_screen(con.param_count > 0 ? con.params[0] : 0);
            return;
        case 'K':
            clear_line(con.param_count > 0 ? con.params[0] : 0);
            return;
        case 's':
            con.saved_row = con.row;
            con.saved_col = con.col;
            return;
        case 'u':
            con.row = std::min(con.saved_row, geo.rows - 1);
            con.col = std::min(con.saved_col, geo.cols - 1);
            return;
        case 'm':
            set_attributes();
            return;
    }
}

void begin_sequence() {
    con.parse = Parse::sequence;
    std::memset(con.params, 0, sizeof con.params);
    con.param_count = 0;
    con.odd_bytes = false;
}

// A byte inside ESC [ ...; false when it cuts the sequence and is to be
// taken as it comes.
bool sequence_byte(uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
        if (con.param_count == 0) con.param_count = 1;
        if (con.param_count <= max_params) {
            int& p = con.params[con.param_count - 1];
            p = std::min(p * 10 + (byte - '0'), max_param_value);
        }
        return true;
    }
    if (byte == ';') {
        if (con.param_count == 0) con.param_count = 1;
        ++con.param_count;
        return true;
    }
    if ((byte >= 0x3A && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F)) {
        con.odd_bytes = true;
        return true;
    }
    con.parse = Parse::text;
    if (byte >= 0x40 && byte <= 0x7E) {
        con.param_count = std::min(con.param_count, max_params);
        if (!con.odd_bytes) perform(byte);
        return true;
    }
    return false;
}

void text_byte(uint8_t byte) {
    switch (byte) {
        case 0x1B:
            con.parse = Parse::escape;
            return;
        case '\r':
            con.col = 0;
            return;
        case '\n':
            line_feed();
            return;
        case '\b':
            if (con.col > 0) --con.col;
            return;
        case '\t':
            do put_single(' ');
            while (con.col % 8 != 0);
            return;
        case 0x07:
            return;
    }
    if (geo.planar() && codepage::is_sjis_lead(byte)) {
        con.lead = byte;
        return;
    }
    put_single(byte);
}

void console_byte(uint8_t byte) {
    if (con.lead >= 0) {
        uint8_t lead = static_cast<uint8_t>(con.lead);
        con.lead = -1;
        if (codepage::is_sjis_trail(byte)) {
            put_double(lead, byte);
            return;
        }
        put_single(lead);  // a lead byte alone: the replacement glyph
    }
    switch (con.parse) {
        case Parse::escape:
            if (byte == '[') {
                begin_sequence();
                return;
            }
            con.parse = Parse::text;
            if (byte >= 0x20) return;
            break;
        case Parse::sequence:
            if (sequence_byte(byte)) return;
            break;
        case Parse::text:
            break;
    }
    text_byte(byte);
}

}  // namespace

void console_reset() {
    con = Console{};
    con.bright = video_surface().kind == VideoSurface::Kind::planar;
}

void console_write(const uint8_t* bytes, std::size_t count) {
    measure();
    drawn = false;
    for (std::size_t i = 0; i < count; ++i) console_byte(bytes[i]);
    if (drawn)
        video_drawn(geo.text() ? uint32_t(geo.rows) * geo.cols
                               : uint32_t(geo.rows) * geo.cell_height * geo.bytes_per_row);
}

}  // namespace pc::detail
