// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard while a picture is decoded: polled once before every row.
#pragma once

#include <cstdint>

#include "common/keyboard.h"
#include "common/shared.h"

// 1 when TAB stops the picture, or ESC stops it and ends the slide show
// (abort_requested); any other key is read and dropped.  0: go on.
inline uint8_t key_stops_picture() {
    if (!key_available()) return 0;
    uint8_t key = read_key();
    if (key == key_tab) return 1;
    if (key == key_esc) {
        abort_requested = 1;
        return 1;
    }
    return 0;
}
