// SPDX-License-Identifier: GPL-3.0-or-later
// The area average straight from its definition, for the tests of what
// scales pictures: each new pixel the integral of the old picture (3 bytes
// a pixel) over the rectangle it covers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scale_test {

inline std::vector<double> area_average(const std::vector<uint8_t>& rgb, int width, int height,
                                        int new_width, int new_height) {
    std::vector<double> out(size_t(new_width) * new_height * 3);
    const double sx = double(width) / new_width, sy = double(height) / new_height;
    for (int j = 0; j < new_height; ++j)
        for (int i = 0; i < new_width; ++i)
            for (int y = 0; y < height; ++y) {
                const double oy = std::min(j * sy + sy, y + 1.0) - std::max(j * sy, double(y));
                if (oy <= 0) continue;
                for (int x = 0; x < width; ++x) {
                    const double ox = std::min(i * sx + sx, x + 1.0) - std::max(i * sx, double(x));
                    if (ox <= 0) continue;
                    for (int c = 0; c < 3; ++c)
                        out[(size_t(j) * new_width + i) * 3 + c] +=
                            ox * oy * rgb[(size_t(y) * width + x) * 3 + c] / (sx * sy);
                }
            }
    return out;
}

}  // namespace scale_test
