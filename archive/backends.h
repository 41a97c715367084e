// The two readers behind open_file and open_memory: LZH through liblhasa,
// ZIP and the other formats through libarchive.
#pragma once

#include <memory>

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

}  // namespace archives::detail
