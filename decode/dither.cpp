// SPDX-License-Identifier: GPL-3.0-or-later
// The eight-colour error-diffusion dither.  A component lights when its
// value plus the error carried to it reaches 255; what is left over goes half
// to the next pixel of the row and half to three pixels of the next row.
// Everything is unsigned 16-bit: additions, comparisons and logical shifts.
#include "decode/dither.h"

#include <bit>
#include <cstring>

#include "pc/pc.h"

DitherState* dither_state;

static constexpr uint16_t palette_entries = 256;

DitherState* create_dither_state(uint16_t width) {
    uint32_t bytes = sizeof(DitherState) + palette_entries * sizeof(DitherComponents) +
                     2u * width * sizeof(DitherComponents);
    void* block = pc::far_alloc(bytes);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, bytes);
    DitherState* state = static_cast<DitherState*>(block);
    // The palette and the two error rows follow the fields in the same block.
    DitherComponents* palette = reinterpret_cast<DitherComponents*>(state + 1);
    state->error_row_size = static_cast<uint16_t>(width * sizeof(DitherComponents));
    state->palette = palette;
    state->error_above = palette + palette_entries;
    state->error_below = palette + palette_entries + width;
    return state;
}

void free_dither_state(DitherState* state) {
    if (state != nullptr) pc::far_free(state);
}

void set_dither_palette_entry(DitherState* state, uint16_t index, uint8_t red, uint8_t green,
                              uint8_t blue) {
    DitherComponents& entry = state->palette[index];
    entry.green = green;
    entry.red = red;
    entry.blue = blue;
}

void set_dither_last_column(DitherState* state, uint16_t last) {
    state->last_column = last;
}

void reset_dither_row(DitherState* state) {
    DitherComponents* collected = state->error_below;
    state->error_below = state->error_above;
    state->error_above = collected;
    std::memset(state->error_below, 0, state->error_row_size);
    state->carry_r = 0;
    state->carry_g = 0;
    state->carry_b = 0;
    state->column = 0;
}

static inline uint16_t dither_add16(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(a + b);
}

// One component: the sum, less 255 when it lit (lit is then 1, else 0).
// Written without branches: whether a component lights is as good as
// random from pixel to pixel, so a branch would mispredict about half the time.
static inline uint16_t dither_diffuse(uint16_t value, uint16_t above, uint16_t carry,
                                      uint8_t* lit) {
    uint16_t sum = dither_add16(dither_add16(value, above), carry);
    uint16_t over = sum >= 255 ? 1 : 0;
    *lit = static_cast<uint8_t>(over);
    return static_cast<uint16_t>(sum - (static_cast<uint16_t>(0 - over) & 255));
}

static inline void dither_add_share(DitherComponents& entry, uint16_t red, uint16_t green,
                                    uint16_t blue) {
    entry.red = dither_add16(entry.red, red);
    entry.green = dither_add16(entry.green, green);
    entry.blue = dither_add16(entry.blue, blue);
}

// Byte j of entry v is bit 7 - j of v: the 8 pixels of a plane byte, left first.
struct PlaneBitTable {
    uint8_t bits[256][8];
};
static constexpr PlaneBitTable make_plane_bit_table() {
    PlaneBitTable table{};
    for (int v = 0; v < 256; ++v)
        for (int j = 0; j < 8; ++j) table.bits[v][j] = static_cast<uint8_t>((v >> (7 - j)) & 1);
    return table;
}
static constexpr PlaneBitTable plane_bits = make_plane_bit_table();

// Bit k of each of the eight codes at codes, code 0 in bit 7.  With the
// bytes read as one little-endian word, the multiplication moves bit 8j
// (byte j) to bit 63 - j, and no two products meet above bit 55.
static inline uint8_t gather_plane_bits(const uint8_t* codes, int k) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t word;
        std::memcpy(&word, codes, 8);
        uint64_t bits = (word >> k) & 0x0101010101010101u;
        return static_cast<uint8_t>((bits * 0x8040201008040201u) >> 56);
    } else {
        uint8_t out = 0;
        for (int j = 0; j < 8; ++j) out = static_cast<uint8_t>((out << 1) | ((codes[j] >> k) & 1));
        return out;
    }
}

