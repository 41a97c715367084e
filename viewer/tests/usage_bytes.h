// SPDX-License-Identifier: GPL-3.0-or-later
// The usage text as it reaches the console, byte for byte (CR LF line ends,
// an empty line after it), for the tests of start-up and of the program.
#pragma once

#include <string>

inline const std::string usage_bytes =
    "QUELO: shows MAG and MKI pictures on EGA, VGA and Super VGA (VESA) screens\r\n"
    "Usage:  QUELO [-options ...] filename[.mag|.mki] [...]\r\n"
    "  option:\r\n"
    "    --    = force to set default mode (except SVGA BIOSmode setting)\r\n"
    "    -w[n] = Waiting (n) in 1/10 sec. (Default: n=20 (2.0sec))\r\n"
    "    -k    = Key waiting after each display\r\n"
    "    -t[n] = Tone (n)% (Default: n=100)\r\n"
    "    -m    = Monochrome 16 greys\r\n"
    "    -d    = Dither with standard 8 Colors\r\n"
    "    -v    = reVerse\r\n"
    "    -o    = Overwrite (not clear screen)\r\n"
    "    -i    = Inhibit comment\r\n"
    "    -r    = Remain (keep) graphics screen at last\r\n"
    "    -a    = ANSI escape-sequence inhibit\r\n"
    "    -e    = EGA mode\r\n"
    "    -p[n] = display Portion (n=0:Left, 1:Center(Default), 2:Right)\r\n"
    "    -s[n] = Scroll-up mode (n=0:No(Default), 1:Soft, 2:Hard)\r\n"
    "    -#[n] = SVGA 800x600 (Default: n=106[BIOSmode]) or\r\n"
    "            VESA 16color (258:800x600, 260:1024x768, 262:1280x1024)\r\n"
    "  An option may also begin with \"/\" (/k); a word with a further \"/\" is a\r\n"
    "  path (/home/me/pics/*.mag; a file in the root directory: /./name.mag)\r\n"
    "  key:\r\n"
    "    ESC, q = end the slide show   TAB = skip to the next picture\r\n"
    "    F11    = full screen          F12 = screenshot (in a window)\r\n"
    "\r\n";
