// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's frame scaled into a window's pixels, as the window shows
// it: sharp pixels (each window pixel the frame pixel it falls on) or
// smooth (bilinear: the four frame pixels nearest to the window pixel's
// centre, weighted by distance).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace host {

// Where each 8-bit component goes in a 32-bit window pixel.
struct PixelShifts {
    int red = 16, green = 8, blue = 0;
};

// The whole frame into out_width x out_height pixels at out, stride pixels
// a row.  Nothing is written for an empty frame or size.
void scale_frame(const pc::Frame& frame, int out_width, int out_height, bool smooth,
                 const PixelShifts& shifts, uint32_t* out, std::size_t stride);

}  // namespace host
