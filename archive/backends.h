// The two readers behind open_file and open_memory: LZH through liblhasa,
// ZIP and the other formats through libarchive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "archive/source.h"

namespace archives::detail {

// Lists an LZH archive (also one behind a self-extracting program); null
// with not_an_archive when liblhasa finds no header.  The archive takes
// the source only when it opens.
Opened open_lzh(std::unique_ptr<Source>& source);
// Lists an archive libarchive reads; null with not_an_archive when it bids
// for none of its formats.  The archive takes the source only when it opens.
Opened open_libarchive(std::unique_ptr<Source>& source);

// Unpacks the LZH member whose header begins at `header` through
// libarchive's LHA reader, whose -lh5- to -lh7- decoders are several times
// faster than liblhasa's; out gets at most size bytes.  False when libarchive
// does not take the header (the caller then unpacks it itself); true with
// status otherwise (the CRC is left to the caller).
bool unpack_lha_member(Source& source, uint64_t header, uint64_t size, std::vector<uint8_t>& out,
                       Status& status);

}  // namespace archives::detail
