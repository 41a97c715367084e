// SPDX-License-Identifier: GPL-3.0-or-later
// Test pictures for the MKI encoder and the colour codes their rows show:
// shared by the decoder's tests and the whole-program tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "decode/tests/mag_pictures.h"
#include "tools/magenc/magenc.h"

namespace mki_test {

// A 640 x 400 picture with noise (pixel bytes in every row), flat areas
// (no pixel byte after the first rows) and bands that change every row.
inline magenc::MkiPicture test_mki_picture(bool kind_b, uint32_t seed = 1) {
    magenc::MkiPicture p;
    p.kind_b = kind_b;
    p.palette = mag_test::test_palette(16);
    p.pixels.resize(static_cast<size_t>(magenc::mki_width) * magenc::mki_height);
    uint32_t state = seed * 2654435761u + 12345;
    for (int y = 0; y < magenc::mki_height; ++y) {
        for (int x = 0; x < magenc::mki_width; ++x) {
            state = state * 1103515245u + 12345;
            uint32_t v;
            int area = (x / 80 + y / 50 + static_cast<int>(seed)) % 4;
            if (area == 0)
                v = state >> 16;  // noise
            else if (area == 1)
                v = (x / 4 + y / 2) * 7;  // diagonal bands
            else if (area == 2)
                v = (x / 40) + (y / 100) * 3;  // flat
            else
                v = x * 3 + (y % 4) * 5;  // a pattern of four rows
            p.pixels[static_cast<size_t>(y) * magenc::mki_width + x] = static_cast<uint8_t>(v & 15);
        }
    }
    return p;
}

// A picture whose rows repeat every period rows, the first rows from test_mki_picture.
inline magenc::MkiPicture periodic_picture(bool kind_b, int period, uint32_t seed = 1) {
    magenc::MkiPicture p = test_mki_picture(kind_b, seed);
    for (int y = period; y < magenc::mki_height; ++y)
        for (int x = 0; x < magenc::mki_width; ++x)
            p.pixels[static_cast<size_t>(y) * 640 + x] =
                p.pixels[static_cast<size_t>(y % period) * 640 + x];
    return p;
}

// Row y's colour codes.
inline std::vector<uint8_t> picture_row(const magenc::MkiPicture& p, int y) {
    auto first = p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * magenc::mki_width;
    return std::vector<uint8_t>(first, first + magenc::mki_width);
}

// The colour codes a picture's rows show: as they stand, or dithered with
// the picture's palette, every row from column 0 to 639.
inline std::vector<std::vector<uint8_t>> shown_mki_rows(const magenc::MkiPicture& p,
                                                        bool dithered) {
    std::vector<std::vector<uint8_t>> rows(magenc::mki_height);
    std::vector<std::array<uint8_t, 3>> palette = p.palette;
    palette.resize(16, {0, 0, 0});
    mag_test::DitherModel model(palette);
    for (int y = 0; y < magenc::mki_height; ++y) {
        rows[y] = picture_row(p, y);
        if (dithered) rows[y] = model.row(rows[y], magenc::mki_width - 1);
    }
    return rows;
}

}  // namespace mki_test
