// SPDX-License-Identifier: GPL-3.0-or-later
// Test pictures for the MAG encoder, an independent model of the
// eight-colour dither, and the colour codes a picture's rows show: shared
// by the decoder's tests and the whole-program tests.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/magenc/magenc.h"

namespace mag_test {

// A 16- or 256-colour palette of distinct colours.
inline std::vector<std::array<uint8_t, 3>> test_palette(int count) {
    std::vector<std::array<uint8_t, 3>> palette(count);
    for (int i = 0; i < count; ++i) {
        palette[i] = {static_cast<uint8_t>((i * 37 + 11) & 0xFF),
                      static_cast<uint8_t>((i * 73 + 5) & 0xFF),
                      static_cast<uint8_t>((i * 151 + 90) & 0xFF)};
    }
    return palette;
}

// A picture with areas the copy codes match and areas they do not.
inline magenc::Picture test_picture(int16_t x_start, int16_t y_start, int width, int height,
                                    bool colours_256 = false, uint32_t seed = 1) {
    magenc::Picture p;
    p.x_start = x_start;
    p.y_start = y_start;
    p.width = width;
    p.height = height;
    p.colours_256 = colours_256;
    p.palette = test_palette(colours_256 ? 256 : 16);
    p.pixels.resize(static_cast<size_t>(width) * height);
    uint32_t state = seed * 2654435761u + 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345;
            uint32_t noise = state >> 16;
            uint32_t v;
            if ((x / 16 + y / 8) % 3 == 0)
                v = noise;  // noise: taken from the pixel data
            else if ((x / 32) % 2 == 0)
                v = (x / 4 + y / 2) * 7;  // diagonal bands
            else
                v = x * 3 + (y / 4) * 5;  // columns repeated for four rows
            p.pixels[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(colours_256 ? (v & 0xFF) : (v & 0x0F));
        }
    }
    return p;
}

// The dither's rules as they are stated, in plain ints, kept apart from the
// program's own dither: a component lights when value + error from above +
// carry reaches 255 (255 is then taken off once); of the rest s, s/2 goes
// to the next pixel, s/4 below left, s/8 below and s/8 below right, the
// missing neighbour's share landing below.  After a row, carry and below
// hold what the row left.
struct DitherModel {
    std::vector<std::array<int, 3>> palette = std::vector<std::array<int, 3>>(256);  // r, g, b
    std::vector<std::array<int, 3>> above = std::vector<std::array<int, 3>>(1024);
    std::vector<std::array<int, 3>> below = std::vector<std::array<int, 3>>(1024);
    std::array<int, 3> carry{};

    explicit DitherModel(const std::vector<std::array<uint8_t, 3>>& picture_palette) {
        for (size_t i = 0; i < picture_palette.size(); ++i)
            palette[i] = {picture_palette[i][1], picture_palette[i][0], picture_palette[i][2]};
    }

    // One row of palette indices to colour codes; last is the row's last column.
    std::vector<uint8_t> row(const std::vector<uint8_t>& indices, int last) {
        std::swap(above, below);
        for (auto& e : below) e = {0, 0, 0};
        carry = {0, 0, 0};
        std::vector<uint8_t> codes(indices.size());
        const int lit[3] = {12, 10, 9};
        for (int x = 0; x < static_cast<int>(indices.size()); ++x) {
            int code = 0;
            for (int c = 0; c < 3; ++c) {
                int s = palette[indices[x]][c] + above[x][c] + carry[c];
                if (s >= 255) {
                    s -= 255;
                    code |= lit[c];
                }
                carry[c] = s / 2;
                below[x][c] += s / 8;
                below[x == 0 ? 0 : x - 1][c] += s / 4;
                below[x < last ? x + 1 : x][c] += s / 8;
            }
            codes[x] = static_cast<uint8_t>(code);
        }
        return codes;
    }
};

// Row y of a picture over its whole units of 8 pixels: each pixel at its
// own column, the columns of the units outside the picture index 0.
inline std::vector<uint8_t> unit_row(const magenc::Picture& p, int y) {
    int first_unit = p.x_start >> 3;
    int last_unit = (p.x_start + p.width - 1) >> 3;
    std::vector<uint8_t> row(8 * (last_unit - first_unit + 1), 0);
    int lead = p.x_start - 8 * first_unit;
    for (int x = 0; x < p.width; ++x)
        row[lead + x] = p.pixels[static_cast<size_t>(y) * p.width + x];
    return row;
}

// The colour codes a picture's rows show: as they stand, or dithered.
inline std::vector<std::vector<uint8_t>> shown_rows(const magenc::Picture& p, bool dithered) {
    std::vector<std::vector<uint8_t>> rows(p.height);
    DitherModel model(p.palette);
    for (int y = 0; y < p.height; ++y) {
        rows[y] = unit_row(p, y);
        if (dithered) rows[y] = model.row(rows[y], static_cast<int>(rows[y].size()) - 1);
    }
    return rows;
}

// The ring row bytes a picture row decodes to.
inline std::vector<uint8_t> ring_bytes(const magenc::Picture& p, int y) {
    std::vector<uint8_t> row = unit_row(p, y);
    if (p.colours_256) return row;
    std::vector<uint8_t> bytes(row.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((row[2 * i] << 4) | row[2 * i + 1]);
    return bytes;
}

}  // namespace mag_test
