// SPDX-License-Identifier: GPL-3.0-or-later
// Glyphs read from GNU Unifont's .hex files themselves (the files the
// machine's tables are generated from), so that tests compare what is
// drawn with the font and not with the machine's own tables.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace unifont_file {

struct Glyph {
    int width = 0;           // 8 or 16; 0 when the file lacks the code point
    uint16_t rows[16] = {};  // bit 15 the leftmost pixel
    bool lit(int x, int y) const { return (rows[y] >> (15 - x)) & 1; }
};

// The glyph of a code point in "unifont.hex" or "unifont_jp.hex".
inline Glyph glyph(const std::string& file, uint32_t code_point) {
    static std::map<std::string, std::unordered_map<uint32_t, std::string>> files;
    auto& lines = files[file];
    if (lines.empty()) {
        std::ifstream in(std::string(QUELO_UNIFONT_DIR) + "/" + file);
        if (!in) throw std::runtime_error("cannot read " + file);
        std::string line;
        while (std::getline(in, line)) {
            std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            lines[static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] =
                line.substr(colon + 1);
        }
    }
    Glyph g;
    auto it = lines.find(code_point);
    if (it == lines.end()) return g;
    const std::string& digits = it->second;
    std::size_t per_row = digits.size() >= 64 ? 4 : 2;
    g.width = static_cast<int>(per_row * 4);
    for (int r = 0; r < 16; ++r) {
        uint32_t v =
            static_cast<uint32_t>(std::stoul(digits.substr(r * per_row, per_row), nullptr, 16));
        g.rows[r] = static_cast<uint16_t>(per_row == 2 ? v << 8 : v);
    }
    return g;
}

}  // namespace unifont_file
