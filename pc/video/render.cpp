// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitor shows, made from the video hardware's state alone.
//
// Planar modes: display line y shows the row at start + y * pitch (pitch =
// CRTC offset x 2 bytes) while y <= line compare, and below it the rows from
// address 0.  Each pixel's 4 bits (masked by the colour plane enable) pick
// an attribute palette register; on a VGA its value picks a DAC entry (with
// the colour select bits), on an EGA its rgbRGB bits give the levels 00h,
// 55h, AAh, FFh (on a monochrome display bit 3 is video, bit 4 intensity).
//
// Text modes: cell i (left to right, top to bottom) holds its character in
// plane 0 and its attribute in plane 1 at address CRTC start + i; the
// character is drawn from the 8x16 code page 437 font in the attribute's
// foreground colour (bits 0-3) on its background (bits 4-6, or 4-7 when
// blinking is off), both through the palette as above.  An 8-line cell
// shows every second line of the glyph; no cursor is drawn.
//
// Both are walked once, into colour numbers 0-15 (the indexed frame); the
// RGB frame is those numbers taken through the 16 colours.
//
// Packed-pixel (256-colour) modes are shown black.

#include <array>
#include <cstring>

#include "pc/video/font.h"
#include "pc/video/vga.h"

namespace pc {

using video::hw;

namespace {

struct Rgb8 {
    uint8_t r, g, b;
};

inline uint8_t widen(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

Rgb8 rgbRGB(uint8_t value) {
    auto level = [&](int primary_bit, int secondary_bit) {
        int l = ((value >> primary_bit) & 1) * 2 + ((value >> secondary_bit) & 1);
        return static_cast<uint8_t>(l * 0x55);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

// IRGB of the CGA's direct-drive monitor, with its dark yellow turned brown.
Rgb8 cga_colour(uint8_t c) {
    uint8_t i = (c & 8) ? 0x55 : 0;
    Rgb8 rgb{static_cast<uint8_t>(((c & 4) ? 0xAA : 0) + i),
             static_cast<uint8_t>(((c & 2) ? 0xAA : 0) + i),
             static_cast<uint8_t>(((c & 1) ? 0xAA : 0) + i)};
    if (c == 6) rgb.g = 0x55;
    return rgb;
}

Rgb8 colour_of(uint8_t pixel) {
    const video::Profile& p = *hw.profile;
    if (p.card == video::Card::cga) return cga_colour(pixel & 0x0F);
    uint8_t value = hw.attr[pixel & hw.attr[0x12] & 0x0F];
    if (p.card == video::Card::ega) {
        if (p.mono) {
            uint8_t grey =
                static_cast<uint8_t>(((value & 0x08) ? 0xAA : 0) + ((value & 0x10) ? 0x55 : 0));
            return {grey, grey, grey};
        }
        return rgbRGB(value);
    }
    uint8_t select = hw.attr[0x14];
    uint8_t index = (hw.attr[0x10] & 0x80)
                        ? static_cast<uint8_t>((value & 0x0F) | ((select & 3) << 4))
                        : static_cast<uint8_t>(value & 0x3F);
    index = static_cast<uint8_t>((index | ((select & 0x0C) << 4)) & hw.pel_mask);
    const uint8_t* e = hw.dac[index];
    return {widen(e[0]), widen(e[1]), widen(e[2])};
}

// Bit p of a plane byte (p = 0 the leftmost pixel, bit 7) moved to the low
// bit of pixel p's 4 bits in a row of 8 pixels packed two a byte, the first
// pixel in the high 4 bits of the most significant byte.
constexpr auto nibble_spread = [] {
    std::array<uint32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        for (int p = 0; p < 8; ++p)
            if (byte & (0x80 >> p)) table[byte] |= 1u << (28 - 4 * p);
    return table;
}();

inline void put_big_endian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

void render_planar_indexed(IndexedFrame& frame, const video::ModeInfo& m) {
    uint32_t pitch = uint32_t{hw.crtc[0x13]} * 2;
    uint32_t start = video::start_address();
    uint32_t lc = video::line_compare();
    uint32_t size = hw.plane_bytes;
    int bytes = m.width / 8;
    for (int y = 0; y < m.height; ++y) {
        uint32_t row = static_cast<uint32_t>(y) <= lc ? start + y * pitch : (y - lc - 1) * pitch;
        uint8_t* out = frame.pixels.data() + std::size_t(y) * frame.stride;
        for (int b = 0; b < bytes; ++b, out += 4) {
            uint32_t word = hw.planes[(row + b) % size];
            uint32_t packed = nibble_spread[word & 0xFF] | nibble_spread[(word >> 8) & 0xFF] << 1 |
                              nibble_spread[(word >> 16) & 0xFF] << 2 |
                              nibble_spread[word >> 24] << 3;
            put_big_endian(out, packed);
        }
    }
}

void render_text_indexed(IndexedFrame& frame, const video::ModeInfo& m) {
    bool blink = hw.profile->card == video::Card::cga || (hw.attr[0x10] & 0x08);
    uint32_t start = video::start_address();
    int cell_height = m.char_height;
    for (int row = 0; row < m.height; ++row) {
        for (int col = 0; col < m.width; ++col) {
            uint32_t address = (start + uint32_t(row) * m.width + col) % hw.plane_bytes;
            uint32_t word = hw.planes[address];
            uint8_t ch = static_cast<uint8_t>(word);
            uint8_t attribute = static_cast<uint8_t>(word >> 8);
            uint32_t fg = attribute & 0x0F;
            uint32_t bg = (attribute >> 4) & (blink ? 0x07 : 0x0F);
            const uint8_t* glyph = font::cp437_glyph(ch);
            uint8_t* cell = frame.pixels.data() + std::size_t(row) * cell_height * frame.stride +
                            std::size_t(col) * 4;
            for (int line = 0; line < cell_height; ++line) {
                uint32_t bits = glyph ? glyph[line * 16 / cell_height] : 0;
                uint32_t fg_mask = nibble_spread[bits] * 0x0F;
                uint32_t packed = (fg_mask & (fg * 0x11111111u)) | (~fg_mask & (bg * 0x11111111u));
                put_big_endian(cell + std::size_t(line) * frame.stride, packed);
            }
        }
    }
}

// The indexed frame as RGB: each byte's two pixels are six bytes of a table
// made from the palette (the screens are whole bytes of 8 pixels wide).
void to_rgb(const IndexedFrame& indexed, Frame& frame) {
    uint8_t pairs[256][6];
    for (int byte = 0; byte < 256; ++byte) {
        std::memcpy(pairs[byte], indexed.palette[byte >> 4], 3);
        std::memcpy(pairs[byte] + 3, indexed.palette[byte & 0x0F], 3);
    }
    frame.width = indexed.width;
    frame.height = indexed.height;
    frame.rgb.resize(std::size_t(frame.width) * frame.height * 3);
    uint8_t* out = frame.rgb.data();
    for (int y = 0; y < indexed.height; ++y) {
        const uint8_t* row = indexed.pixels.data() + std::size_t(y) * indexed.stride;
        for (int i = 0; i < indexed.width / 2; ++i, out += 6) std::memcpy(out, pairs[row[i]], 6);
    }
}

}  // namespace

bool render_indexed(IndexedFrame& frame) {
    const video::ModeInfo* m = hw.mode;
    bool text = m != nullptr && m->model == video::model_text;
    if (m == nullptr || !(text || m->model == video::model_planar)) {
        frame = IndexedFrame{};
        return false;
    }
    frame.width = text ? m->width * m->char_width : m->width;
    frame.height = text ? m->height * m->char_height : m->height;
    frame.stride = (frame.width + 1) / 2;
    frame.pixels.resize(std::size_t(frame.stride) * frame.height);
    for (uint8_t i = 0; i < 16; ++i) {
        Rgb8 c = colour_of(i);
        frame.palette[i][0] = c.r;
        frame.palette[i][1] = c.g;
        frame.palette[i][2] = c.b;
    }
    if (text)
        render_text_indexed(frame, *m);
    else
        render_planar_indexed(frame, *m);
    return true;
}

void render(Frame& frame) {
    // A 16-colour screen is walked once, into its colour numbers; those are
    // then taken through the 16 colours.
    static thread_local IndexedFrame indexed;
    if (render_indexed(indexed)) {
        to_rgb(indexed, frame);
        return;
    }
    const video::ModeInfo* m = hw.mode;
    if (!m) {
        frame = Frame{};
        return;
    }
    frame.width = m->width;
    frame.height = m->height;
    frame.rgb.assign(std::size_t(frame.width) * frame.height * 3, 0);
}

}  // namespace pc
