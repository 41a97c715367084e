// Writing a frame of the monitor as a PNG file: a 16-colour screen as an
// indexed PNG of 4 bits a pixel, anything else as 24-bit RGB.
#pragma once

#include <string>

#include "pc/machine.h"

namespace host {

bool write_png(const std::string& path, const pc::Frame& frame);

// How the indexed form is compressed: the zlib level and strategy.  Rows
// are stored as they are (filter type 0): PNG's filters only make the
// files of these screens larger.
struct PngCompression {
    enum class Strategy { deflate, run_lengths, huffman_only };
    int level = 1;
    Strategy strategy = Strategy::run_lengths;
};
bool write_png(const std::string& path, const pc::IndexedFrame& frame,
               PngCompression compression = {});

}  // namespace host
