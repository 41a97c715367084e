// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures back into MAG and MKI file images: the smallest file each format
// allows for the picture's colour indices.
//
// A MAG file's size, for given pixels, depends only on the copy code each
// 2-byte cell of its rows takes: a cell of code 0 costs its two bytes of
// pixel data, and each flag byte (the codes of two cells side by side)
// costs a flag B byte in the rows where it differs from the flag byte
// above it; flag A has one bit per flag byte whatever the codes.  A flag
// byte is XOR-ed only with the one above it, so the columns of flag bytes
// are independent: for each column the encoder finds the cheapest choice of
// codes down its rows (a shortest path through the codes that match each
// cell), which makes the file the smallest the format allows.  No code
// copies from outside the picture (left of a row's first cell or above its
// first row): the viewer's rows hold other data there.
//
// An MKI file's size follows from the pixels alone: from the XOR distance
// on, a pair of pixels is stored XOR-ed with the pair that many rows above;
// pairs of value 0 get no pixel byte and a unit whose four rows of a group
// hold only such pairs gets no flag B bytes.
//
// What else could make a MAG file smaller, and is not done: the pixels of a
// row's span outside the picture (x_start off the grid of flag bytes) could
// take whatever values make more cells match, but the viewer shows them (they
// lie in the units it draws), so they stay 0; the streams could overlap
// where their bytes agree, and the text could end before the 18 bytes of the
// user name, but other readers expect neither.
//
// No global state: encodes may run on any number of threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace picture {

struct EncodeOptions {
    // The MAG copy codes the encoder may use, bit v for code v (1-15); the
    // file is the smallest those codes allow.  Code 0 (pixel data) is always
    // allowed.
    uint16_t mag_codes = 0xFFFE;
    // MAG: flag B padded to an even length, as some encoders write it.
    bool pad_flag_b = false;
    // MKI: every pair gets a pixel byte, also one of 0 (all flag bits set).
    bool every_pair = false;
    // MAG: only positions of 0 to 1023 in x and y, what the viewer shows;
    // without it any position of 16 bits (signed) is written.
    bool viewer_positions = true;
};

// Where the encoder put the parts of a file.
struct EncodeLayout {
    size_t header = 0;  // MAG: position of the header (after the text's 1Ah); MKI: 0
    // MAG: offsets from the header, as the header holds them.  MKI: the
    // flag B size, and the pixel data's position in the file and size.
    uint32_t flag_a_offset = 0;
    uint32_t flag_b_offset = 0;
    uint32_t flag_b_size = 0;
    uint32_t pixel_offset = 0;
    uint32_t pixel_size = 0;
    std::array<uint32_t, 16> code_counts{};  // MAG: cells written with each copy code
    uint32_t flag_a_bits = 0;                // MKI: set flag A bits
    std::vector<uint32_t> row_end;           // position in the file after each row's pixel data
};

// The MAG user name and machine code take this many bytes; MKI's header
// text (machine code and user name, as real files carry them) at most
// mki_text_bytes.
constexpr size_t mki_text_bytes = 23;

// Writes the picture as header.format says: MAG of header.colours (16 or
// 256) at its position, with the screen mode bits (line_200, digital_8, and
// the bits of screen_mode that have no flag of their own), machine_type,
// machine_flags, the machine code (4 bytes, padded with spaces), the user
// name (18 bytes, padded with spaces) and the comment, all CP932 bytes; or
// MKI ("MAKI01A " or "MAKI01B "), 640 x 400 in 16 colours at (0, 0), with
// its header text (header.comment), line_200 and never_dither, and the
// size fields that real files carry.  A palette shorter than the colours
// is padded with black.  The texts of a decoded picture are written back
// as they were read, so that decode(encode(p)) gives p again.
//
// Fails with Error::bad_picture (and *file empty) for a picture neither
// format can hold: a MAG picture outside 0-1023 in x or y (what the viewer
// shows; with viewer_positions off, outside 16-bit signed numbers), an MKI
// picture of another size, an index beyond the colours, a
// palette of more entries, a text too long or holding 00h or 1Ah (the
// bytes that end a text).
Result encode(const Picture& picture, std::vector<uint8_t>* file, const EncodeOptions& options = {},
              EncodeLayout* layout = nullptr);

}  // namespace picture
