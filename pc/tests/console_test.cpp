// SPDX-License-Identifier: GPL-3.0-or-later
// The console device: what writes to DOS handles 1 and 2 draw on the
// screen.  Cells are read back from video memory and compared with the
// glyphs of the Unifont files themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/tests/machine_test_support.h"
#include "pc/tests/unifont_file.h"

namespace {

using machine_test::dos;
using machine_test::power_on;
using machine_test::video_bios;
using unifont_file::Glyph;

void write(const std::string& bytes, uint16_t handle = 1) {
    pc::Regs r = dos(0x4000, handle, static_cast<uint16_t>(bytes.size()), 0,
                     const_cast<char*>(bytes.data()));
    ASSERT_FALSE(r.carry);
    ASSERT_EQ(r.ax, bytes.size());
}

// A graphics screen's cells, as the console lays them out.
struct Cells {
    int width;        // pixels
    int cell_height;  // lines
    int bytes_per_row() const { return width / 8; }

    uint8_t colour(int x, int y) const {
        uint32_t address = static_cast<uint32_t>(y) * bytes_per_row() + x / 8;
        uint8_t c = 0;
        for (int k = 0; k < 4; ++k)
            if ((pc::plane_byte(k, address) >> (7 - x % 8)) & 1) c |= static_cast<uint8_t>(1 << k);
        return c;
    }

    // Pixels of the cells from (row, col) on, `count` cells wide, that do
    // not show glyph rows `rows` (bit 15 the leftmost pixel, line 0 one line
    // below the cell's top) in fg on bg; the cell's other lines must be bg,
    // or fg on the line below the glyph when underlined.
    int wrong(int row, int col, int count, const uint16_t rows[16], uint8_t fg, uint8_t bg,
              bool underline = false) const {
        int bad = 0;
        for (int line = 0; line < cell_height; ++line)
            for (int x = 0; x < 8 * count; ++x) {
                int y = line - 1;
                bool lit = y >= 0 && y < 16 ? (rows[y] >> (15 - x)) & 1 : underline && y == 16;
                uint8_t want = lit ? fg : bg;
                bad += colour(col * 8 + x, row * cell_height + line) != want;
            }
        return bad;
    }
    int wrong(int row, int col, const Glyph& g, uint8_t fg = 15, uint8_t bg = 0,
              bool underline = false) const {
        return wrong(row, col, g.width / 8, g.rows, fg, bg, underline);
    }
    // Pixels of the cell that are not colour `bg`.
    int not_blank(int row, int col, uint8_t bg = 0) const {
        uint16_t none[16] = {};
        return wrong(row, col, 1, none, bg, bg);
    }
    // Lit cells of the screen (rows x cols), other than those listed.
    int others_lit(int rows, int cols, const std::vector<std::pair<int, int>>& except) const {
        int lit = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                bool listed = false;
                for (auto& e : except) listed |= e.first == r && e.second == c;
                if (!listed && not_blank(r, c) != 0) ++lit;
            }
        return lit;
    }
};

const Cells vga{640, 19};

Glyph ascii(char c) {
    return unifont_file::glyph("unifont.hex", static_cast<uint8_t>(c));
}

// A glyph shifted right by `pixels` (an 8-wide glyph centred in two cells).
Glyph shifted(Glyph g, int pixels) {
    for (uint16_t& row : g.rows) row = static_cast<uint16_t>(row >> pixels);
    g.width = 16;
    return g;
}

// Swallows the bytes the console passes on, so that they do not reach the
// test's own standard output.
class Quiet : public pc::FrontEnd {
public:
    void console_write(int, const uint8_t*, std::size_t) override {}
};

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        power_on("svga");
        pc::attach(&quiet_);
        video_bios(0x0012);
    }
    void TearDown() override { pc::attach(nullptr); }
    Quiet quiet_;
};

