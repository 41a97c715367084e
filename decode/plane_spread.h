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
