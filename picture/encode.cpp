// SPDX-License-Identifier: GPL-3.0-or-later
// encode(): the picture's tests, then the MAG or MKI writer.
#include "picture/encode.h"

#include <new>
#include <string>

#include "picture/encode_internal.h"
#include "picture/internal.h"

namespace picture {

namespace detail {

Result bad_picture(std::string message) {
    return failure(Error::bad_picture, std::move(message));
}

// An empty text passes. encode_mag gives the comment its own size as limit, so there only the
// forbidden bytes count.
Result check_text(const std::string& text, size_t limit, const char* what) {
    if (text.size() > limit)
        return bad_picture(std::string(what) + " of " + std::to_string(text.size()) +
                           " bytes (at most " + std::to_string(limit) + ")");
    if (text.find('\0') != std::string::npos || text.find('\x1a') != std::string::npos)
        return bad_picture(std::string(what) + " holds a byte 00h or 1Ah, which ends the text");
    return {};
}

}  // namespace detail

namespace {

// Both writers rely on these tests, so they run before either is called. The first failed test
// decides the message.
Result check_pixels(const Picture& p) {
    const Header& h = p.header;
    if (h.colours != 16 && h.colours != 256)
        return detail::bad_picture("16 or 256 colours, not " + std::to_string(h.colours));
    if (p.palette.size() > size_t(h.colours))
        return detail::bad_picture("a palette of " + std::to_string(p.palette.size()) +
                                   " entries for " + std::to_string(h.colours) + " colours");
    // Must precede the count test below: cast to size_t, -2 x -3 would wrap around to a product of
    // 6.
    if (h.width <= 0 || h.height <= 0)
        return detail::bad_picture("an empty picture (" + std::to_string(h.width) + " x " +
                                   std::to_string(h.height) + ")");
    if (p.indices.size() != size_t(h.width) * size_t(h.height))
        return detail::bad_picture(std::to_string(p.indices.size()) + " indices for " +
                                   std::to_string(h.width) + " x " + std::to_string(h.height) +
                                   " pixels");
    // With 256 colours a uint8_t index cannot be out of range.
    if (h.colours == 16) {
        uint8_t all = 0;
        for (uint8_t v : p.indices) all |= v;
        // The OR of all indices reaches 16 exactly when some index does, so the branch-free pass
        // settles the usual case and the second loop runs only to find the value to report.
        if (all >= 16)
            for (uint8_t v : p.indices)
                if (v >= 16)
                    return detail::bad_picture("index " + std::to_string(v) +
                                               " in a picture of 16 colours");
    }
    return {};
}

}  // namespace

Result encode(const Picture& picture, std::vector<uint8_t>* file, const EncodeOptions& options,
              EncodeLayout* layout) {
    // Cleared before the first test, so that a rejected picture also leaves the file empty.
    file->clear();
    if (Result r = check_pixels(picture); !r) return r;
    // Filled in locally; the caller's layout changes only on success.
    EncodeLayout written;
    try {
        Result r = picture.header.format == Format::mag
                       ? detail::encode_mag(picture, options, file, &written)
                       : detail::encode_mki(picture, options, file, &written);
        // A writer may have failed after filling part of the file, so it is emptied here as well.
        if (!r) {
            file->clear();
            return r;
        }
    } catch (const std::bad_alloc&) {
        file->clear();
        return detail::failure(Error::no_memory, "not enough memory to encode the picture");
    }
    if (layout) *layout = std::move(written);
    return {};
}

}  // namespace picture
