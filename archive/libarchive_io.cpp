// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/libarchive_io.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace archives::detail {

namespace {

// Connects a Source to libarchive and turns what libarchive reports into a Status. open_reader
// rewinds a Feed and registers the read, seek and skip callbacks, which share the feed's position;
// read_member_data then collects the current entry's blocks, with data_error classifying failures
// by their message. The Feed must outlive the reader and serve one reader at a time, since both
// position and buffer belong to it.
la_ssize_t feed_read(struct archive* a, void* data, const void** block) {
    auto* feed = static_cast<Feed*>(data);
    int64_t n = feed->source->read_at(feed->position, feed->buffer.data(), feed->buffer.size());
    if (n < 0) {
        // data_error looks for this very text to return Status::read_error, so the two must change
        // together.
        archive_set_error(a, EIO, "read error");
        return -1;
    }
    feed->position += static_cast<uint64_t>(n);
    *block = feed->buffer.data();
    // A count of 0 tells libarchive that the source has ended.
    return static_cast<la_ssize_t>(n);
}

la_int64_t feed_seek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* feed = static_cast<Feed*>(data);
    int64_t size = static_cast<int64_t>(feed->source->size());
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(feed->position) : size;
    // The target is kept inside the source: with 100 bytes, SEEK_END and -22 give 78, while -200
    // gives 0.
    int64_t at = std::clamp<int64_t>(base + offset, 0, size);
    feed->position = static_cast<uint64_t>(at);
    return at;
}

la_int64_t feed_skip(struct archive*, void* data, la_int64_t request) {
    auto* feed = static_cast<Feed*>(data);
    // Taking the smaller value first keeps the unsigned subtraction from wrapping.
    uint64_t left = feed->source->size() - std::min(feed->position, feed->source->size());
    uint64_t skip =
        std::min<uint64_t>(static_cast<uint64_t>(std::max<la_int64_t>(request, 0)), left);
    feed->position += skip;
    return static_cast<la_int64_t>(skip);
}

}  // namespace

Utf8Locale::Utf8Locale() {
    // Looked up once per process and kept; later objects reuse the result, also when no name was
    // found.
    static locale_t utf8 = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, nullptr)) return l;
        }
        return locale_t{};
    }();
    // uselocale changes the calling thread only, so the object must be destroyed on the thread
    // that made it. Without a UTF-8 locale previous_ stays empty and the destructor does nothing.
    if (utf8 != locale_t{}) previous_ = uselocale(utf8);
}

Utf8Locale::~Utf8Locale() {
    if (previous_ != locale_t{}) uselocale(previous_);
}

// One call never mixes source bytes and padding. With base 100, end 110 and padding 1, a read of
// 64 at offset 8 returns the 2 bytes left, and the next, at 10, returns one 0.
int64_t Window::read_at(uint64_t offset, void* buffer, std::size_t count) {
    if (offset >= size()) return 0;
    count = static_cast<std::size_t>(std::min<uint64_t>(count, size() - offset));
    if (offset >= end_ - base_) {
        std::memset(buffer, 0, count);
        return static_cast<int64_t>(count);
    }
    count = static_cast<std::size_t>(std::min<uint64_t>(count, end_ - base_ - offset));
    return source_.read_at(base_ + offset, buffer, count);
}

struct archive* open_reader(Feed& feed, void (*support)(struct archive*), const char* options) {
    feed.position = 0;
    struct archive* a = archive_read_new();
    if (a == nullptr) return nullptr;
    // Formats and options have to be set before the open, which is where the formats bid.
    support(a);
    if (options != nullptr) archive_read_set_options(a, options);
    archive_read_set_callback_data(a, &feed);
    archive_read_set_read_callback(a, feed_read);
    archive_read_set_seek_callback(a, feed_seek);
    archive_read_set_skip_callback(a, feed_skip);
    if (archive_read_open1(a) != ARCHIVE_OK) {
        archive_read_free(a);
        return nullptr;
    }
    return a;
}

Status data_error(struct archive* a) {
    const char* text = archive_error_string(a);
    std::string message = text != nullptr ? text : "";
    // The first letter is left out of some words so that either capitalisation matches. A missing
    // or unfamiliar message ends as damaged.
    if (message.find("CRC") != std::string::npos || message.find("crc") != std::string::npos ||
        message.find("hecksum") != std::string::npos)
        return Status::bad_crc;
    if (message.find("nsupported") != std::string::npos ||
        message.find("ncrypted") != std::string::npos)
        return Status::unsupported;
    if (message.find("read error") != std::string::npos) return Status::read_error;
    return Status::damaged;
}

Status read_member_data(struct archive* a, uint64_t limit, bool size_known, uint64_t size,
                        std::vector<uint8_t>& out) {
    out.clear();
    // The claimed size is capped by limit, so a false header cannot reserve more than the caller
    // allows.
    if (size_known) out.reserve(static_cast<std::size_t>(std::min(size, limit)));
    // A warning (ZIP's bad CRC comes with the last block) is kept and the
    // data read on to its end.
    Status warned = Status::ok;
    for (;;) {
        const void* block = nullptr;
        std::size_t length = 0;
        la_int64_t offset = 0;
        int result = archive_read_data_block(a, &block, &length, &offset);
        if (result == ARCHIVE_EOF) break;
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN) return data_error(a);
        if (result == ARCHIVE_WARN && warned == Status::ok) warned = data_error(a);
        // A block may begin past the end of the one before: a hole of 0s.
        uint64_t at = static_cast<uint64_t>(std::max<la_int64_t>(offset, 0));
        // at is checked against limit before the subtraction, which therefore cannot wrap: with
        // limit 10 and at 8, a length of 3 exceeds the 2 left.
        if (at < out.size() || at > limit || length > limit - at) {
            if (at < out.size()) return Status::damaged;
            return size_known ? Status::short_data : Status::too_large;
        }
        out.resize(static_cast<std::size_t>(at));
        const auto* bytes = static_cast<const uint8_t*>(block);
        out.insert(out.end(), bytes, bytes + length);
    }
    // A kept warning outranks a wrong length, and out still holds all the data.
    if (warned != Status::ok) return warned;
    if (size_known && out.size() != size) return Status::short_data;
    return Status::ok;
}

uint32_t crc32_of(const std::vector<uint8_t>& bytes) {
    uLong crc = crc32(0, Z_NULL, 0);
    std::size_t at = 0;
    while (at < bytes.size()) {
        // zlib takes its count as uInt, so longer data goes in pieces of at most 1 GiB, each
        // continuing the CRC of the last. Empty input gives 0.
        auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
        crc = crc32(crc, bytes.data() + at, n);
        at += n;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace archives::detail
