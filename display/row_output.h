// SPDX-License-Identifier: GPL-3.0-or-later
// Writing one PlaneRow into planar video memory through the VESA windows.
#pragma once

#include <cstdint>

void put_plane_row(uint16_t bytes_per_row, uint16_t x, uint16_t row, const uint8_t* source,
                   uint16_t plane_stride, uint16_t start, uint16_t count, uint16_t win_size_kb);

void copy_planes(uint16_t destination, const uint8_t* source, uint16_t lead, uint16_t n,
                 uint16_t trail);
