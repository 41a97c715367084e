// SPDX-License-Identifier: GPL-3.0-or-later
// A picture's palette to the adapter's 16 colours, with tone, greys and reverse.
#pragma once

#include <cstdint>

// palette: count entries of green, red, blue; count 16 or 256.
void load_palette(const uint8_t* palette, uint16_t count);
void set_palette_entry(uint8_t i, uint8_t red, uint8_t green, uint8_t blue);
void write_ega_palette(uint8_t i, uint8_t red, uint8_t green, uint8_t blue);  // 6 bits each
void write_vga_palette(uint8_t i, uint8_t red, uint8_t green, uint8_t blue);  // 6 bits each
