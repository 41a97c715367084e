// Pictures made smaller by the area (box) filter: each new pixel is the
// average of the old picture over the area it covers, old pixels that it
// covers in part weighted by the part.
#pragma once

#include <cstdint>
#include <vector>

namespace convert {

// The size of a picture of width x height whose longer side is made at
// most size (never larger than the picture), the proportions kept.
void fit_within(int width, int height, int size, int* new_width, int* new_height);

// rgb: width * height pixels of 3 bytes; the result new_width * new_height
// (neither larger than the picture).
std::vector<uint8_t> box_scale(const uint8_t* rgb, int width, int height, int new_width,
                               int new_height);

}  // namespace convert
