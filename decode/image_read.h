// SPDX-License-Identifier: GPL-3.0-or-later
// Reads of the file image that never pass its end: a position at or past
// file_length reads as 0, so a short or damaged file goes on as if its
// missing bytes were 0.  Both decoders read the image only through these.
#pragma once

#include <cstdint>

#include "common/shared.h"

inline uint8_t image_byte(uint32_t position) {
    return position < file_length ? file_image[position] : 0;
}

// count bytes from position for a run of reads: the image's own when it
// holds them all, else spare (count bytes of the caller's) filled with
// those it holds and zeros.
const uint8_t* image_window(uint32_t position, uint32_t count, uint8_t* spare);

// The most bytes image_bytes hands out: a 256-entry palette.
constexpr uint32_t image_copy_bytes = 768;

// count bytes (at most image_copy_bytes) from position, as image_window
// gives them, the copy lasting until the next call.
const uint8_t* image_bytes(uint32_t position, uint32_t count);
