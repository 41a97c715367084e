// SPDX-License-Identifier: GPL-3.0-or-later
// The soft scroll (video-memory copy) and the hard scroll (display start).
#pragma once

#include <cstdint>

void hardware_scroll(uint16_t row, uint16_t bytes_per_row, uint16_t height, uint16_t vga);
void software_scroll(uint16_t width, uint16_t height, uint16_t rows, int8_t read_window,
                     int8_t write_window, uint16_t win_size_kb);
void latched_copy(uint16_t from, uint16_t to, uint16_t bytes);
void clear_vram(uint16_t to, uint16_t words);
