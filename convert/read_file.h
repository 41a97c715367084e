// A file read whole into memory, in as few reads as its size allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace convert {

// Reads the file at path ("-": standard input) whole.  With
// signature_first the first bytes are read alone and the rest only when
// they are a MAG or MKI signature (or, with png_too, a PNG's); *no_picture
// tells.  False with a message ("cannot open: ...", "cannot read: ...") in
// *error.
bool read_file(const std::string& path, bool signature_first, std::vector<uint8_t>* data,
               bool* no_picture, std::string* error, bool png_too = false);

}  // namespace convert
