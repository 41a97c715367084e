// SPDX-License-Identifier: GPL-3.0-or-later
// How much of a file mapped into memory a plug-in hands to the picture
// library.  The picture takes only the bytes its header points to, but a
// MAG header is found after the first byte 1Ah, which ends the text
// (machine code, user name, comment): a file of gigabytes without that byte
// (a sparse one costs nothing on disk) would be read to its end for it.  A
// text is never near a mebibyte long, so a MAG file whose text does not end
// in its first mebibyte is shown only that far, where it has no header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "picture/format.h"

namespace plugin_bytes {

constexpr size_t text_bound = size_t(1) << 20;

inline size_t bytes_to_decode(const uint8_t* data, size_t size) {
    namespace f = picture::format;
    const bool mag = size >= size_t{f::signature_bytes} &&
                     std::equal(f::mag_signature, f::mag_signature + f::signature_bytes, data);
    if (!mag || size <= text_bound) return size;
    return std::find(data, data + text_bound, f::text_end) == data + text_bound ? text_bound : size;
}

}  // namespace plugin_bytes
