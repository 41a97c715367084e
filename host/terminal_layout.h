// SPDX-License-Identifier: GPL-3.0-or-later
// Where the terminal front end puts the monitor's picture, how large, and in
// which colours: pure functions of what the terminal tells of itself.
//
// The picture keeps the shape the monitor gives the mode (4:3 on the 4:3
// modes) in whole character cells or, as sixels, in pixels: the height a
// whole number of sixel bands (6 pixel rows), the width to match.  A sixel
// image never reaches the terminal's last row: a terminal scrolls when an
// image ends on it (the cursor goes to the row under the image), so that row
// stays free.
#pragma once

#include <chafa.h>

#include <string>
#include <string_view>

#include "host/terminal_answers.h"

namespace host {

// A character cell's size in pixels; 0 x 0 when the terminal does not say.
struct CellSize {
    int width = 0, height = 0;
    bool operator==(const CellSize&) const = default;
};

// The cell size from the window-size ioctl's pixel fields (over columns x
// rows), else from the text area's answers (in pixels, over the answered
// cells or else columns x rows).
CellSize cell_size(int columns, int rows, int x_pixels, int y_pixels,
                   const TerminalAnswers& answers);

// The cell size taken when the terminal does not say.
constexpr CellSize assumed_cell{10, 20};

struct SixelPlace {
    int width = 0, height = 0;  // pixels; the height a multiple of 6
    int top = 1, left = 1;      // the cell of the image's top-left corner, from 1
    bool operator==(const SixelPlace&) const = default;
};

// The largest sixel image of the shape shape_width : shape_height within
// columns x rows cells less the last row, and within max_width x max_height
// pixels when these are not 0; centred on whole cells.  An unknown cell size
// (0) is taken as assumed_cell.
SixelPlace place_sixels(int columns, int rows, CellSize cell, int max_width, int max_height,
                        int shape_width, int shape_height);

struct BlockPlace {
    int columns = 0, rows = 0;  // cells of half blocks: two picture rows a cell
    int top = 1, left = 1;      // the first cell, from 1
    int text_rows = 0;          // rows for text under the picture, from top + rows
    bool operator==(const BlockPlace&) const = default;
};

// The largest picture of half blocks of that shape within columns x rows
// cells that leaves text_lines rows under it for text (at most a quarter of
// the rows); the picture and its text centred together.  An unknown cell
// size is taken as twice as high as wide.
BlockPlace place_blocks(int columns, int rows, CellSize cell, int text_lines, int shape_width,
                        int shape_height);

// The colours chafa's own tool uses with a terminal that chafa's terminal
// database describes: 24-bit where it has the direct colour sequences, else
// the 240 fixed colours of a 256-colour terminal (its first 16 are the
// user's to change), else 16, else 8, else the foreground and background.
ChafaCanvasMode canvas_mode_for(const ChafaTermInfo* info);

// The text cut to at most columns columns of a terminal, whole characters:
// East Asian wide characters take two columns, other characters one.
std::string cut_to_columns(std::string_view utf8, int columns);

}  // namespace host
