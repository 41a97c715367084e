// The eight-colour error-diffusion dither.  A component lights when its
// value plus the error carried to it reaches 255; what is left over goes half
// to the next pixel of the row and half to three pixels of the next row.
// Everything is unsigned 16-bit: additions, comparisons and logical shifts.
#include "decode/dither.h"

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

static inline uint16_t add16(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(a + b);
}

// One component: the sum, less 255 when it lit.  Sets lit when it did.
static inline uint16_t diffuse(uint16_t value, uint16_t above, uint16_t carry, uint8_t* lit) {
    uint16_t sum = add16(add16(value, above), carry);
    if (sum >= 255) {
        *lit = 1;
        return static_cast<uint16_t>(sum - 255);
    }
    *lit = 0;
    return sum;
}

static inline void add_share(DitherComponents& entry, uint16_t red, uint16_t green, uint16_t blue) {
    entry.red = add16(entry.red, red);
    entry.green = add16(entry.green, green);
    entry.blue = add16(entry.blue, blue);
}

uint8_t dither_pixel(DitherState* state, uint16_t index) {
    uint16_t x = state->column;
    state->column = add16(x, 1);
    const DitherComponents& colour = state->palette[index];
    const DitherComponents& above = state->error_above[x];

    uint8_t code = 0;
    uint8_t lit;
    uint16_t rest_r = diffuse(colour.red, above.red, state->carry_r, &lit);
    if (lit) code |= 12;
    uint16_t rest_g = diffuse(colour.green, above.green, state->carry_g, &lit);
    if (lit) code |= 10;
    uint16_t rest_b = diffuse(colour.blue, above.blue, state->carry_b, &lit);
    if (lit) code |= 9;

    uint16_t carry_r = rest_r >> 1, carry_g = rest_g >> 1, carry_b = rest_b >> 1;
    state->carry_r = carry_r;
    state->carry_g = carry_g;
    state->carry_b = carry_b;

    // Below: an eighth of the rest; below left a quarter; below right an
    // eighth.  At the row's ends the share with no pixel lands below.
    DitherComponents* below = state->error_below;
    uint16_t eighth_r = carry_r >> 2, eighth_g = carry_g >> 2, eighth_b = carry_b >> 2;
    add_share(below[x], eighth_r, eighth_g, eighth_b);
    uint16_t left = x == 0 ? x : static_cast<uint16_t>(x - 1);
    add_share(below[left], carry_r >> 1, carry_g >> 1, carry_b >> 1);
    uint16_t right = x < state->last_column ? static_cast<uint16_t>(x + 1) : x;
    add_share(below[right], eighth_r, eighth_g, eighth_b);
    return code;
}

void dither_plane_row(const uint8_t* source, uint8_t* target, uint16_t stride) {
    DitherState* state = dither_state;
    for (uint16_t b = 0; b < 80; ++b) {
        uint8_t in0 = source[b], in1 = source[b + stride];
        uint8_t in2 = source[b + 2 * stride], in3 = source[b + 3 * stride];
        uint8_t out0 = 0, out1 = 0, out2 = 0, out3 = 0;
        for (uint8_t bit = 0x80; bit != 0; bit >>= 1) {
            uint16_t index = static_cast<uint16_t>(((in0 & bit) ? 1 : 0) | ((in1 & bit) ? 2 : 0) |
                                                   ((in2 & bit) ? 4 : 0) | ((in3 & bit) ? 8 : 0));
            uint8_t code = dither_pixel(state, index);
            if (code & 1) out0 |= bit;
            if (code & 2) out1 |= bit;
            if (code & 4) out2 |= bit;
            if (code & 8) out3 |= bit;
        }
        target[b] = out0;
        target[b + stride] = out1;
        target[b + 2 * stride] = out2;
        target[b + 3 * stride] = out3;
    }
}
