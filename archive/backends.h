// SPDX-License-Identifier: GPL-3.0-or-later
// The readers behind open_file: LZH through liblhasa, ZIP by its central
// directory, the other formats (and a ZIP without its directory) through
// libarchive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "archive/source.h"

namespace archives::detail {

// The archive in the source, recognised by its signature; what open_file
// does with a file's source.
Opened open_source(std::unique_ptr<Source> source);

// Lists an LZH archive (also one behind a self-extracting program); null
// with not_an_archive when liblhasa finds no header.  Each reader takes the
// source only when it opens.
Opened open_lzh(std::unique_ptr<Source>& source);
// Lists a ZIP archive by its central directory; null with not_an_archive
// when there is none (or it is damaged).
Opened open_zip(std::unique_ptr<Source>& source);
// Lists an archive libarchive reads; null with not_an_archive when it bids
// for none of its formats.
Opened open_libarchive(std::unique_ptr<Source>& source);

// Unpacks the LZH member whose header begins at `header` and whose packed
// data ends at `end` through libarchive's LHA reader, whose -lh5- to -lh7-
// decoders are several times faster than liblhasa's; out gets at most size
// bytes.  False when libarchive does not take the header (the caller then
// unpacks it itself); true with status otherwise (libarchive checks the
// CRC-16).
bool unpack_lha_member(Source& source, uint64_t header, uint64_t end, uint64_t size,
                       std::vector<uint8_t>& out, Status& status);

}  // namespace archives::detail
