// SPDX-License-Identifier: GPL-3.0-or-later
// State shared by the viewer, the decoders and the display code: the
// working buffers made at start-up, the file image made by the loader, and
// the flag that ends the slide show.
#pragma once

#include <cstdint>

// Set to 1 when the user presses ESC during decoding or a wait; never cleared.
extern uint8_t abort_requested;

// Bytes per plane of the PlaneRow (128), set at start-up.
extern uint16_t plane_stride;

// The PlaneRow: four planes of plane_stride bytes, plane k at byte k * plane_stride.
extern uint8_t* plane_row;

// The RowRing: 17 rows of 1024 bytes in one block; row_ring[i] is row i.
constexpr int row_ring_rows = 17;
constexpr int row_ring_row_bytes = 1024;
extern uint8_t** row_ring;

// The FlagLine: the decoders' 320-byte flag buffer.
constexpr int flag_line_bytes = 320;
extern uint8_t* flag_line;

// The current file, whole: file_length bytes at file_image (null when none).
extern uint8_t* file_image;
extern uint32_t file_length;
// 0 unrecognised, 1 "MAKI01A ", 2 "MAKI01B ", 3 "MAKI02  ".
extern uint8_t file_kind;
// For kind 3: the position in file_image of the MAG header (after the first 1Ah).
extern uint32_t mag_header;
