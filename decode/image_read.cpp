#include "decode/image_read.h"

#include <cstring>

static uint8_t short_copy[image_copy_bytes];

const uint8_t* image_bytes(uint32_t position, uint32_t count) {
    if (count > image_copy_bytes) count = image_copy_bytes;
    if (position <= file_length && file_length - position >= count) return file_image + position;
    std::memset(short_copy, 0, sizeof short_copy);
    if (position < file_length)
        std::memcpy(short_copy, file_image + position, file_length - position);
    return short_copy;
}
