// SPDX-License-Identifier: GPL-3.0-or-later
// Comparing what a program shows with what it must show: RGB pictures,
// whole or found inside a larger one (a screenshot of a window).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/tests/fixtures.h"

namespace plugin_test {

inline const uint8_t* pixel(const Rgb& picture, int x, int y) {
    return &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 3];
}

inline std::string colour_text(const uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// "" when got holds want with its top left corner at x0, y0; else what
// differs first.
inline std::string difference_at(const Rgb& got, int x0, int y0, const Rgb& want) {
    if (x0 < 0 || y0 < 0 || x0 + want.width > got.width || y0 + want.height > got.height)
        return "the picture (" + std::to_string(want.width) + " x " + std::to_string(want.height) +
               ") does not fit at " + std::to_string(x0) + "," + std::to_string(y0) + " into " +
               std::to_string(got.width) + " x " + std::to_string(got.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const uint8_t* g = pixel(got, x0 + x, y0 + y);
            const uint8_t* w = pixel(want, x, y);
            if (g[0] != w[0] || g[1] != w[1] || g[2] != w[2])
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                       colour_text(g) + ", not " + colour_text(w);
        }
    return "";
}

// "" when got is want, size and pixels.
inline std::string difference(const Rgb& got, const Rgb& want) {
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + " x " + std::to_string(got.height) + ", not " +
               std::to_string(want.width) + " x " + std::to_string(want.height);
    return difference_at(got, 0, 0, want);
}

// Where want stands whole inside got (its top left corner), or false.
inline bool find_inside(const Rgb& got, const Rgb& want, int* x0, int* y0) {
    if (want.width <= 0 || want.height <= 0) return false;
    for (int y = 0; y + want.height <= got.height; ++y)
        for (int x = 0; x + want.width <= got.width; ++x) {
            const uint8_t* g = pixel(got, x, y);
            const uint8_t* w = pixel(want, 0, 0);
            if (g[0] != w[0] || g[1] != w[1] || g[2] != w[2]) continue;
            if (difference_at(got, x, y, want).empty()) {
                *x0 = x;
                *y0 = y;
                return true;
            }
        }
    return false;
}

}  // namespace plugin_test
