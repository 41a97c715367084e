// SPDX-License-Identifier: GPL-3.0-or-later
// What start-up makes of each adapter, for a run of the one word -k: one
// table for the start-up test and for QUELO as a program.
#pragma once

#include <string>
#include <vector>

namespace adapter_cases {

struct Case {
    const char* adapter;
    int status;
    std::string out;  // the bytes written
};

inline const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"cga", 1, "Not found EGA BIOS\r\n"},
        {"ega64", 1, "VRAM is less than 256KB\r\n"},
        {"ega128", 1, "VRAM is less than 256KB\r\n"},
        {"ega192", 1, "VRAM is less than 256KB\r\n"},
        {"mono", 1, "Monochrome CRT mode\r\n"},
        {"ega", 0, "\033[0m"},  // attributes back to normal at the end
        {"vga", 0, "\033[0m"},
        {"svga", 0, "\033[0m"},
    };
    return table;
}

}  // namespace adapter_cases
