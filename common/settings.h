// SPDX-License-Identifier: GPL-3.0-or-later
// The user's options: one record for the whole run, changed by the option
// words of the environment variable and the command line.
#pragma once

#include <cstdint>

struct Settings {
    uint16_t wait_centis;  // time shown per picture in 1/100 s when key_wait is off
    uint16_t portion;      // wide pictures: 0 left, 1 centre, 2 right
    uint8_t scroll_mode;   // tall pictures: 0 stop, 1 soft scroll, 2 hard scroll
    uint8_t tone;          // brightness, percent
    uint16_t svga;         // flag: use the Super VGA / VESA mode svga_mode
    uint16_t svga_mode;    // mode number for svga (256 and above: VESA)
    uint8_t use_ansi;      // flag: ANSI escape sequences around the comment and at the end
    uint8_t key_wait;      // flag: wait for a key after each picture
    uint8_t clear_screen;  // flag: set the video mode for every picture
    uint8_t show_comment;  // flag: print the file name and the picture's text
    uint8_t mono;          // flag: 16 greys
    uint8_t reverse;       // flag: reversed colours
    uint8_t dither;        // flag: error-diffusion dither to eight colours
    uint8_t keep_screen;   // flag: leave the graphics screen at the end
    uint8_t force_ega;     // flag: the EGA mode 10h (640x350) on a VGA as well
};

extern Settings settings;
