// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures made smaller: the size that fits, and the area filter against
// the area average computed from its definition.
#include "scale/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "scale/tests/area_average.h"

namespace {

// Checks fit_within against a table of expected sizes, and box_scale against area_average, which
// computes the same average in floating point. The two tests share no state. The second also
// watches the spare bytes at the end of each output row, then strips them so that both results
// line up value by value.
TEST(FitWithin, LongerSideAtMostSizeNeverEnlarged) {
    // For 641x400 in 640 the height is (400 * 640 + 320) / 641 = 399 in whole numbers; for 1000x1
    // in 10 it comes to 0 and is raised to 1.
    const struct {
        int width, height, size, new_width, new_height;
    } cases[] = {
        {640, 400, 256, 256, 160}, {640, 400, 1000, 640, 400}, {640, 400, 640, 640, 400},
        {96, 1000, 256, 25, 256},  {1000, 1, 10, 10, 1},       {1, 1000, 10, 1, 10},
        {641, 400, 640, 640, 399}, {384, 100, 128, 128, 33},
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        scale::fit_within(c.width, c.height, c.size, &w, &h);
        EXPECT_EQ(w, c.new_width) << c.width << "x" << c.height << " in " << c.size;
        EXPECT_EQ(h, c.new_height) << c.width << "x" << c.height << " in " << c.size;
    }
}

TEST(BoxScale, EveryPixelTheAverageOfTheAreaItCovers) {
    const struct {
        int width, height, new_width, new_height;
    } cases[] = {{64, 40, 25, 16}, {37, 23, 37, 23}, {50, 50, 7, 3}, {9, 100, 1, 11}, {5, 5, 1, 1}};
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const auto& c : cases) {
        std::vector<uint8_t> rgb(size_t(c.width) * c.height * 3);
        for (auto& v : rgb) v = uint8_t(random());
        // Into rows wider than the picture's: nothing written beyond a row.
        const size_t stride = size_t(c.new_width) * 3 + 5;
        std::vector<uint8_t> out(stride * c.new_height, 0xEE);
        scale::box_scale(
            [&](int y, uint8_t* row) {
                std::copy_n(&rgb[size_t(y) * c.width * 3], size_t(c.width) * 3, row);
            },
            c.width, c.height, c.new_width, c.new_height, out.data(), stride);
        std::vector<uint8_t> scaled;
        for (int j = 0; j < c.new_height; ++j) {
            const uint8_t* row = &out[size_t(j) * stride];
            scaled.insert(scaled.end(), row, row + size_t(c.new_width) * 3);
            EXPECT_EQ(std::count(row + size_t(c.new_width) * 3, row + stride, 0xEE), 5) << j;
        }
        const std::vector<double> expected =
            scale_test::area_average(rgb, c.width, c.height, c.new_width, c.new_height);
        ASSERT_EQ(scaled.size(), expected.size());
        // The largest error in thousandths of a step. Rounding to thousandths absorbs the
        // floating-point noise of the two computations, so an exact half still counts as 500.
        int worst = 0;
        for (size_t k = 0; k < scaled.size(); ++k)
            worst = std::max(worst, int(std::lround(std::fabs(scaled[k] - expected[k]) * 1000)));
        // Rounded to the nearest whole value: at most half a step off.
        EXPECT_LE(worst, 500) << c.width << "x" << c.height << " to " << c.new_width << "x"
                              << c.new_height;
    }
}

}  // namespace
