// SPDX-License-Identifier: GPL-3.0-or-later
// The input of the picture library's fuzz targets: one byte of choices,
// then the file image.
//   bits 0-1  signature: 0 the image's own, 1 "MAKI02  ", 2 "MAKI01A ",
//             3 "MAKI01B " in place of its first 8 bytes (so that every
//             input reaches a decoder, whatever its start)
//   bit 2     the limits: 640 x 480 instead of 4096 x 4096
//   bit 3     to_rgb with 200-line rows doubled
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/format.h"
#include "picture/picture.h"

namespace fuzz {

struct PictureInput {
    std::vector<uint8_t> image;
    picture::Limits limits;
    bool double_200_lines = false;
};

inline PictureInput picture_input(const uint8_t* data, size_t size) {
    PictureInput in;
    if (size == 0) return in;
    const uint8_t choice = data[0];
    in.image.assign(data + 1, data + size);
    static const char* const signatures[] = {nullptr, picture::format::mag_signature,
                                             picture::format::mki_a_signature,
                                             picture::format::mki_b_signature};
    if (const char* s = signatures[choice & 3]) {
        const size_t n = picture::format::signature_bytes;
        if (in.image.size() < n) in.image.resize(n, 0);
        std::memcpy(in.image.data(), s, n);
    }
    if (choice & 4) {
        in.limits.max_width = 640;
        in.limits.max_height = 480;
    } else {
        in.limits.max_width = in.limits.max_height = 4096;
    }
    in.double_200_lines = (choice & 8) != 0;
    // The image in a block of exactly its length, so that a read past its
    // end is caught.
    in.image.shrink_to_fit();
    return in;
}

}  // namespace fuzz
