// SPDX-License-Identifier: GPL-3.0-or-later
// A PNG file image read for encoding: its pixels as the file's own palette
// indices (an indexed PNG) or as 8-bit red, green, blue, its Comment and
// Author texts, and whether its pixels are twice as tall as wide.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace convert {

struct PngInput {
    int width = 0, height = 0;
    // An indexed PNG: one index a pixel and the palette (red, green, blue),
    // its transparency left aside.  Otherwise rgb holds 3 bytes a pixel:
    // grey as grey, 16 bits a channel rounded to 8, and a pixel with alpha
    // put over black, as the PC's screen shows what lies behind a picture.
    bool indexed = false;
    std::vector<uint8_t> indices;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> rgb;
    std::string comment, author;  // UTF-8 (iTXt, or tEXt's Latin-1 converted), empty when none
    bool tall_pixels = false;     // pHYs says pixels twice as tall as wide (2:1)
};

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
bool is_png(const uint8_t* data, size_t size);

// Reads a PNG of at most max_side pixels a side; false with a message in
// *error ("not a PNG picture", "1280 x 1024 pixels, larger than 1024 x
// 1024", libpng's complaint about a damaged file).
bool read_png(const uint8_t* data, size_t size, int max_side, PngInput* out, std::string* error);

}  // namespace convert
