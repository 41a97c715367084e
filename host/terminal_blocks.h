// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's picture as Unicode upper half blocks (two picture rows a
// character cell, the upper one the foreground), in the colours of a canvas
// mode, as chafa prints it.
//
// Below 24 bits the picture is dithered (chafa's error diffusion) before
// each half cell takes the average of the pixels it covers.  With the
// nearest fixed colour alone, a picture's colours a few steps apart (three
// dark browns, say) all became one fixed colour; dithered, each shows as
// its own mixture of them.
#pragma once

#include <chafa.h>

#include <cstdint>
#include <string>

namespace host {

// The picture (width x height RGB pixels, 3 bytes each) scaled to columns x
// rows cells: one line a row, the lines separated by '\n', each line's
// colours set by chafa's sequences of info for that canvas mode.
std::string print_blocks(const uint8_t* rgb, int width, int height, int columns, int rows,
                         ChafaCanvasMode mode, ChafaTermInfo* info);

}  // namespace host
