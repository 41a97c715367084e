// SPDX-License-Identifier: GPL-3.0-or-later
// The colours the monitor shows for the program's palettes: a VGA's DAC
// holds 6 bits a component, which the monitor widens back to 8 bits
// ((v << 2) | (v >> 4)); an EGA shows the top 2 bits of a component as the
// levels 0, 55h, AAh and FFh.  Shared by the decoder, display and
// whole-program tests.
#pragma once

#include <array>
#include <cstdint>

namespace shown_colours {

// The 8-bit level of a 6-bit DAC value.
inline uint8_t dac_level(uint8_t six_bits) {
    return static_cast<uint8_t>((six_bits << 2) | (six_bits >> 4));
}

// An 8-bit palette component as the monitor shows it.
inline uint32_t component(uint8_t value, bool ega = false) {
    if (ega) return (value >> 6) * 0x55u;
    return dac_level(static_cast<uint8_t>(value >> 2));
}

// A palette entry as the files hold it (green, red, blue), as 0xRRGGBB.
inline uint32_t entry(const std::array<uint8_t, 3>& grb, bool ega = false) {
    return (component(grb[1], ega) << 16) | (component(grb[0], ega) << 8) | component(grb[2], ega);
}

// The standard eight-colour palette of the dither as the monitor shows it,
// worked out from its entries: 127 for a lit component, with 128 OR-ed into
// all three from entry 8 on (127 -> 7Dh on a VGA, 55h on an EGA; 128 -> 82h,
// AAh; 255 -> FFh).
constexpr uint32_t standard_vga[16] = {
    0x000000, 0x00007D, 0x007D00, 0x007D7D, 0x7D0000, 0x7D007D, 0x7D7D00, 0x7D7D7D,
    0x828282, 0x8282FF, 0x82FF82, 0x82FFFF, 0xFF8282, 0xFF82FF, 0xFFFF82, 0xFFFFFF,
};
constexpr uint32_t standard_ega[16] = {
    0x000000, 0x000055, 0x005500, 0x005555, 0x550000, 0x550055, 0x555500, 0x555555,
    0xAAAAAA, 0xAAAAFF, 0xAAFFAA, 0xAAFFFF, 0xFFAAAA, 0xFFAAFF, 0xFFFFAA, 0xFFFFFF,
};

}  // namespace shown_colours
