// SPDX-License-Identifier: GPL-3.0-or-later
// The eight-colour error-diffusion dither.
#pragma once

#include <cstdint>

struct DitherComponents {
    uint16_t green, red, blue;
};

// One block: the fields, then the 256-entry palette, then two error rows.
struct DitherState {
    uint16_t carry_r, carry_g, carry_b;
    uint16_t column;
    uint16_t last_column;
    uint16_t error_row_size;  // bytes of one error row: 6 x width
    DitherComponents* palette;
    DitherComponents* error_above;
    DitherComponents* error_below;
};

// The program's one DitherState, made at start-up.
extern DitherState* dither_state;

DitherState* create_dither_state(uint16_t width);
void free_dither_state(DitherState* state);
void set_dither_palette_entry(DitherState* state, uint16_t index, uint8_t red, uint8_t green,
                              uint8_t blue);
void set_dither_last_column(DitherState* state, uint16_t last);
void reset_dither_row(DitherState* state);
void dither_plane_row(const uint8_t* source, uint8_t* target, uint16_t stride);

// Dithers one row of count palette indices (1 to last_column + 1 of them)
// into count colour codes, left to right from column 0, after
// reset_dither_row.  Each pixel is one step of the diffusion: a component
// lights when its value plus the error from above and the carry reaches
// 255; of the rest s, s >> 1 goes on to the next pixel, s >> 2 below left,
// s >> 3 below and s >> 3 below right (at the row's ends the missing
// neighbour's share lands below).  The row's shares are summed in
// registers, so each entry of the row below is written once.  Leaves the
// carries of the last pixel and column count.
void dither_row(DitherState* state, const uint8_t* indices, uint16_t count, uint8_t* codes);
