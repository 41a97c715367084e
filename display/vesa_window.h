// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that turn a VESA mode's window facts into the Screen's window
// choice, and window indices into the positions the BIOS takes.
#pragma once

#include <cstdint>

// Picks the window that reads and the window that writes video memory from
// WinAAttributes and WinBAttributes (bit 0 present, 1 readable, 2 writable):
// 0 = A, 1 = B, no_window.  Window B wins for writing whenever it can write;
// for reading when it is read-only, or read-write while A cannot read.
void choose_windows(uint8_t win_a_attributes, uint8_t win_b_attributes, int8_t* read_window,
                    int8_t* write_window);

// 1 when a 4-plane mode's size and window facts can be drawn on: a size of
// at least 1 x 1, a window of 1 to 64 KB, and a granularity (KB) that is not
// 0 and divides the window size, so that every window index has a position.
uint8_t vesa_geometry_usable(uint16_t x_resolution, uint16_t y_resolution,
                             uint16_t win_granularity_kb, uint16_t win_size_kb);

// The position, in the Screen's WinGranularity units, of window index
// `index` for windows of win_size_kb: the index's start address divided by
// the granularity.
uint16_t window_position(uint16_t index, uint16_t win_size_kb);