// Where the next character lands after each sequence, from the top left of
// a freshly set 640x480 screen (80 x 25 cells); nothing else is drawn.
TEST_F(ConsoleTest, CursorSequences) {
    struct Case {
        const char* bytes;
        int row, col;
    };
    const Case cases[] = {
        {"\033[5;10H", 4, 9},
        {"\033[5;10f", 4, 9},
        {"\033[5H", 4, 0},
        {"\033[;7H", 0, 6},
        {"\033[0;0H", 0, 0},
        {"\033[H", 0, 0},
        {"\033[99;1H", 24, 0},
        {"\033[1;999H", 0, 79},
        {"\033[10;10H\033[3A", 6, 9},
        {"\033[10;10H\033[A", 8, 9},
        {"\033[10;10H\033[99A", 0, 9},
        {"\033[10;10H\033[4B", 13, 9},
        {"\033[10;10H\033[99B", 24, 9},
        {"\033[10;10H\033[5C", 9, 14},
        {"\033[10;10H\033[C", 9, 10},
        {"\033[10;10H\033[2D", 9, 7},
        {"\033[10;10H\033[99D", 9, 0},
        {"\033[3;4H\033[s\033[20;30H\033[u", 2, 3},
        {"\033[u", 0, 0},
        {"\033[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18H", 0, 1},
        {"\033[00000000000000000000000012;3H", 11, 2},
        {"\033[99999999999999999999;3H", 24, 2},
        // Unknown, private and malformed sequences are dropped.
        {"\033[5z", 0, 0},
        {"\033[?25h", 0, 0},
        {"\033[3 q", 0, 0},
        {"\033c", 0, 0},
        {"\033\033[2;2H", 1, 1},
        {"\033[4;4H\033[5\r", 3, 0},        // cut by CR: the CR is taken
        {"\033[4;4H\033[5\n", 4, 3},        // cut by LF
        {"\033[4;4H\033\r", 3, 0},          // ESC then a control byte
        {"\033[6;6H\033[\033[2;2H", 1, 1},  // cut by ESC: a new sequence
        {"ab\033[2J", 0, 0},
        {"\033[5;5Hab\033[5;5H\033[K", 4, 4},
    };
    const Glyph x = ascii('X');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        video_bios(0x0012);
        write(c.bytes);
        write("X");
        EXPECT_EQ(vga.wrong(c.row, c.col, x), 0);
        EXPECT_EQ(vga.others_lit(25, 80, {{c.row, c.col}}), 0);
    }
}

// The colours of ESC [ ... m, on a screen whose palette is the default.
TEST_F(ConsoleTest, AttributeSequences) {
    struct Case {
        const char* bytes;
        uint8_t fg, bg;
        bool underline;
    };
    const Case cases[] = {
        {"", 15, 0, false},  // bright white after a mode set
        {"\033[0m", 7, 0, false},
        {"\033[m", 7, 0, false},
        {"\033[0;1m", 15, 0, false},
        {"\033[0;31m", 4, 0, false},
        {"\033[0;32m", 2, 0, false},
        {"\033[0;33m", 6, 0, false},
        {"\033[0;34m", 1, 0, false},
        {"\033[0;35m", 5, 0, false},
        {"\033[0;36m", 3, 0, false},
        {"\033[0;30;47m", 0, 7, false},
        {"\033[0;1;32;44m", 10, 1, false},
        {"\033[41m", 15, 4, false},
        {"\033[0;42;43;45;46m", 7, 3, false},
        {"\033[0;7m", 0, 7, false},
        {"\033[0;1;7m", 0, 15, false},
        {"\033[0;4m", 7, 0, true},
        {"\033[0;5m", 7, 0, false},     // no blinking on the graphics screen
        {"\033[0;44;8m", 1, 1, false},  // hidden: the foreground is the background
        {"\033[0;1;31m\033[39m", 15, 0, false},
        {"\033[0;44m\033[49m", 7, 0, false},
        {"\033[0;99;2;31m", 4, 0, false},  // unknown values do nothing
    };
    const Glyph a = ascii('a');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        video_bios(0x0012);
        write(c.bytes);
        write("a");
        EXPECT_EQ(vga.wrong(0, 0, a, c.fg, c.bg, c.underline), 0);
    }
}

