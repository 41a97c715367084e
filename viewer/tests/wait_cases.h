// SPDX-License-Identifier: GPL-3.0-or-later
// The waits after three files that each fail to load with one line ("Not
// enough memory": they are empty), under each wait setting and keystroke
// script: one table for the slide show's own test and for QUELO as a
// program.
#pragma once

#include <cstdint>
#include <vector>

namespace wait_cases {

struct Case {
    const char* options;  // one option word
    const char* keys;     // QUELO_KEYS
    int loaded;           // files that reached the loader
    uint32_t waits;       // waits begun
    uint8_t aborted;      // ESC ended the slide show
};

inline const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"-k", "", 3, 3, 0},  // each wait answered by the batch space key
        {"-k", "esc", 1, 1, 1},
        {"-k", "x esc", 2, 2, 1},
        {"-k", "tab esc", 2, 2, 1},
        {"-k", "tab tab tab", 3, 3, 0},  // TAB in a wait is any key
        {"-k", "w3:esc", 3, 3, 1},
        {"-k", "w2:ESC", 2, 2, 1},
        {"-k-w0", "esc", 3, 0, 0},  // no wait: the ESC is never typed
        {"-w", "", 3, 3, 0},
        {"-w", "x esc", 2, 2, 1},
        {"-w1", "w2:esc", 2, 2, 1},
        {"-w5", "esc", 1, 1, 1},
        {"-w0", "esc", 3, 0, 0},
        {"-w3277", "p4:esc", 3, 3, 0},  // negative: one poll per wait, the ESC comes too late
        {"-w6553", "p4:esc", 3, 3, 0},
        {"-w6554", "p4:esc", 1, 1, 1},  // 40 hundredths
        {"-w20", "p4:esc", 1, 1, 1},
    };
    return table;
}

}  // namespace wait_cases
