// SPDX-License-Identifier: GPL-3.0-or-later
// What the library's modules share: the layout a header gives, found once
// and used by both the header reader and the pixel decoders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "picture/image.h"
#include "picture/picture.h"

namespace picture::detail {

// Where a MAG picture's streams lie and how its rows are laid out.
struct MagLayout {
    size_t header = 0;                            // position of the header's first byte
    uint64_t flag_a = 0, flag_b = 0, pixels = 0;  // stream positions (may lie past the end)
    int span_start = 0;                           // first pixel column of each row's span
    int flag_bytes = 0;                           // flag bytes (flag A bits) per row
    int span_width = 0;  // pixels of a row's span: flag_bytes x 8 (16 colours) or x 4 (256)
};

struct MkiLayout {
    uint64_t pixels = 0;  // 1096 + flag B size
    int xor_distance = 2;
};

// The header, its layout and every test made before allocating.
Result read_mag_header(const Image& image, Header* header, MagLayout* layout, const Limits& limits);
Result read_mki_header(const Image& image, Format format, Header* header, MkiLayout* layout,
                       const Limits& limits);

// The pixels, into picture->indices (sized here); returns damaged.
bool decode_mag_pixels(const Image& image, const Header& header, const MagLayout& layout,
                       std::vector<uint8_t>* indices);
bool decode_mki_pixels(const Image& image, const MkiLayout& layout, std::vector<uint8_t>* indices);

// count palette entries from at, as red, green, blue (the file stores
// green, red, blue).
void read_palette(const Image& image, size_t at, int count,
                  std::vector<std::array<uint8_t, 3>>* palette);

Result failure(Error error, std::string message);

// The picture's colours as 4-byte words, index by index: red, green, blue
// and 255 in memory order; entries the palette lacks are black.
using ColourTable = std::array<uint32_t, 256>;
ColourTable colour_table(const Picture& picture);

// count indices as pixels of pixel_bytes bytes each (3: red, green, blue;
// 4: and alpha), one 4-byte word a pixel.
void put_colours(const ColourTable& colours, const uint8_t* indices, size_t count,
                 size_t pixel_bytes, uint8_t* out);

}  // namespace picture::detail
