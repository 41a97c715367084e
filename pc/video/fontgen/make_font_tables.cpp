// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the machine's glyph tables (pc/video/font_tables.h) as C++ source,
// from GNU Unifont's .hex files, at build time:
//
//   make_font_tables unifont.hex unifont_jp.hex out.cpp
//
// Code page 437 for the text modes; for the console every single byte of
// code page 932 and every Shift-JIS pair it can reach, converted to Unicode
// with the C library's iconv ("CP932").  Kanji take the Japanese forms of
// unifont_jp.hex, everything else unifont.hex, each falling back to the
// other file.  Where no file has a glyph, the replacement character U+FFFD
// stands in, so that nothing is ever drawn as nothing.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/codepage.h"

namespace {

struct Glyph {
    int width = 0;           // 8 or 16
    uint16_t rows[16] = {};  // bit 15 the leftmost pixel
};

using Font = std::unordered_map<uint32_t, Glyph>;

// The Unicode code point that code page 437 shows for each byte (the
// graphic symbols for 00h-1Fh and 7Fh, as the PC's character generator has them).
constexpr uint16_t cp437_table[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "XXXX:" and 32 (8 wide) or 64 (16 wide) hex digits.
bool parse_line(const std::string& line, uint32_t* code_point, Glyph* glyph) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 8) return false;
    uint32_t cp = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        int d = hex_digit(line[i]);
        if (d < 0) return false;
        cp = cp * 16 + static_cast<uint32_t>(d);
    }
    std::size_t digits = line.size() - colon - 1;
    while (digits > 0 && (line[colon + digits] == '\r' || line[colon + digits] == ' ')) --digits;
    if (digits != 32 && digits != 64) return false;
    int per_row = static_cast<int>(digits / 16);
    Glyph g;
    g.width = per_row * 4;
    const char* p = line.data() + colon + 1;
    for (int r = 0; r < 16; ++r) {
        uint32_t v = 0;
        for (int k = 0; k < per_row; ++k) {
            int d = hex_digit(*p++);
            if (d < 0) return false;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        g.rows[r] = static_cast<uint16_t>(per_row == 2 ? v << 8 : v);
    }
    *code_point = cp;
    *glyph = g;
    return true;
}

bool load(const char* path, Font& font) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        uint32_t cp;
        Glyph g;
        if (parse_line(line, &cp, &g)) font[cp] = g;
    }
    return !font.empty();
}

Font base, japanese;

bool is_kanji(uint32_t cp) {
    return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xF900 && cp <= 0xFAFF);
}

const Glyph* find(uint32_t cp) {
    const Font& first = is_kanji(cp) ? japanese : base;
    const Font& second = is_kanji(cp) ? base : japanese;
    if (auto it = first.find(cp); it != first.end()) return &it->second;
    if (auto it = second.find(cp); it != second.end()) return &it->second;
    return nullptr;
}

// The one code point that CP932 bytes stand for, or 0 when they do not convert.
uint32_t code_point(const std::string& bytes) {
    std::string utf8;
    if (!pc::codepage::cp932_to_utf8(bytes, utf8) || utf8.empty()) return 0;
    auto u = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(utf8[i])); };
    uint32_t cp;
    std::size_t length;
    if (u(0) < 0x80) {
        cp = u(0);
        length = 1;
    } else if ((u(0) & 0xE0) == 0xC0) {
        cp = u(0) & 0x1F;
        length = 2;
    } else if ((u(0) & 0xF0) == 0xE0) {
        cp = u(0) & 0x0F;
        length = 3;
    } else {
        cp = u(0) & 0x07;
        length = 4;
    }
    if (utf8.size() != length) return 0;  // more than one character
    for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (u(i) & 0x3F);
    return cp;
}

// An 8x16 cell; a 16-wide glyph is squeezed (a pixel shows where either of
// its two source pixels does).
void cell_of(const Glyph& g, uint8_t out[16]) {
    for (int r = 0; r < 16; ++r) {
        uint16_t row = g.rows[r];
        if (g.width == 16) {
            uint8_t narrow = 0;
            for (int x = 0; x < 8; ++x)
                if (row & (0xC000 >> (2 * x))) narrow |= static_cast<uint8_t>(0x80 >> x);
            out[r] = narrow;
        } else {
            out[r] = static_cast<uint8_t>(row >> 8);
        }
    }
}

