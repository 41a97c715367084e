// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a frame of the monitor as a PNG file: a 16-colour screen as an
// indexed PNG of 4 bits a pixel, anything else as 24-bit RGB.  The file is
// made anew (an earlier one of the name removed first) and is whole or
// not there.
#pragma once

#include <string>

#include "pc/machine.h"
#include "png/png_writer.h"

namespace host {

bool write_png(const std::string& path, const pc::Frame& frame);

// Rows are stored as they are (filter type 0): PNG's filters only make the
// files of these screens larger.  level: libdeflate's, 0-12.
bool write_png(const std::string& path, const pc::IndexedFrame& frame,
               int level = png::png_compression_level);

}  // namespace host
