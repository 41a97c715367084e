// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files of pictures and screens, every PNG the programs write: indexed
// with a palette (4 bits a pixel for up to 16 colours, 8 for more) or 8-bit
// RGB, with text chunks and the pixel aspect.  The image data is one zlib
// stream made by libdeflate in one piece; the chunks around it (IHDR, PLTE,
// pHYs, tEXt/iTXt, IDAT, IEND) are written here, their CRCs from libdeflate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace png {

struct PngText {
    std::string key;
    std::string text;
    bool utf8 = false;  // iTXt (UTF-8); else tEXt (Latin-1, here ASCII)
};

// libdeflate's level for the image data (0-12): measured on the pictures
// and screens the programs write (BM_PngPicture in bench/png_bench.cpp, every
// level), level 2 is the fastest, its files a little smaller than level 1's,
// and the higher ones buy a few per cent for several times its time.
constexpr int png_compression_level = 2;

struct PngImage {
    int width = 0, height = 0;
    // Indexed: palette holds palette_size red, green, blue triples (up to
    // 16 gives 4 bits a pixel); pixels hold one index a byte, or with
    // packed_4_bits two (the left one in the high 4 bits, as the PNG stores
    // them).  RGB: palette is null and each row holds width * 3 bytes.
    // Rows are row_stride bytes apart.
    const uint8_t* pixels = nullptr;
    size_t row_stride = 0;
    const uint8_t* palette = nullptr;
    int palette_size = 0;
    bool packed_4_bits = false;
    // Each stored row written this many times (2 for a 200-line picture
    // shown as the PC's screen showed it).
    int row_repeat = 1;
    // Pixels twice as tall as wide, recorded in pHYs (x 2, y 1 per unit).
    bool aspect_1_2 = false;
    std::vector<PngText> texts;
    int compression_level = png_compression_level;
};

// The most memory encode_png (and write_png) takes for an image of this
// shape beside the image itself: the filtered rows, the room for their
// compressed data, the file made of it and the compressor.  palette_size
// 0: RGB.
uint64_t png_memory(int width, int height, int row_repeat, int palette_size);

// The whole PNG file of image.  False with a message in *error when the
// image is not one the writer takes (no pixels, a size out of PNG's range,
// a palette of no or more than 256 colours) or memory runs out.
bool encode_png(const PngImage& image, std::vector<uint8_t>* file, std::string* error);

// Writes image to out (not closed).  False with a message in *error when
// it cannot be encoded or the stream fails.
bool write_png(FILE* out, const PngImage& image, std::string* error);

}  // namespace png
