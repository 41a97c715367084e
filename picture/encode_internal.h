// SPDX-License-Identifier: GPL-3.0-or-later
// What the encoder's modules share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/encode.h"

namespace picture::detail {

// The picture's size, colours, indices and palette have been tested.
Result encode_mag(const Picture& picture, const EncodeOptions& options, std::vector<uint8_t>* file,
                  EncodeLayout* layout);
Result encode_mki(const Picture& picture, const EncodeOptions& options, std::vector<uint8_t>* file,
                  EncodeLayout* layout);

Result bad_picture(std::string message);
// A text of at most limit bytes without the bytes that end a text.
Result check_text(const std::string& text, size_t limit, const char* what);

inline void put_le16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t* at, uint32_t v) {
    put_le16(at, v);
    put_le16(at + 2, v >> 16);
}
inline void put_be16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v >> 8);
    at[1] = uint8_t(v);
}

// The palette as the files store it: green, red, blue; black past the end
// of the picture's palette.
inline void put_palette(uint8_t* at, const Picture& picture, int entries) {
    for (int i = 0; i < entries; ++i, at += 3) {
        if (size_t(i) >= picture.palette.size()) {
            at[0] = at[1] = at[2] = 0;
            continue;
        }
        const auto& rgb = picture.palette[size_t(i)];
        at[0] = rgb[1];
        at[1] = rgb[0];
        at[2] = rgb[2];
    }
}

}  // namespace picture::detail
