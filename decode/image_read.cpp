// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/image_read.h"

#include <cstring>

const uint8_t* image_window(uint32_t position, uint32_t count, uint8_t* spare) {
    if (position <= file_length && file_length - position >= count) return file_image + position;
    uint32_t have = position < file_length ? file_length - position : 0;
    if (have != 0) std::memcpy(spare, file_image + position, have);
    std::memset(spare + have, 0, count - have);
    return spare;
}

static uint8_t short_copy[image_copy_bytes];

const uint8_t* image_bytes(uint32_t position, uint32_t count) {
    if (count > image_copy_bytes) count = image_copy_bytes;
    return image_window(position, count, short_copy);
}
