// SPDX-License-Identifier: GPL-3.0-or-later
// A MAG or MKI file as a plug-in reads it, piece by piece: the header as
// soon as it is in, and of the rest only what its picture can use.  A
// stream that is no picture is refused at its signature, and one longer
// than any picture within the limits can use is refused as soon as that is
// known, so that memory follows the picture, never the length of the
// stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace plugin {

class PictureBytes {
public:
    explicit PictureBytes(const picture::Limits& limits = {}) : limits_(limits) {}

    // The stream's whole length, when it is known before it is read (a
    // file): a stream too long for any picture is then refused at its
    // header, unread.
    void expect_length(uint64_t length);

    // Takes the stream's next bytes.  False once the stream can hold no
    // picture; error() says why.  Bytes past what the picture can use are
    // counted, not kept.
    bool add(const uint8_t* bytes, size_t count);

    // The stream has ended: the header is read from what is held, if it has
    // not been yet (an error when it is cut short or refused).
    void end();

    // The header, once it has been read whole (the size is known), else
    // nullptr.
    const picture::Header* header() const { return header_known_ ? &header_ : nullptr; }

    // Every byte the picture can use is in: a reader may stop reading.
    bool complete() const { return header_known_ && held() >= header_.used_bytes; }

    // The error that add() gave.
    const picture::Result& error() const { return error_; }

    size_t held() const { return bytes_.size(); }

    // The picture from the bytes taken (after end()); the bytes are let go.
    // An error when the header is cut short or refused.
    picture::Result decode(picture::Picture* out);

private:
    bool fail(picture::Error error, const std::string& message);
    bool check_length(uint64_t length);
    // Reads the header from the bytes held (*said: the library's result);
    // false on an error that nothing following can mend.
    bool read_header(picture::Result* said);

    picture::Limits limits_;
    std::vector<uint8_t> bytes_;
    uint64_t length_ = 0;           // bytes taken so far, kept or not
    uint64_t expected_length_ = 0;  // 0: not known
    size_t header_tried_at_ = 0;    // bytes held at the last try to read the header
    bool header_known_ = false;
    picture::Header header_;
    picture::Result error_;
};

}  // namespace plugin
