// SPDX-License-Identifier: GPL-3.0-or-later
// The MKI decoder: shows the picture of file_image.
#pragma once

#include <cstdint>

// kind 1 for "MAKI01A ", 2 for "MAKI01B ".  0: done or cut off; 1: TAB or ESC pressed.
uint8_t decode_mki(uint8_t kind);
