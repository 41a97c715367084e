// SPDX-License-Identifier: GPL-3.0-or-later
// What `--info` prints of a picture's header: one block a file, the texts
// in UTF-8.
#pragma once

#include <string>

#include "picture/picture.h"

namespace convert {

// The block for the file called name, ending in a newline:
//   name
//     format:   MAG
//     size:     640 x 400 at 0, 0
//     ...
std::string info_block(const std::string& name, const picture::Header& header);

// A text safe to put on a terminal: control characters (but tab and line
// feed) shown in caret notation ("^[" for ESC), C1 controls as U+FFFD, so
// that a file's text cannot send the terminal commands.
std::string printable(const std::string& utf8);

}  // namespace convert
