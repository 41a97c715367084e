// SPDX-License-Identifier: GPL-3.0-or-later
// The constant rules of the MAG and MKI formats: signatures, field
// positions and the copy vectors.  Shared by the picture library, the
// viewer's decoders and the project's encoder, so that each rule is written
// down once.
#pragma once

#include <array>
#include <cstdint>

namespace picture::format {

constexpr int signature_bytes = 8;
constexpr char mag_signature[] = "MAKI02  ";
constexpr char mki_a_signature[] = "MAKI01A ";  // rows XOR-ed at distance 2
constexpr char mki_b_signature[] = "MAKI01B ";  // rows XOR-ed at distance 4

// The end of the text in front of a MAG header; the header follows it.
constexpr uint8_t text_end = 0x1A;

// MAG: the text after the signature.
constexpr int mag_machine_bytes = 4;
constexpr int mag_user_bytes = 18;

// MAG header, from its first byte (the byte after the first 1Ah); numbers
// little-endian, positions signed 16-bit.
constexpr int mag_machine_type_at = 1;
constexpr int mag_machine_flags_at = 2;
constexpr int mag_screen_mode_at = 3;  // bit 0 200 lines, bits 1+2 digital 8 colours, bit 7 256
constexpr int mag_x_start_at = 4;
constexpr int mag_y_start_at = 6;
constexpr int mag_x_end_at = 8;  // inclusive
constexpr int mag_y_end_at = 10;
constexpr int mag_flag_a_offset_at = 12;  // 32-bit, from the header's first byte
constexpr int mag_flag_b_offset_at = 16;
constexpr int mag_flag_b_size_at = 20;
constexpr int mag_pixel_offset_at = 24;
constexpr int mag_pixel_size_at = 28;
constexpr int mag_header_bytes = 32;  // the palette follows
constexpr uint8_t mag_line_200 = 0x01;
constexpr uint8_t mag_digital_8 = 0x06;  // both bits
constexpr uint8_t mag_colours_256 = 0x80;

// The cell each MAG copy code takes: dx cells to the left, dy rows above.
// Code 0 takes a new cell from the pixel data.
constexpr std::array<std::array<uint8_t, 2>, 16> copy_vectors = {{{0, 0},
                                                                  {1, 0},
                                                                  {2, 0},
                                                                  {4, 0},
                                                                  {0, 1},
                                                                  {1, 1},
                                                                  {0, 2},
                                                                  {1, 2},
                                                                  {2, 2},
                                                                  {0, 4},
                                                                  {1, 4},
                                                                  {2, 4},
                                                                  {0, 8},
                                                                  {1, 8},
                                                                  {2, 8},
                                                                  {0, 16}}};

// MAG rows: a 16-colour row spans whole units of 8 pixels (one flag byte, two
// cells of four pixels each), a 256-colour row whole groups of 4 pixels (one
// flag byte, two cells of two pixels each), from the unit or group holding
// x_start to the one holding x_end.
constexpr int mag_flag_pixels(bool colours_256) {
    return colours_256 ? 4 : 8;
}

// MKI: always 640 x 400 in 16 colours; numbers big-endian.
constexpr int mki_width = 640;
constexpr int mki_height = 400;
constexpr int mki_units = mki_width / 8;    // units of 8 pixels (four pairs) per row
constexpr int mki_text_end_at = 32;         // the header text lies before the fields
constexpr int mki_flag_b_size_at = 32;      // 16-bit
constexpr int mki_pixel_a_size_at = 34;     // 16-bit: the pixel data of rows 0-199
constexpr int mki_pixel_b_size_at = 36;     // 16-bit: the pixel data of rows 200-399
constexpr int mki_extension_flags_at = 39;  // the low byte of a 16-bit field at 38
constexpr int mki_x_start_at = 40;          // 16-bit: 0
constexpr int mki_y_start_at = 42;          // 16-bit: 0
constexpr int mki_x_end_at = 44;            // 16-bit, one past the last column: 640
constexpr int mki_y_end_at = 46;            // 16-bit, one past the last row: 400
constexpr uint8_t mki_line_200 = 0x01;
constexpr uint8_t mki_never_dither = 0x02;
constexpr int mki_palette_at = 48;  // 16 entries of green, red, blue
constexpr int mki_flag_a_at = 96;   // 100 groups of 10 bytes, one per four rows
constexpr int mki_flag_a_group_bytes = mki_units / 8;
constexpr int mki_flag_a_bytes = mki_height / 4 * mki_flag_a_group_bytes;
constexpr int mki_flag_b_at = mki_flag_a_at + mki_flag_a_bytes;
constexpr int mki_xor_distance_a = 2;
constexpr int mki_xor_distance_b = 4;

}  // namespace picture::format
