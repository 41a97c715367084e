// SPDX-License-Identifier: GPL-3.0-or-later
// A picture file read into memory: its signature and header first, then
// only the bytes its picture can use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace convert {

// Makes room for a read to hold bytes in all (what it holds and what it
// will add); false with a message when there is none.  Called before each
// read beyond the first piece.
using Reserve = std::function<bool(uint64_t bytes, std::string* error)>;

struct ReadOptions {
    // A file found in a directory: its first 8 bytes are read alone, and
    // the rest only when they are a MAG or MKI signature.
    bool signature_first = false;
    // The header (and the text before it) and palette only, not the
    // picture's streams.
    bool header_only = false;
    // A PNG file is taken too, and read whole (--to's input).
    bool png_too = false;
    Reserve reserve;  // none: no bound but the file's
    picture::Limits limits;
};

enum class ReadStatus { ok, no_picture, failed };

// Reads the file at path ("-": standard input).  A file that begins with
// no signature ends the read (no_picture, with what was read); with
// png_too, one that begins with a PNG's is read whole.  Else the
// header is read, in pieces of 64 KiB and more; then, unless header_only,
// the bytes its picture can use (the header's used_bytes), not one more.  A
// regular file larger than the largest file its header can have fails
// before they are read ("too large: ...").  A header that is not whole at
// the end of the file is read as far as it goes: decoding tells.  failed:
// a message ("cannot open: ...", "cannot read: ...", the reservation's)
// in *error.
ReadStatus read_picture_file(const std::string& path, const ReadOptions& options,
                             std::vector<uint8_t>* data, std::string* error);

}  // namespace convert
