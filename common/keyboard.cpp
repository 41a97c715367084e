// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/keyboard.h"

#include "pc/pc.h"

uint8_t key_available() {
    pc::Regs r;
    r.ax = 0x0100;
    pc::int16(r);
    return r.zero ? 0 : 1;
}

uint8_t read_key() {
    pc::Regs r;
    r.ax = 0x0000;
    pc::int16(r);
    return pc::low_byte(r.ax);
}
