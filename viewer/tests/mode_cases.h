// SPDX-License-Identifier: GPL-3.0-or-later
// The video mode that option words choose for the next picture, on each
// adapter: one table for the option tests (the mode entered) and for QUELO
// as a program (the size of the snapshot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mode_cases {

struct Case {
    const char* adapter;
    std::vector<std::string> words;  // option words without their "-"
    uint16_t mode;                   // BIOS or VESA mode number
    int width, height;
};

inline const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"svga", {}, 0x12, 640, 480},
        {"ega", {}, 0x10, 640, 350},
        // -e: the EGA mode on every adapter, until a reset or a -# that
        // turns the Super VGA mode on.
        {"svga", {"e"}, 0x10, 640, 350},
        {"svga", {"E"}, 0x10, 640, 350},
        {"vga", {"e"}, 0x10, 640, 350},
        {"ega", {"e"}, 0x10, 640, 350},
        {"svga", {"E", "#260"}, 0x104, 1024, 768},
        {"svga", {"#260", "e"}, 0x10, 640, 350},
        {"svga", {"e", "#106"}, 0x6A, 800, 600},
        {"svga", {"#", "e", "#"}, 0x10, 640, 350},
        {"svga", {"e", "#"}, 0x6A, 800, 600},
        {"vga", {"e", "#260"}, 0x12, 640, 480},
        {"svga", {"e", "-"}, 0x12, 640, 480},
        {"svga", {"e", "-", "#260"}, 0x104, 1024, 768},
        // -#: toggled without a number (65535 is none), a BIOS number at
        // 800x600, a VESA number at its own size, refused to the VGA mode.
        {"svga", {"#"}, 0x6A, 800, 600},
        {"svga", {"#", "#"}, 0x12, 640, 480},
        {"svga", {"#A"}, 0x12, 640, 480},
        {"svga", {"#", "#a"}, 0x12, 640, 480},
        {"svga", {"#65535"}, 0x6A, 800, 600},
        {"svga", {"#106"}, 0x6A, 800, 600},
        {"svga", {"#258"}, 0x102, 800, 600},
        {"svga", {"#260"}, 0x104, 1024, 768},
        {"svga", {"#A262"}, 0x106, 1280, 1024},
        {"svga", {"#300"}, 0x12, 640, 480},
        {"svga", {"#260", "-"}, 0x12, 640, 480},
        {"svga", {"#260", "/", "#"}, 0x104, 1024, 768},
        {"svga", {"#260", "#"}, 0x12, 640, 480},
        {"vga", {"#260"}, 0x12, 640, 480},
        {"ega", {"#260"}, 0x10, 640, 350},
    };
    return table;
}

}  // namespace mode_cases
