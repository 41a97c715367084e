// SPDX-License-Identifier: GPL-3.0-or-later
// The MAG decoder: shows the picture of file_image at mag_header.
#pragma once

#include <cstdint>

// 0: done, cut off or refused; 1: TAB or ESC pressed.
uint8_t decode_mag();
