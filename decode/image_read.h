// Reads of the file image that never pass its end: a position at or past
// file_length reads as 0, so a short or damaged file goes on as if its
// missing bytes were 0.  Both decoders read the image only through these
// (or after comparing with file_length themselves, for a run of bytes).
#pragma once

#include <cstdint>

#include "common/shared.h"

inline uint8_t image_byte(uint32_t position) {
    return position < file_length ? file_image[position] : 0;
}

// The most bytes image_bytes hands out: a 256-entry palette.
constexpr uint32_t image_copy_bytes = 768;

// count bytes (at most image_copy_bytes) from position: the image's own
// bytes when it holds them all, else a copy of those it holds followed by
// zeros.  The copy lasts until the next call.
const uint8_t* image_bytes(uint32_t position, uint32_t count);
