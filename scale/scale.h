// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures made smaller by the area (box) filter: each new pixel is the
// average of the old picture over the area it covers, old pixels that it
// covers in part weighted by the part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace scale {

// The size of a picture of width x height whose longer side is made at
// most size (never larger than the picture), the proportions kept.
void fit_within(int width, int height, int size, int* new_width, int* new_height);

// The old picture's row y (0 <= y < height) as width pixels of 3 bytes.
using RowSource = std::function<void(int y, uint8_t* rgb)>;

// The result: new_width * new_height pixels of 3 bytes (neither larger than
// the picture), row j at out + j * stride.  Only a row of the old picture is
// held at a time.
void box_scale(const RowSource& row, int width, int height, int new_width, int new_height,
               uint8_t* out, size_t stride);

}  // namespace scale
