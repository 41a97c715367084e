// SPDX-License-Identifier: GPL-3.0-or-later
// How a decoded MAG or MKI picture becomes a PNG: indexed with the file's
// palette, the comment and the user name as UTF-8 text, and a 200-line
// picture's rows doubled as the PC's screen showed them, or kept and the
// pixels' 1:2 aspect recorded instead.
#pragma once

#include <string>

#include "picture/picture.h"
#include "png/png_writer.h"

namespace convert {

// The image refers to picture's indices and palette: keep picture alive
// while it is written.
png::PngImage png_of(const picture::Picture& picture, bool keep_rows);

// A text as PNG text holds it: lines ended by LF alone, no NUL, no
// trailing spaces or empty lines.
std::string png_text(const std::string& utf8);

}  // namespace convert
