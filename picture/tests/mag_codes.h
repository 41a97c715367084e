// SPDX-License-Identifier: GPL-3.0-or-later
// The copy codes a MAG file holds, counted from its flags by the format's
// rules alone (the header's size and stream offsets, flag A's bits, flag
// B's bytes XOR-ed into a line of codes that carries over from row to
// row), so that a test can prove which codes its fixture exercises,
// whichever encoder wrote the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mag_codes {

struct Counts {
    bool read = false;               // the file held a header and all of its flags
    std::array<size_t, 16> cells{};  // cells with each code (0: from the pixel data)
    std::array<size_t, 16> pairs{};  // flag bytes whose two cells both have code v
};

inline Counts count(const std::vector<uint8_t>& file) {
    Counts counts;
    size_t h = 8;
    while (h < file.size() && file[h] != 0x1A) ++h;
    ++h;  // the header follows the first 1Ah
    if (h + 32 > file.size()) return counts;
    auto le16 = [&](size_t at) { return int16_t(file[h + at] | file[h + at + 1] << 8); };
    auto le32 = [&](size_t at) {
        return uint32_t(file[h + at]) | uint32_t(file[h + at + 1]) << 8 |
               uint32_t(file[h + at + 2]) << 16 | uint32_t(file[h + at + 3]) << 24;
    };
    const bool colours_256 = (file[h + 3] & 0x80) != 0;
    const int x_start = le16(4), y_start = le16(6), x_end = le16(8), y_end = le16(10);
    const int shift = colours_256 ? 2 : 3;  // a flag byte covers 4 or 8 pixels
    const int flag_bytes = (x_end >> shift) - (x_start >> shift) + 1;
    const int rows = y_end - y_start + 1;
    if (flag_bytes <= 0 || rows <= 0) return counts;
    size_t a = h + le32(12), b = h + le32(16);
    int bit = 0;
    std::vector<uint8_t> line(size_t(flag_bytes), 0);
    for (int y = 0; y < rows; ++y) {
        for (int j = 0; j < flag_bytes; ++j) {
            if (a >= file.size()) return counts;
            if (file[a] & (0x80 >> bit)) {
                if (b >= file.size()) return counts;
                line[j] ^= file[b++];
            }
            if (++bit == 8) {
                bit = 0;
                ++a;
            }
            const int high = line[j] >> 4, low = line[j] & 15;
            ++counts.cells[high];
            ++counts.cells[low];
            if (high == low) ++counts.pairs[high];
        }
    }
    counts.read = true;
    return counts;
}

}  // namespace mag_codes
