// SPDX-License-Identifier: GPL-3.0-or-later
// Thin operations over the video BIOS (interrupt 10h) and the EGA/VGA
// registers.  Each loads the registers, raises the interrupt or writes the
// port, and returns what the callers rely on.
#pragma once

#include <cstdint>

void vga_set_mode(uint8_t mode);                        // AH=00h
uint8_t vga_get_mode();                                 // AH=0Fh, AL
uint16_t ega_get_info();                                // AH=12h BL=10h, BX
uint16_t get_display_combination();                     // AX=1A00h: BX, or FFFFh
void set_palette_register(uint8_t reg, uint8_t value);  // AX=1000h
void set_dac_register(uint16_t reg, uint8_t red, uint8_t green, uint8_t blue);  // AX=1010h
uint8_t vbe_set_mode(uint16_t mode);                        // AX=4F02h; 1 on 004Fh
uint8_t vbe_set_window(uint8_t window, uint16_t position);  // AX=4F05h; 1 on 004Fh
// AX=4F07h, BL=00h: the display starts at pixel first_pixel of scan line
// first_line; 1 on 004Fh.
uint8_t vbe_set_display_start(uint16_t first_pixel, uint16_t first_line);

// Register files: one 16-bit OUT of index (low byte) and value (high byte).
constexpr uint16_t sequencer_port = 0x3C4;
constexpr uint16_t graphics_port = 0x3CE;
void write_sequencer(uint8_t index, uint8_t value);
void write_graphics(uint8_t index, uint8_t value);
// The CRT controller's index port, from the BIOS data word at 0040:0063.
uint16_t crtc_port();
