// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/vbe_query.h"

#include "pc/pc.h"

uint8_t vbe_get_controller_info(uint8_t* buffer) {
    pc::Regs r;
    r.ax = 0x4F00;
    r.ptr = buffer;
    pc::int10(r);
    return r.ax == 0x004F ? 1 : 0;
}

uint8_t vbe_get_mode_info(uint16_t mode, uint8_t* buffer) {
    pc::Regs r;
    r.ax = 0x4F01;
    r.cx = mode;
    r.ptr = buffer;
    pc::int10(r);
    return r.ax == 0x004F ? 1 : 0;
}
