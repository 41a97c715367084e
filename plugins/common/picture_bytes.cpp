// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/picture_bytes.h"

#include <algorithm>
#include <new>
#include <string>

namespace plugin {

namespace {

constexpr size_t signature_bytes = 8;

}  // namespace

bool PictureBytes::fail(picture::Error error, const std::string& message) {
    error_.error = error;
    error_.message = message;
    std::vector<uint8_t>().swap(bytes_);
    return false;
}

bool PictureBytes::check_length(uint64_t length) {
    const uint64_t largest = picture::largest_file_bytes(header_.header_bytes, limits_);
    if (length <= largest) return true;
    return fail(picture::Error::too_large,
                "longer than any picture of the limits can use: " + std::to_string(length) +
                    " bytes (at most " + std::to_string(largest) + ")");
}

void PictureBytes::expect_length(uint64_t length) {
    expected_length_ = length;
    if (header_known_ && error_.error == picture::Error::none) check_length(length);
}

bool PictureBytes::read_header(picture::Result* said) {
    header_tried_at_ = bytes_.size();
    picture::Result& result = *said;
    result = picture::read_header(bytes_.data(), bytes_.size(), &header_, limits_);
    if (result) {
        header_known_ = true;
        if (!check_length(std::max(length_, expected_length_))) return false;
        if (bytes_.size() > header_.used_bytes) bytes_.resize(header_.used_bytes);
        if (expected_length_ != 0) bytes_.reserve(std::min(header_.used_bytes, expected_length_));
        return true;
    }
    // A header cut short, or too few bytes yet for the size it claims, may
    // still be followed by the rest; nothing that follows mends the others.
    if (result.error == picture::Error::header_cut || result.error == picture::Error::too_small)
        return true;
    return fail(result.error, result.message);
}

void PictureBytes::end() {
    if (error_.error != picture::Error::none || header_known_) return;
    picture::Result said;
    if (read_header(&said) && !header_known_) fail(said.error, said.message);
}

bool PictureBytes::add(const uint8_t* bytes, size_t count) {
    if (error_.error != picture::Error::none) return false;
    length_ += count;
    const uint64_t largest_data = picture::largest_file_bytes(0, limits_);
    try {
        while (!header_known_ && count > 0) {
            // Bytes up to the next try of the header: a signature's worth,
            // then each time the bytes held have doubled, so that a long
            // text costs no more than reading it once, however it comes;
            // and once more past the longest text a picture can have.
            const size_t next_try = std::min<uint64_t>(
                std::max(signature_bytes, 2 * header_tried_at_), largest_data + 1);
            const size_t take =
                next_try > bytes_.size() ? std::min(count, next_try - bytes_.size()) : count;
            bytes_.insert(bytes_.end(), bytes, bytes + take);
            bytes += take;
            count -= take;
            if (bytes_.size() < next_try) return true;
            picture::Result said;
            if (!read_header(&said)) return false;
            if (!header_known_ && bytes_.size() > largest_data) {
                // A text longer than any picture's data is no picture's.
                return fail(picture::Error::too_large,
                            "no header in the first " + std::to_string(bytes_.size()) + " bytes");
            }
        }
        if (!header_known_) return true;
        if (!check_length(length_)) return false;
        const uint64_t room =
            header_.used_bytes - std::min<uint64_t>(bytes_.size(), header_.used_bytes);
        bytes_.insert(bytes_.end(), bytes, bytes + std::min<uint64_t>(count, room));
        return true;
    } catch (const std::bad_alloc&) {
        return fail(picture::Error::no_memory, "not enough memory for the file");
    }
}

picture::Result PictureBytes::decode(picture::Picture* out) {
    if (error_.error != picture::Error::none) return error_;
    const picture::Result result = picture::decode(bytes_.data(), bytes_.size(), out, limits_);
    std::vector<uint8_t>().swap(bytes_);
    return result;
}

}  // namespace plugin
