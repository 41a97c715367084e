// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive.h"

#include <cstring>

#include "archive/backends.h"
#include "archive/source.h"

namespace archives {

namespace {

bool lzh_signature(const uint8_t* b, std::size_t n) {
    if (n < 7 || b[2] != '-' || b[6] != '-') return false;
    return (b[3] == 'l' && (b[4] == 'h' || b[4] == 'z')) || (b[3] == 'p' && b[4] == 'm');
}

bool starts(const uint8_t* b, std::size_t n, const char* magic, std::size_t length) {
    return n >= length && std::memcmp(b, magic, length) == 0;
}

bool zip_signature(const uint8_t* b, std::size_t n) {
    return starts(b, n, "PK\3\4", 4) || starts(b, n, "PK\5\6", 4) || starts(b, n, "PK\7\x08", 4);
}

bool other_signature(const uint8_t* b, std::size_t n) {
    return starts(b, n, "7z\xBC\xAF\x27\x1C", 6) || starts(b, n, "Rar!\x1A\x07", 6) ||
           starts(b, n, "MSCF\0\0\0\0", 8) || (n >= 262 && std::memcmp(b + 257, "ustar", 5) == 0);
}

bool program_signature(const uint8_t* b, std::size_t n) {
    return starts(b, n, "MZ", 2);
}

}  // namespace

const char* status_text(Status status) {
    switch (status) {
        case Status::ok:
            return "ok";
        case Status::cannot_open:
            return "cannot open the archive";
        case Status::not_an_archive:
            return "not an archive";
        case Status::read_error:
            return "read error";
        case Status::damaged:
            return "damaged archive";
        case Status::bad_crc:
            return "bad CRC";
        case Status::short_data:
            return "member length differs from its header";
        case Status::too_large:
            return "member too large";
        case Status::unsupported:
            return "unsupported method or encryption";
        case Status::no_such_member:
            return "no such member";
    }
    return "unknown";
}

namespace detail {

Opened open_source(std::unique_ptr<Source> source) {
    uint8_t head[signature_bytes] = {};
    int64_t got = read_fully(*source, 0, head, sizeof head);
    if (got < 0) return {nullptr, Status::read_error};
    auto n = static_cast<std::size_t>(got);
    auto zip_or_other = [&] {
        Opened zip = open_zip(source);
        return zip.status == Status::ok ? std::move(zip) : open_libarchive(source);
    };
    if (lzh_signature(head, n)) return open_lzh(source);
    if (program_signature(head, n)) {
        // A self-extracting LHA program, or else a self-extracting ZIP.
        Opened lzh = open_lzh(source);
        return lzh.status == Status::ok ? std::move(lzh) : zip_or_other();
    }
    if (zip_signature(head, n)) return zip_or_other();
    if (other_signature(head, n)) return open_libarchive(source);
    return {nullptr, Status::not_an_archive};
}

}  // namespace detail

bool has_archive_signature(const uint8_t* bytes, std::size_t count) {
    return lzh_signature(bytes, count) || program_signature(bytes, count) ||
           zip_signature(bytes, count) || other_signature(bytes, count);
}

Opened open_file(const std::string& path) {
    Status status = Status::ok;
    auto source = detail::file_source(path, &status);
    if (source == nullptr) return {nullptr, status};
    return detail::open_source(std::move(source));
}

}  // namespace archives
