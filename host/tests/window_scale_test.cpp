// SPDX-License-Identifier: GPL-3.0-or-later
// The frame scaled into window pixels, held against the rules themselves:
// sharp, each window pixel is the frame pixel it falls on (x * width /
// window width); smooth, the bilinear mix of the four frame pixels around
// the window pixel's centre, worked out here in floating point.
#include "host/window_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A frame of distinct pixels: every component a different function of x, y.
pc::Frame test_frame(int width, int height) {
    pc::Frame f;
    f.width = width;
    f.height = height;
    f.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &f.rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(x * 37 + y * 11);
            p[1] = static_cast<uint8_t>(x * 5 + y * 53 + 7);
            p[2] = static_cast<uint8_t>((x * y * 13) ^ 0x5A);
        }
    return f;
}

double component(const pc::Frame& f, int x, int y, int k) {
    return f.rgb[(static_cast<size_t>(y) * f.width + x) * 3 + k];
}

// Bilinear at the centre of window pixel (x, y), edges clamped.
double bilinear(const pc::Frame& f, int out_w, int out_h, int x, int y, int k) {
    double sx = std::clamp((x + 0.5) * f.width / out_w - 0.5, 0.0, f.width - 1.0);
    double sy = std::clamp((y + 0.5) * f.height / out_h - 0.5, 0.0, f.height - 1.0);
    int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
    int x1 = std::min(x0 + 1, f.width - 1), y1 = std::min(y0 + 1, f.height - 1);
    double fx = sx - x0, fy = sy - y0;
    double top = component(f, x0, y0, k) * (1 - fx) + component(f, x1, y0, k) * fx;
    double bottom = component(f, x0, y1, k) * (1 - fx) + component(f, x1, y1, k) * fx;
    return top * (1 - fy) + bottom * fy;
}

TEST(WindowScale, SharpAndSmoothByTheirRules) {
    struct Case {
        const char* what;
        int width, height, out_width, out_height;
        bool smooth;
    };
    const Case cases[] = {
        {"twice", 16, 10, 32, 20, false},
        {"three times", 7, 5, 21, 15, false},
        {"the EGA's stretch to 4:3, rows 2 or 3 times", 64, 35, 128, 96, false},
        {"one to one", 9, 4, 9, 4, false},
        {"half", 16, 10, 8, 5, true},
        {"two thirds", 30, 21, 20, 14, true},
        {"narrower, taller", 40, 10, 13, 25, true},
        {"to one pixel", 6, 6, 1, 1, true},
    };
    host::PixelShifts shifts;  // 0x00RRGGBB
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::Frame f = test_frame(c.width, c.height);
        const size_t stride = static_cast<size_t>(c.out_width) + 3;  // rows apart
        std::vector<uint32_t> out(stride * c.out_height, 0xDEADBEEF);
        host::scale_frame(f, c.out_width, c.out_height, c.smooth, shifts, out.data(), stride);
        int wrong = 0;
        for (int y = 0; y < c.out_height; ++y) {
            for (int x = 0; x < c.out_width; ++x) {
                uint32_t got = out[y * stride + x];
                for (int k = 0; k < 3; ++k) {
                    double want = c.smooth ? bilinear(f, c.out_width, c.out_height, x, y, k)
                                           : component(f, x * c.width / c.out_width,
                                                       y * c.height / c.out_height, k);
                    double have = (got >> (16 - 8 * k)) & 0xFF;
                    if (std::abs(have - want) > (c.smooth ? 1.0 : 0.0)) ++wrong;
                }
                if ((got >> 24) != 0) ++wrong;
            }
            for (size_t x = c.out_width; x < stride; ++x)
                EXPECT_EQ(out[y * stride + x], 0xDEADBEEFu) << "past the row, " << y;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(WindowScale, ComponentsWhereTheServerWantsThem) {
    // A server whose pixels hold blue high and red low (and one of another
    // byte order, whose shifts come reversed).
    pc::Frame f = test_frame(2, 1);
    uint32_t out[2] = {};
    host::scale_frame(f, 2, 1, false, {0, 8, 16}, out, 2);
    for (int x = 0; x < 2; ++x) {
        const uint8_t* p = &f.rgb[static_cast<size_t>(x) * 3];
        EXPECT_EQ(out[x], uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
    }
    host::scale_frame(f, 2, 1, false, {8, 16, 24}, out, 2);
    EXPECT_EQ(out[0],
              uint32_t{f.rgb[0]} << 8 | uint32_t{f.rgb[1]} << 16 | uint32_t{f.rgb[2]} << 24);
}

}  // namespace
