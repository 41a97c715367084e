// SPDX-License-Identifier: GPL-3.0-or-later
// What the readers through libarchive share: a source fed to libarchive's
// callbacks, a part of a source as a source of its own, the thread's UTF-8
// locale while libarchive runs, and a member's data read whole.
#pragma once

#include <archive.h>
#include <locale.h>

#include <cstdint>
#include <vector>

#include "archive/archive.h"
#include "archive/source.h"

namespace archives::detail {

// A UTF-8 locale for the thread while libarchive runs, so that names it
// converts come out as UTF-8 and the process's locale is left alone.
class Utf8Locale {
public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t previous_{};
};

// A source as libarchive reads it: from the start, in pieces.
struct Feed {
    explicit Feed(Source* source_) : source(source_) {}
    Source* source;
    uint64_t position = 0;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(64 * 1024);
};

// The bytes [base, end) of another source, followed by `padding` bytes 0.
class Window : public Source {
public:
    Window(Source& source, uint64_t base, uint64_t end, uint64_t padding = 0)
        : source_(source), base_(base), end_(end), padding_(padding) {}
    uint64_t size() const override { return end_ - base_ + padding_; }
    int64_t read_at(uint64_t offset, void* buffer, std::size_t count) override;

private:
    Source& source_;
    uint64_t base_, end_, padding_;
};

// A reader of the feed from its start, with the formats `support` adds and
// libarchive's options (or null); null when no format bids.
struct archive* open_reader(Feed& feed, void (*support)(struct archive*), const char* options);

// The status libarchive's last error of a or the warning of result stands for.
Status data_error(struct archive* a);

// The data of the entry whose header a has just read, whole, into out:
// limit bytes at most; a member whose size is known must unpack to that
// many.  On failure out holds what was unpacked before it.
Status read_member_data(struct archive* a, uint64_t limit, bool size_known, uint64_t size,
                        std::vector<uint8_t>& out);

// CRC-32 (of ZIP and RAR) of the bytes.
uint32_t crc32_of(const std::vector<uint8_t>& bytes);

}  // namespace archives::detail
