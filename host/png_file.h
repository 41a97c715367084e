// Writing a frame of the monitor as a PNG file.
#pragma once

#include <string>

#include "pc/machine.h"

namespace host {

bool write_png(const std::string& path, const pc::Frame& frame);

}  // namespace host
