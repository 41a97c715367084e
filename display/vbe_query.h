// SPDX-License-Identifier: GPL-3.0-or-later
// The two VESA BIOS queries (shared, as source, by QUELO and VBELIST).
#pragma once

#include <cstdint>

// AX=4F00h, ES:DI = 256-byte buffer: 1 when AX returns 004Fh, else 0.
uint8_t vbe_get_controller_info(uint8_t* buffer);
// AX=4F01h, CX = mode, ES:DI = 256-byte buffer: 1 when AX returns 004Fh, else 0.
uint8_t vbe_get_mode_info(uint16_t mode, uint8_t* buffer);

// Little-endian fields of the two blocks.
inline uint16_t block_word(const uint8_t* block, int at) {
    return static_cast<uint16_t>(block[at] | (block[at + 1] << 8));
}
