// SPDX-License-Identifier: GPL-3.0-or-later
// The display facts: which adapter answered, the video mode in use, its
// size and, for a VESA mode, how the 64 KB window reaches video memory.
#pragma once

#include <cstdint>

constexpr int8_t no_window = -1;  // read_window / write_window: no such window (255)

struct Screen {
    uint16_t current_mode;  // mode number last entered; 0: none yet
    uint16_t wanted_mode;   // mode number chosen by select_geometry
    uint16_t width;         // pixels
    uint16_t height;        // pixel rows, at least 1
    uint8_t vga_present;    // 0 or 1
    uint8_t* vbe_info;      // the 256-byte VbeInfoBlock, or null
    uint16_t svga_width;    // size of the Super VGA or VESA mode
    uint16_t svga_height;
    uint16_t win_granularity_kb;  // VESA WinGranularity
    uint16_t win_size_kb;         // VESA WinSize
    int8_t read_window;           // 0 = A, 1 = B, no_window
    int8_t write_window;
};

extern Screen screen;

// Chooses wanted_mode, width and height from vga_present and the Super VGA settings.
void select_geometry();
// Reads the mode info of settings.svga_mode; 1 accepted, 0 rejected (falls back to VGA).
uint8_t query_vesa_mode();
// 1 when the VESA BIOS lists the mode number, else 0.
uint8_t is_vesa_mode(uint16_t mode);
// Switches to the chosen mode before a picture.
void enter_video_mode();
