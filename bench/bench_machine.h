// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' machine: booted, with the working buffers and the
// settings made as start-up makes them, in the mode the viewer enters, and
// the file image as the loader leaves it.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// Boots the machine and makes the working buffers and the settings as
// start-up does, then enters the mode: the default VGA mode, or a VESA mode
// chosen with the option -# as a user would.  false when the machine or the
// buffers cannot be made or the mode is refused.
bool start(uint16_t vesa_mode);

// The file into file_image and file_length, the image before freed.  false when it does not fit.
bool load_image(const std::vector<uint8_t>& file);

// A MAG file: the image, its kind, and its header after the first 1Ah.
bool load_mag(const std::vector<uint8_t>& file);

}  // namespace bench