// The row's 640 colour indices are gathered from the planes, dithered as one
// row and spread back.  A
// table entry holds each pixel's bit in a byte of its own, so the four
// planes' entries, shifted by their plane number and OR-ed, are the eight
// indices.
void dither_plane_row(const uint8_t* source, uint8_t* target, uint16_t stride) {
    constexpr uint16_t bytes = 80, pixels = 8 * bytes;
    uint8_t indices[pixels];
    uint8_t codes[pixels];
    for (uint16_t b = 0; b < bytes; ++b) {
        uint64_t plane[4];
        for (int k = 0; k < 4; ++k)
            std::memcpy(&plane[k], plane_bits.bits[source[b + k * stride]], 8);
        uint64_t index = plane[0] | (plane[1] << 1) | (plane[2] << 2) | (plane[3] << 3);
        std::memcpy(indices + 8 * b, &index, 8);
    }
    dither_row(dither_state, indices, pixels, codes);
    for (uint16_t b = 0; b < bytes; ++b) {
        const uint8_t* code = codes + 8 * b;
        for (int k = 0; k < 4; ++k) target[b + k * stride] = gather_plane_bits(code, k);
    }
}

void dither_row(DitherState* state, const uint8_t* indices, uint16_t count, uint8_t* codes) {
    // After reset_dither_row the row below is clear and only this row adds
    // to it.  Entry x - 1 of the row below then holds the right share of
    // pixel x - 2, the below share of pixel x - 1 and the left share of
    // pixel x: it is written once, when pixel x is done.  At column 0 the
    // left share of pixel 0 stands in for the missing pixel -1, and at the
    // last column its right share lands below it.
    static constexpr uint8_t code_of_lit[8] = {0, 12, 10, 14, 9, 13, 11, 15};
    const DitherComponents* palette = state->palette;
    const DitherComponents* above = state->error_above;
    DitherComponents* below = state->error_below;
    uint16_t carry_r = 0, carry_g = 0, carry_b = 0;
    uint16_t two_r = 0, two_g = 0, two_b = 0;  // the share of pixel x - 2 for entry x - 1
    uint16_t one_r = 0, one_g = 0, one_b = 0;  // the below share of pixel x - 1
    for (uint16_t x = 0; x < count; ++x) {
        const DitherComponents& colour = palette[indices[x]];
        const DitherComponents& from_above = above[x];
        uint8_t lit_r, lit_g, lit_b;
        uint16_t rest_r = dither_diffuse(colour.red, from_above.red, carry_r, &lit_r);
        uint16_t rest_g = dither_diffuse(colour.green, from_above.green, carry_g, &lit_g);
        uint16_t rest_b = dither_diffuse(colour.blue, from_above.blue, carry_b, &lit_b);
        codes[x] = code_of_lit[lit_r | (lit_g << 1) | (lit_b << 2)];
        carry_r = rest_r >> 1;
        carry_g = rest_g >> 1;
        carry_b = rest_b >> 1;
        if (x == 0) {
            two_r = carry_r >> 1;
            two_g = carry_g >> 1;
            two_b = carry_b >> 1;
        } else {
            DitherComponents& entry = below[x - 1];
            entry.red = dither_add16(dither_add16(two_r, one_r), carry_r >> 1);
            entry.green = dither_add16(dither_add16(two_g, one_g), carry_g >> 1);
            entry.blue = dither_add16(dither_add16(two_b, one_b), carry_b >> 1);
            two_r = one_r;
            two_g = one_g;
            two_b = one_b;
        }
        one_r = carry_r >> 2;
        one_g = carry_g >> 2;
        one_b = carry_b >> 2;
    }
    // The last pixel's entry: the share of the pixel before it and its own
    // below share, with its right share when it stands in the last column,
    // else that share goes to the next entry.
    uint16_t end = count - 1;
    DitherComponents& entry = below[end];
    entry.red = dither_add16(two_r, one_r);
    entry.green = dither_add16(two_g, one_g);
    entry.blue = dither_add16(two_b, one_b);
    if (end == state->last_column) {
        dither_add_share(entry, one_r, one_g, one_b);
    } else {
        dither_add_share(below[count], one_r, one_g, one_b);
    }
    state->carry_r = carry_r;
    state->carry_g = carry_g;
    state->carry_b = carry_b;
    state->column = count;
}
