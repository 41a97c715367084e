// SPDX-License-Identifier: GPL-3.0-or-later
// The file image as the decoders read it: every read is bounded by the
// image's length.  A stream that reads past the end gets bytes of 0 and
// remembers that it ran out, which makes the picture damaged.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace picture {

// A stream read forwards from a position of the image, a run of bytes at
// a time: window() gives a pointer to the next bytes for a run of reads,
// skip() moves on by those the run took.  Reads stay inside the image by
// construction: near its end the window is a copy of the bytes left
// followed by zeros, and a stream that moves past the end has run out.
class Stream {
public:
    Stream(const uint8_t* data, size_t size, size_t at)
        : data_(data), size_(size), at_(std::min(at, size)) {}

    // count bytes from here: the image's own when it holds them all, else
    // spare (count bytes of the caller's) filled with those left and zeros.
    const uint8_t* window(size_t count, uint8_t* spare) const {
        if (size_ - at_ >= count) [[likely]]
            return data_ + at_;
        const size_t left = size_ - at_;
        if (left != 0) std::memcpy(spare, data_ + at_, left);
        std::memset(spare + left, 0, count - left);
        return spare;
    }

    void skip(size_t count) {
        if (size_ - at_ >= count) [[likely]] {
            at_ += count;
            return;
        }
        at_ = size_;
        ran_out_ = true;
    }

    bool ran_out() const { return ran_out_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_;  // never past size_
    bool ran_out_ = false;
};

class Image {
public:
    Image(const uint8_t* data, size_t size) : data_(size != 0 ? data : nullptr), size_(size) {}

    size_t size() const { return size_; }
    bool holds(size_t at, size_t count) const { return at <= size_ && size_ - at >= count; }

    uint8_t byte(size_t at) const { return at < size_ ? data_[at] : 0; }
    uint16_t le16(size_t at) const { return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8); }
    uint16_t be16(size_t at) const { return static_cast<uint16_t>(byte(at) << 8 | byte(at + 1)); }
    uint32_t le32(size_t at) const {
        return static_cast<uint32_t>(le16(at)) | static_cast<uint32_t>(le16(at + 2)) << 16;
    }

    // The position of the first byte `value` in [from, to), or `to`.
    size_t find(uint8_t value, size_t from, size_t to) const {
        to = std::min(to, size_);
        if (from >= to) return to;
        const void* at = std::memchr(data_ + from, value, to - from);
        return at ? static_cast<size_t>(static_cast<const uint8_t*>(at) - data_) : to;
    }

    // The bytes of [from, to), cut at the image's end.
    std::string_view text(size_t from, size_t to) const {
        to = std::min(to, size_);
        if (from >= to) return {};
        return {reinterpret_cast<const char*>(data_) + from, to - from};
    }

    // A stream from `at` (a position past the end reads as the end).
    Stream stream(uint64_t at) const {
        return Stream(data_, size_, at < size_ ? static_cast<size_t>(at) : size_);
    }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace picture