TEST_F(ConsoleTest, ControlBytes) {
    struct Case {
        const char* bytes;
        int row, col;
        std::vector<std::pair<int, int>> other_cells;  // cells also drawn
    };
    const Case cases[] = {
        {"ab\rX", 0, 0, {{0, 1}}},
        {"a\nX", 1, 1, {{0, 0}}},
        {"a\r\nX", 1, 0, {{0, 0}}},
        {"ab\bX", 0, 1, {{0, 0}}},
        {"\b\bX", 0, 0, {}},
        {"\tX", 0, 8, {}},
        {"a\tX", 0, 8, {{0, 0}}},
        {"12345678\tX", 0, 16, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}},
        {"\aX", 0, 0, {}},
        {"\033[1;79H\tX", 1, 0, {}},  // a tab at the edge wraps
    };
    const Glyph x = ascii('X');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        video_bios(0x0012);
        write(c.bytes);

        EXPECT_EQ(vga.wrong(c.row, c.col, x), 0);
        std::vector<std::pair<int, int>> drawn = c.other_cells;
        drawn.push_back({c.row, c.col});
        EXPECT_EQ(vga.others_lit(25, 80, drawn), 0);
    }
    // Other control bytes show the PC's symbols: 01h the smiling face.
    video_bios(0x0012);
    write("\x01");
    EXPECT_EQ(vga.wrong(0, 0, unifont_file::glyph("unifont.hex", 0x263A)), 0);
}

// Past the last column the text goes on in the next row at once; below the
// last row the screen moves up by one row of cells.
TEST_F(ConsoleTest, WrapsAndScrolls) {
    const Glyph a = ascii('a'), b = ascii('b'), c = ascii('c');
    write(std::string(80, 'a') + "b");
    EXPECT_EQ(vga.wrong(0, 79, a), 0);
    EXPECT_EQ(vga.wrong(1, 0, b), 0);

    video_bios(0x0012);
    write("a\033[25;1Hb\r\nc");
    EXPECT_EQ(vga.wrong(23, 0, b), 0);
    EXPECT_EQ(vga.wrong(24, 0, c), 0);
    EXPECT_EQ(vga.others_lit(25, 80, {{23, 0}, {24, 0}}), 0);  // row 0 went off the top

    // The last cell of the last row: the screen moves up at once.
    video_bios(0x0012);
    write("\033[25;80Hb");
    EXPECT_EQ(vga.wrong(23, 79, b), 0);
    EXPECT_EQ(vga.others_lit(25, 80, {{23, 79}}), 0);

    // A scroll moves the whole of video memory above the last row, a
    // picture too, and fills the new row with the background colour.
    video_bios(0x0012);
    for (int k = 0; k < 4; ++k) pc::set_plane_byte(k, 19 * 80 * 3 + 5, 0xFF);  // row 3, line 0
    write("\033[0;44m\033[25;1H\n");
    EXPECT_EQ(vga.colour(40, 19 * 2), 15);
    EXPECT_EQ(vga.colour(40, 19 * 3), 0);
    uint16_t none[16] = {};
    EXPECT_EQ(vga.wrong(24, 0, 1, none, 1, 1), 0);
    EXPECT_EQ(vga.wrong(24, 79, 1, none, 1, 1), 0);
}

