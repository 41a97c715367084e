// SPDX-License-Identifier: GPL-3.0-or-later
// The PlaneSpreadTable: a byte of two 4-bit colour codes (left pixel in the
// high nibble) spread so that entry bit 13 - 4k is bit k of the left pixel
// and bit 12 - 4k is bit k of the right pixel.
#pragma once

#include <array>
#include <cstdint>

constexpr std::array<uint16_t, 256> make_plane_spread_table() {
    std::array<uint16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        int left = byte >> 4, right = byte & 15;
        uint16_t entry = 0;
        for (int k = 0; k < 4; ++k) {
            if (left & (1 << k)) entry |= static_cast<uint16_t>(1u << (13 - 4 * k));
            if (right & (1 << k)) entry |= static_cast<uint16_t>(1u << (12 - 4 * k));
        }
        table[byte] = entry;
    }
    return table;
}

inline constexpr std::array<uint16_t, 256> PlaneSpreadTable = make_plane_spread_table();

// The four plane bytes of a unit of 8 pixels given as four bytes of two
// colour codes each, left pixel in the high nibble: pixels 0-3 in fa and ga
// (pair A), pixels 4-7 in fb and gb (pair B).  planes[k * stride] gets bit k
// of the eight codes, pixel 0 in bit 7.  In W = 4 x entry(F) + entry(G),
// bits 15 - 4k down to 12 - 4k are bit k of a pair's four pixels.
inline void spread_unit(uint8_t* planes, uint16_t stride, uint8_t fa, uint8_t ga, uint8_t fb,
                        uint8_t gb) {
    uint16_t wa = static_cast<uint16_t>(4 * PlaneSpreadTable[fa] + PlaneSpreadTable[ga]);
    uint16_t wb = static_cast<uint16_t>(4 * PlaneSpreadTable[fb] + PlaneSpreadTable[gb]);
    planes[0] = static_cast<uint8_t>(((wa >> 8) & 0xF0) | (wb >> 12));
    planes[stride] = static_cast<uint8_t>(((wa >> 4) & 0xF0) | ((wb >> 8) & 0x0F));
    planes[2 * stride] = static_cast<uint8_t>((wa & 0xF0) | ((wb >> 4) & 0x0F));
    planes[3 * stride] = static_cast<uint8_t>(((wa << 4) & 0xF0) | (wb & 0x0F));
}
