// PNG files of pictures: indexed with the picture's palette (4 bits a pixel
// for 16 colours, 8 for 256) or 8-bit RGB, with text chunks and the pixel
// aspect, written through libpng to a stdio stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace convert {

struct PngText {
    std::string key;
    std::string text;
    bool utf8 = false;  // iTXt (UTF-8); else tEXt (Latin-1, here ASCII)
};

struct PngImage {
    int width = 0, height = 0;
    // Indexed: one index a byte, rows row_stride bytes apart; palette holds
    // palette_size red, green, blue triples (16 gives 4 bits a pixel).
    // RGB: palette is null and each row holds width * 3 bytes.
    const uint8_t* pixels = nullptr;
    size_t row_stride = 0;
    const uint8_t* palette = nullptr;
    int palette_size = 0;
    // Each stored row written this many times (2 for a 200-line picture
    // shown as the PC's screen showed it).
    int row_repeat = 1;
    // Pixels twice as tall as wide, recorded in pHYs (x 2, y 1 per unit).
    bool aspect_1_2 = false;
    std::vector<PngText> texts;
};

// zlib's level for the pixel data: 2 is little larger than the default 6
// on these pictures and several times as fast.
constexpr int png_compression_level = 2;

// Writes image to out (not closed).  False with a message in *error when
// libpng or the stream fails.
bool write_png(FILE* out, const PngImage& image, std::string* error);

}  // namespace convert