TEST_F(ConsoleTest, ErasingSequences) {
    struct Case {
        const char* bytes;
        std::vector<std::pair<int, int>> kept;  // of the cells (0-2, 0-2) written first
    };
    const Case cases[] = {
        {"\033[2;2H\033[K", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {"\033[2;2H\033[0K", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {"\033[2;2H\033[1K", {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"\033[2;2H\033[2K", {{0, 0}, {0, 1}, {0, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"\033[2;2H\033[J", {{0, 0}, {0, 1}, {0, 2}, {1, 0}}},
        {"\033[2;2H\033[1J", {{1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"\033[2;2H\033[2J", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        video_bios(0x0012);
        write("ooo\r\nooo\r\nooo");
        write(c.bytes);
        EXPECT_EQ(vga.others_lit(25, 80, c.kept), 0);
        for (auto& cell : c.kept) EXPECT_NE(vga.not_blank(cell.first, cell.second), 0);
    }
}

// Single bytes, half-width katakana and Shift-JIS pairs with the glyphs of
// the font: kanji in their Japanese forms.
TEST_F(ConsoleTest, Characters) {
    struct Case {
        const char* what;
        std::string bytes;  // one character, drawn at the top left
        const char* file;
        uint32_t code_point;
        int shift;  // an 8-wide glyph in a double-byte slot is centred
    };
    const Case cases[] = {
        {"ASCII", "A", "unifont.hex", 'A', 0},
        {"5Ch, the yen sign", "\x5C", "unifont.hex", 0xA5, 0},
        {"7Eh, the overline", "\x7E", "unifont.hex", 0x203E, 0},
        {"half-width katakana A", "\xB1", "unifont.hex", 0xFF71, 0},
        {"half-width katakana sound mark", "\xDF", "unifont.hex", 0xFF9F, 0},
        {"kanji (Japanese form)", "\x8A\xBF", "unifont_jp.hex", 0x6F22, 0},
        {"kanji of the second lead range", "\xE0\x40", "unifont_jp.hex", 0x6F3E, 0},
        {"hiragana", "\x82\xA0", "unifont.hex", 0x3042, 0},
        {"full-width yen", "\x81\x8F", "unifont.hex", 0xFFE5, 0},
        {"NEC extension: circled one", "\x87\x40", "unifont.hex", 0x2460, 0},
        {"IBM extension kanji", "\xFA\x5C", "unifont_jp.hex", 0x7E8A, 0},
        {"Greek, 8 wide in the font", "\x83\x9F", "unifont.hex", 0x0391, 4},
        {"a pair that is no character", "\x85\x40", "unifont.hex", 0xFFFD, 4},
        {"a pair iconv refuses", "\xF0\x40", "unifont.hex", 0xFFFD, 4},
        {"a byte the code page leaves out", "\xA0", "unifont.hex", 0xFFFD, 0},
        {"a lead byte before a non-trail", "\x8A\r", "unifont.hex", 0xFFFD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Glyph g = unifont_file::glyph(c.file, c.code_point);
        ASSERT_NE(g.width, 0);
        if (c.shift) g = shifted(g, c.shift);
        video_bios(0x0012);
        write(c.bytes);
        EXPECT_EQ(vga.wrong(0, 0, g), 0);
        std::vector<std::pair<int, int>> cells = {{0, 0}};
        if (g.width == 16) cells.push_back({0, 1});
        EXPECT_EQ(vga.others_lit(25, 80, cells), 0);
    }
    // The Japanese form is not the one unifont.hex has.
    Glyph jp = unifont_file::glyph("unifont_jp.hex", 0x6F22);
    Glyph base = unifont_file::glyph("unifont.hex", 0x6F22);
    EXPECT_NE(std::vector<uint16_t>(jp.rows, jp.rows + 16),
              std::vector<uint16_t>(base.rows, base.rows + 16));
}

TEST_F(ConsoleTest, DoubleByteCharacters) {
    const Glyph kan = unifont_file::glyph("unifont_jp.hex", 0x6F22);
    const Glyph a = ascii('a'), x = ascii('X');
    // A pair moves to the next row rather than being split at the edge.
    write(std::string(79, 'a') + "\x8A\xBF" + "X");
    EXPECT_EQ(vga.wrong(0, 78, a), 0);
    EXPECT_EQ(vga.not_blank(0, 79), 0);
    EXPECT_EQ(vga.wrong(1, 0, kan), 0);
    EXPECT_EQ(vga.wrong(1, 2, x), 0);
    // One before the edge it fits; the next character wraps.
    video_bios(0x0012);
    write(std::string(78, 'a') + "\x8A\xBF" + "X");
    EXPECT_EQ(vga.wrong(0, 78, kan), 0);
    EXPECT_EQ(vga.wrong(1, 0, x), 0);
    // The two bytes may come in two writes, and a sequence may follow.
    video_bios(0x0012);
    write("\x8A");
    write("\xBF");
    write("\033[3;3H\x8A\xBF");
    EXPECT_EQ(vga.wrong(0, 0, kan), 0);
    EXPECT_EQ(vga.wrong(2, 2, kan), 0);
    EXPECT_EQ(vga.others_lit(25, 80, {{0, 0}, {0, 1}, {2, 2}, {2, 3}}), 0);
}

// Rows and columns of each graphics mode: the last cell the cursor reaches.
TEST_F(ConsoleTest, CellsOfEachMode) {
    struct Case {
        const char* adapter;
        uint16_t ax, bx;
        int width, cell_height, rows, cols;
    };
    const Case cases[] = {
        {"ega", 0x0010, 0, 640, 18, 19, 80},        {"svga", 0x0010, 0, 640, 18, 19, 80},
        {"svga", 0x0012, 0, 640, 19, 25, 80},       {"svga", 0x006A, 0, 800, 19, 31, 100},
        {"svga", 0x4F02, 0x102, 800, 19, 31, 100},  {"svga", 0x4F02, 0x104, 1024, 19, 40, 128},
        {"svga", 0x4F02, 0x106, 1280, 19, 53, 160},
    };
    const Glyph a = ascii('a'), b = ascii('b');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.ax) + " " +
                     std::to_string(c.bx));
        power_on(c.adapter);
        video_bios(c.ax, c.bx);
        Cells cells{c.width, c.cell_height};
        write("\033[99;1Ha\033[1;999Hb");
        EXPECT_EQ(cells.wrong(c.rows - 1, 0, a), 0);
        EXPECT_EQ(cells.wrong(0, c.cols - 1, b), 0);
    }
}

// A mode set puts the cursor home, the colours back to bright white and
// forgets a lead byte waiting for its trail ('X' could be one).
TEST_F(ConsoleTest, ModeSetResets) {
    write("\033[10;10H\033[0;31;44m\033[s\x8A");
    video_bios(0x0012);
    write("\033[uX");
    EXPECT_EQ(vga.wrong(0, 0, ascii('X')), 0);
    EXPECT_EQ(vga.others_lit(25, 80, {{0, 0}}), 0);
}

// Drawing touches no register of the card: with odd values in every
// register the viewer relies on, in a banked VESA mode, the registers, the
// window position and the latches are the same afterwards, and no port is
// written.
TEST_F(ConsoleTest, RegistersLeftAsTheyWere) {
    power_on("svga");
    video_bios(0x4F02, 0x0104);
    video_bios(0x4F05, 0x0000, 0, 3);  // window A at position 3
    // Latches loaded from address 3 * 64 KB + 100 with a pattern.
    const uint8_t pattern[4] = {0x12, 0x34, 0x56, 0x78};
    for (int k = 0; k < 4; ++k) pc::set_plane_byte(k, 3 * 65536 + 100, pattern[k]);
    pc::vram_read(100);
    pc::outpw(0x3C4, 0x0502);  // map mask
    pc::outpw(0x3CE, 0x0A00);  // set/reset
    pc::outpw(0x3CE, 0x0301);  // enable set/reset
    pc::outpw(0x3CE, 0x1003);  // rotate / logic
    pc::outpw(0x3CE, 0x0204);  // read map
    pc::outpw(0x3CE, 0x0108);  // bit mask
    pc::outpw(0x3CE, 0x0105);  // write mode 1
    pc::log_port_writes(true);
    pc::log_bios_calls(true);
    std::string text = "\033[0;1;33;41mQUELO \x8A\xBF\033[40;1H\n\n";
    for (int i = 0; i < 50; ++i)
        text +=
            "\x82\xA0"
            "abc\r\n";
    write(text);
    EXPECT_TRUE(pc::port_writes().empty());
    EXPECT_TRUE(pc::bios_calls().empty());
    pc::log_port_writes(false);
    pc::log_bios_calls(false);
    EXPECT_EQ(pc::sequencer_reg(2), 0x05);
    EXPECT_EQ(pc::graphics_reg(0), 0x0A);
    EXPECT_EQ(pc::graphics_reg(1), 0x03);
    EXPECT_EQ(pc::graphics_reg(3), 0x10);
    EXPECT_EQ(pc::graphics_reg(4), 0x02);
    EXPECT_EQ(pc::graphics_reg(5), 0x01);
    EXPECT_EQ(pc::graphics_reg(8), 0x01);
    EXPECT_EQ(pc::window_position(0), 3);
    // Write mode 1 stores the latches: they still hold the pattern.
    pc::outpw(0x3C4, 0x0F02);
    pc::vram_write(200, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pc::plane_byte(k, 3 * 65536 + 200), pattern[k]) << k;
    // The text is in the first page of video memory, at its cells.
    Cells cells{1024, 19};
    EXPECT_EQ(cells.wrong(38, 0, unifont_file::glyph("unifont.hex", 0x3042), 14, 4), 0);
}

// The text modes write the text buffer: the byte in plane 0, the attribute
// in plane 1.
TEST_F(ConsoleTest, TextModesWriteTheTextBuffer) {
    power_on("svga");
    auto cell = [](int row, int col) {
        uint32_t a = static_cast<uint32_t>(row) * 80 + col;
        return std::pair<int, int>{pc::plane_byte(0, a), pc::plane_byte(1, a)};
    };
    using Cell = std::pair<int, int>;
    write("Hi\x8A\xBF\r\n\033[1;31;44mX\033[0;5mY\033[0;7mZ");
    EXPECT_EQ(cell(0, 0), (Cell{'H', 0x07}));
    EXPECT_EQ(cell(0, 1), (Cell{'i', 0x07}));
    EXPECT_EQ(cell(0, 2), (Cell{0x8A, 0x07}));  // one byte a cell
    EXPECT_EQ(cell(0, 3), (Cell{0xBF, 0x07}));
    EXPECT_EQ(cell(1, 0), (Cell{'X', 0x1C}));
    EXPECT_EQ(cell(1, 1), (Cell{'Y', 0x87}));
    EXPECT_EQ(cell(1, 2), (Cell{'Z', 0x70}));
    // Scrolling moves the cells up and blanks the last row.
    write("\033[0m\033[25;1HL\n");
    EXPECT_EQ(cell(0, 0), (Cell{'X', 0x1C}));
    EXPECT_EQ(cell(23, 0), (Cell{'L', 0x07}));
    EXPECT_EQ(cell(24, 0), (Cell{' ', 0x07}));
    write("\033[44m\033[2J");
    EXPECT_EQ(cell(0, 0), (Cell{' ', 0x17}));
    EXPECT_EQ(cell(24, 79), (Cell{' ', 0x17}));
    // Handle 2 draws as well.
    write("E", 2);
    EXPECT_EQ(cell(0, 0), (Cell{'E', 0x17}));
}

// The front end still gets every byte unchanged, and drawing marks the
// screen changed (a sequence alone does not).
TEST(ConsoleFrontEnd, BytesPassUnchangedAndDrawingIsAChange) {
    power_on("svga");
    video_bios(0x0012);
    machine_test::RecordingFrontEnd front;
    machine_test::Attached attached(&front);
    const std::string bytes = "\033[0;1m\033[25;1H\r\na.mag : \x8A\xBF\x1B[2;4Hx";
    pc::clear_screen_changed();
    write("\033[5;5H");
    EXPECT_FALSE(pc::screen_changed());
    write(bytes);
    EXPECT_TRUE(pc::screen_changed());
    write("e", 2);
    ASSERT_EQ(front.writes.size(), 3u);
    EXPECT_EQ(front.writes[1].handle, 1);
    EXPECT_EQ(front.writes[1].bytes, bytes);
    EXPECT_EQ(front.writes[2].handle, 2);
    EXPECT_EQ(front.writes[2].bytes, "e");
}

// The cells lie in the first page of video memory whatever the display
// start: a hard scroll moves the text with the picture.
TEST_F(ConsoleTest, CellsFromTheStartOfVideoMemory) {
    pc::outpw(0x3D4, 0x200C);  // display start 2000h
    write("X");
    EXPECT_EQ(vga.wrong(0, 0, ascii('X')), 0);
}

}  // namespace
