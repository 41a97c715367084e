// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/video_bios.h"

#include "pc/pc.h"

void vga_set_mode(uint8_t mode) {
    pc::Regs r;
    r.ax = mode;  // AH = 00h
    pc::int10(r);
}

uint8_t vga_get_mode() {
    pc::Regs r;
    r.ax = 0x0F00;
    pc::int10(r);
    return pc::low_byte(r.ax);
}

uint16_t ega_get_info() {
    pc::Regs r;
    r.ax = 0x1200;
    r.bx = 0x0010;
    pc::int10(r);
    return r.bx;
}

uint16_t get_display_combination() {
    pc::Regs r;
    r.ax = 0x1A00;
    pc::int10(r);
    return pc::low_byte(r.ax) == 0x1A ? r.bx : 0xFFFF;
}

void set_palette_register(uint8_t reg, uint8_t value) {
    pc::Regs r;
    r.ax = 0x1000;
    r.bx = pc::make_word(value, reg);
    pc::int10(r);
}

void set_dac_register(uint16_t reg, uint8_t red, uint8_t green, uint8_t blue) {
    pc::Regs r;
    r.ax = 0x1010;
    r.bx = reg;
    r.dx = pc::make_word(red, 0);
    r.cx = pc::make_word(green, blue);
    pc::int10(r);
}

uint8_t vbe_set_mode(uint16_t mode) {
    pc::Regs r;
    r.ax = 0x4F02;
    r.bx = mode;
    pc::int10(r);
    return r.ax == 0x004F ? 1 : 0;
}

uint8_t vbe_set_window(uint8_t window, uint16_t position) {
    pc::Regs r;
    r.ax = 0x4F05;
    r.bx = window;  // BH = 00h: set the position
    r.dx = position;
    pc::int10(r);
    return r.ax == 0x004F ? 1 : 0;
}

uint8_t vbe_set_display_start(uint16_t first_pixel, uint16_t first_line) {
    pc::Regs r;
    r.ax = 0x4F07;
    r.bx = 0x0000;  // BH = 00h, BL = 00h: set the display start
    r.cx = first_pixel;
    r.dx = first_line;
    pc::int10(r);
    return r.ax == 0x004F ? 1 : 0;
}

void write_sequencer(uint8_t index, uint8_t value) {
    pc::outpw(sequencer_port, pc::make_word(value, index));
}

void write_graphics(uint8_t index, uint8_t value) {
    pc::outpw(graphics_port, pc::make_word(value, index));
}

uint16_t crtc_port() {
    return pc::peekw(0x40, 0x63);
}