// A 16x16 glyph; an 8-wide one is centred.
void wide_of(const Glyph& g, uint16_t out[16]) {
    for (int r = 0; r < 16; ++r)
        out[r] = g.width == 16 ? g.rows[r] : static_cast<uint16_t>(g.rows[r] >> 4);
}

bool is_lead(int b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

void write_cells(std::FILE* out, const char* name, const uint8_t cells[256][16]) {
    std::fprintf(out, "const uint8_t %s[256][16] = {\n", name);
    for (int c = 0; c < 256; ++c) {
        std::fprintf(out, "    {");
        for (int r = 0; r < 16; ++r) std::fprintf(out, "%s0x%02X", r ? ", " : "", cells[c][r]);
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_font_tables unifont.hex unifont_jp.hex out.cpp\n");
        return 2;
    }
    if (!load(argv[1], base) || !load(argv[2], japanese)) {
        std::fprintf(stderr, "make_font_tables: cannot read the font files\n");
        return 1;
    }
    const Glyph* replacement = find(0xFFFD);
    if (!replacement) {
        std::fprintf(stderr, "make_font_tables: the fonts lack U+FFFD\n");
        return 1;
    }

    static uint8_t cp437[256][16], console[256][16];
    for (int c = 0; c < 256; ++c) {
        const Glyph* g = find(cp437_table[c]);
        cell_of(g ? *g : *replacement, cp437[c]);
    }
    for (int c = 0; c < 256; ++c) {
        // Control bytes show the PC's symbols; 5Ch and 7Eh the yen sign and
        // the overline, as a Japanese DOS shows them; a lead byte alone, and
        // the bytes the code page leaves out, the replacement glyph.
        uint32_t cp;
        if (c < 0x20 || c == 0x7F)
            cp = cp437_table[c];
        else if (c == 0x5C)
            cp = 0x00A5;
        else if (c == 0x7E)
            cp = 0x203E;
        else if (is_lead(c))
            cp = 0xFFFD;
        else
            cp = code_point(std::string(1, static_cast<char>(c)));
        if (cp >= 0x80 && cp < 0xA0) cp = 0xFFFD;  // C1 controls
        const Glyph* g = cp ? find(cp) : nullptr;
        cell_of(g ? *g : *replacement, console[c]);
    }

    std::vector<std::array<uint16_t, 16>> glyphs(1);
    wide_of(*replacement, glyphs[0].data());
    static uint16_t index[60][0xFD - 0x40];
    int row = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!is_lead(lead)) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            uint32_t cp =
                code_point(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            const Glyph* g = cp ? find(cp) : nullptr;
            if (!g) continue;
            std::array<uint16_t, 16> wide;
            wide_of(*g, wide.data());
            index[row][trail - 0x40] = static_cast<uint16_t>(glyphs.size());
            glyphs.push_back(wide);
        }
        ++row;
    }

    std::FILE* out = std::fopen(argv[3], "w");
    if (!out) {
        std::fprintf(stderr, "make_font_tables: cannot write '%s'\n", argv[3]);
        return 1;
    }
    std::fprintf(out,
                 "// Generated by make_font_tables from GNU Unifont when the machine is built.\n"
                 "#include \"pc/video/font_tables.h\"\n\nnamespace pc::font::tables {\n\n");
    write_cells(out, "cp437", cp437);
    write_cells(out, "console", console);
    std::fprintf(out, "const uint16_t double_index[lead_rows][trail_columns] = {\n");
    for (int r = 0; r < 60; ++r) {
        std::fprintf(out, "    {");
        for (int t = 0; t < 0xFD - 0x40; ++t) std::fprintf(out, "%s%u", t ? "," : "", index[r][t]);
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n\nconst uint16_t double_glyphs[][16] = {\n");
    for (const auto& g : glyphs) {
        std::fprintf(out, "    {");
        for (int r = 0; r < 16; ++r) std::fprintf(out, "%s0x%04X", r ? "," : "", g[r]);
        std::fprintf(out, "},\n");
    }
    std::fprintf(
        out, "};\n\nconst uint32_t double_glyph_count = %zu;\n\n}  // namespace pc::font::tables\n",
        glyphs.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
