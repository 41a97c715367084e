// The project's own MKI encoder, for tests and the bundled sample pictures.
//
// An MKI file, always 640 x 400 pixels in 16 colours (numbers of two bytes
// big-endian):
//   0   "MAKI01A " or "MAKI01B ", then the header text and the byte 1Ah
//       (the rest of bytes 8-31 are 0)
//   32  flag B size (2 bytes)
//   34  pixel data size (2 bytes; FFFFh when larger)
//   39  extension flags: bit 0 200-line picture, bit 1 never dither
//   48  palette: 16 entries of green, red, blue
//   96  flag A: 1000 bytes, one bit per unit of 8 pixels for each group of
//       four rows, most significant bit first
//   1096  flag B: two bytes of four flag nibbles (rows 4g to 4g+3, high
//       nibble first) for each set flag A bit
//   then the pixel data: one byte per set flag nibble bit (8 for pair 0 of
//       the unit down to 1 for pair 3), rows top to bottom, units left to
//       right; the byte is the pair's two colour codes (left pixel in the
//       high nibble), XOR-ed from row d on with the same pair d rows above,
//       d = 2 for "MAKI01A " and 4 for "MAKI01B ".
// A pair whose byte is 0 gets a clear nibble bit; a unit whose four
// nibbles are 0 gets a clear flag A bit.  Bytes 36-38 and 40-47 are 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/format.h"

namespace magenc {

constexpr int mki_width = picture::format::mki_width;
constexpr int mki_height = picture::format::mki_height;
constexpr size_t mki_text_limit = 23;  // header text bytes after the signature

struct MkiPicture {
    bool kind_b = false;        // "MAKI01B " (XOR distance 4), else "MAKI01A " (distance 2)
    bool line_200 = false;      // extension flag bit 0: each row shown twice
    bool never_dither = false;  // extension flag bit 1
    std::vector<std::array<uint8_t, 3>> palette;  // green, red, blue; at most 16
    std::vector<uint8_t> pixels;                  // 640 x 400 colour codes 0-15, rows top to bottom
    std::string text;  // header text after the signature (Shift-JIS allowed)
};

struct MkiOptions {
    // Every pair gets a pixel byte, also one of 0: all flag A and nibble
    // bits set, a file of 145,096 bytes.
    bool every_pair = false;
};

// What the encoder wrote, for tests that need to know the layout.
struct MkiLayout {
    uint32_t flag_b_size = 0;
    uint32_t pixel_offset = 0;  // 1096 + flag_b_size
    uint32_t pixel_size = 0;
    uint32_t flag_a_bits = 0;       // set flag A bits
    std::vector<uint32_t> row_end;  // file position after each row's pixel bytes
};

// Throws std::invalid_argument for a picture it cannot write: a pixel count
// other than 640 x 400, a code of 16 or more, more than 16 palette entries,
// a header text of more than 23 bytes or holding 00h or 1Ah.  A shorter
// palette is padded with black.
std::vector<uint8_t> encode_mki(const MkiPicture& picture, const MkiOptions& options = {},
                                MkiLayout* layout = nullptr);

}  // namespace magenc
