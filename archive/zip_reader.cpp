// SPDX-License-Identifier: GPL-3.0-or-later
// ZIP archives by their central directory.
//
// The central directory (found from the end-of-directory record, ZIP64's
// when the counts overflow) lists every member with the place of its local
// header, so a member is read from there alone: libarchive's streaming ZIP
// reader is started at the local header of a window that ends where the
// next member begins, and unpacks that one member.  Reading n members costs
// their own bytes, in whatever order they are asked for.
//
// The directory's offsets are taken relative to where it really lies, so
// that a ZIP behind a self-extracting program or other leading bytes reads
// too.  Names: with the UTF-8 flag (or Info-ZIP's Unicode path field, when
// its CRC matches the stored name) UTF-8; otherwise the bytes stored, code
// page 932.  The CRC-32 each member's directory entry holds is checked
// against the unpacked bytes, whatever libarchive says.

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/backends.h"
#include "archive/libarchive_io.h"
#include "archive/names.h"

namespace archives::detail {

namespace {

uint64_t le(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// The largest tail that can hold the end-of-directory record: the record,
// a comment of 65,535 bytes, and ZIP64's locator before it.
constexpr std::size_t tail_bytes = 22 + 65535 + 20;
// The central directory is read whole; the most bytes it may take.
constexpr uint64_t directory_limit = uint64_t(256) << 20;

struct Entry {
    std::string name;
    bool utf8 = false;
    bool file = true;
    bool encrypted = false;
    uint64_t local = 0;  // where its local header lies in the source
    uint64_t size = 0;   // unpacked, as claimed
    uint32_t crc = 0;
    int64_t mtime = 0;
};

int64_t dos_time(uint16_t time, uint16_t date) {
    tm t{};
    t.tm_year = ((date >> 9) & 0x7F) + 80;
    t.tm_mon = ((date >> 5) & 0x0F) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = (time >> 11) & 0x1F;
    t.tm_min = (time >> 5) & 0x3F;
    t.tm_sec = (time & 0x1F) * 2;
    t.tm_isdst = -1;
    time_t when = mktime(&t);
    return when == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(when);
}

// The central directory's bytes and where its offsets count from; false
// when there is no whole end record and directory.
bool find_directory(Source& source, std::vector<uint8_t>& directory, int64_t& shift) {
    uint64_t size = source.size();
    if (size < 22) return false;
    std::vector<uint8_t> tail(static_cast<std::size_t>(std::min<uint64_t>(size, tail_bytes)));
    uint64_t tail_at = size - tail.size();
    if (read_fully(source, tail_at, tail.data(), tail.size()) != int64_t(tail.size())) return false;
    // The last record whose comment fits the file.
    std::size_t at = tail.size() - 22 + 1;
    bool found = false;
    while (at-- > 0) {
        const uint8_t* p = tail.data() + at;
        if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6 &&
            at + 22 + le(p + 20, 2) <= tail.size()) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    const uint8_t* end = tail.data() + at;
    if (le(end + 4, 2) != 0 || le(end + 6, 2) != 0) return false;  // one of several disks
    uint64_t directory_size = le(end + 12, 4), directory_offset = le(end + 16, 4);
    uint64_t directory_end = tail_at + at;
    if (le(end + 10, 2) == 0xFFFF || directory_size == 0xFFFFFFFF ||
        directory_offset == 0xFFFFFFFF) {
        // ZIP64: the locator just before, and the record it points to.
        if (at < 20) return false;
        const uint8_t* locator = end - 20;
        if (!(locator[0] == 'P' && locator[1] == 'K' && locator[2] == 6 && locator[3] == 7))
            return false;
        uint8_t record[56];
        uint64_t record_at = le(locator + 8, 8);
        auto is_record = [&](uint64_t where) {
            return where + 56 <= directory_end && read_fully(source, where, record, 56) == 56 &&
                   record[0] == 'P' && record[1] == 'K' && record[2] == 6 && record[3] == 6;
        };
        // Where it says, or right before the locator when leading bytes shift it.
        if (!is_record(record_at)) {
            if (tail_at + at < 20 + 56) return false;
            record_at = tail_at + at - 20 - 56;
            if (!is_record(record_at)) return false;
        }
        directory_size = le(record + 40, 8);
        directory_offset = le(record + 48, 8);
        directory_end = record_at;
    }
    if (directory_size > directory_end || directory_size > directory_limit) return false;
    uint64_t directory_at = directory_end - directory_size;
    if (directory_at < directory_offset) return false;  // bytes missing before it
    shift = static_cast<int64_t>(directory_at - directory_offset);
    directory.resize(static_cast<std::size_t>(directory_size));
    return read_fully(source, directory_at, directory.data(), directory.size()) ==
           int64_t(directory.size());
}

// The fields of an extra block of the given id, or false.
bool extra_field(const uint8_t* extra, std::size_t length, uint16_t id, const uint8_t*& data,
                 std::size_t& size) {
    std::size_t at = 0;
    while (at + 4 <= length) {
        auto field_id = static_cast<uint16_t>(le(extra + at, 2));
        auto field_size = static_cast<std::size_t>(le(extra + at + 2, 2));
        if (at + 4 + field_size > length) return false;
        if (field_id == id) {
            data = extra + at + 4;
            size = field_size;
            return true;
        }
        at += 4 + field_size;
    }
    return false;
}

// Every entry of the directory; false when one is cut or malformed.
bool read_entries(const std::vector<uint8_t>& directory, int64_t shift, uint64_t source_size,
                  std::vector<Entry>& entries) {
    std::size_t at = 0;
    while (at < directory.size()) {
        if (directory.size() - at < 46) return false;
        const uint8_t* p = directory.data() + at;
        if (!(p[0] == 'P' && p[1] == 'K' && p[2] == 1 && p[3] == 2)) return false;
        std::size_t name_length = le(p + 28, 2), extra_length = le(p + 30, 2),
                    comment_length = le(p + 32, 2);
        std::size_t length = 46 + name_length + extra_length + comment_length;
        if (directory.size() - at < length) return false;
        Entry entry;
        auto host = static_cast<uint8_t>(p[5]);
        auto flags = static_cast<uint16_t>(le(p + 8, 2));
        entry.crc = static_cast<uint32_t>(le(p + 16, 4));
        uint64_t packed = le(p + 20, 4);
        entry.size = le(p + 24, 4);
        uint64_t local = le(p + 42, 4);
        uint32_t attributes = static_cast<uint32_t>(le(p + 38, 4));
        entry.name.assign(reinterpret_cast<const char*>(p + 46), name_length);
        entry.utf8 = (flags & 0x0800) != 0;
        entry.encrypted = (flags & 0x0001) != 0;
        entry.mtime =
            dos_time(static_cast<uint16_t>(le(p + 12, 2)), static_cast<uint16_t>(le(p + 14, 2)));
        const uint8_t* extra = p + 46 + name_length;
        const uint8_t* data;
        std::size_t size;
        if (extra_field(extra, extra_length, 0x0001, data, size)) {
            // ZIP64: the 8-byte values of the fields that overflowed, in order.
            std::size_t used = 0;
            for (uint64_t* field : {&entry.size, &packed, &local}) {
                if (*field != 0xFFFFFFFF) continue;
                if (used + 8 > size) return false;
                *field = le(data + used, 8);
                used += 8;
            }
        }
        if (!entry.utf8 && extra_field(extra, extra_length, 0x7075, data, size) && size >= 5 &&
            data[0] == 1) {
            std::vector<uint8_t> stored(entry.name.begin(), entry.name.end());
            if (le(data + 1, 4) == crc32_of(stored)) {
                entry.name.assign(reinterpret_cast<const char*>(data + 5), size - 5);
                entry.utf8 = true;
            }
        }
        if (extra_field(extra, extra_length, 0x5455, data, size) && size >= 5 && (data[0] & 1))
            entry.mtime = static_cast<int32_t>(le(data + 1, 4));
        // Directories, and what a Unix host marks as anything but a file.
        if (!entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\'))
            entry.file = false;
        uint32_t mode = attributes >> 16;
        if (host == 3 && (mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG) entry.file = false;
        if (host != 3 && (attributes & 0x10) != 0) entry.file = false;
        if (local > UINT64_MAX - static_cast<uint64_t>(shift)) return false;
        entry.local = local + static_cast<uint64_t>(shift);
        if (entry.local >= source_size) return false;
        entries.push_back(std::move(entry));
        at += length;
    }
    return true;
}

class ZipArchive : public Archive {
public:
    explicit ZipArchive(Source* source) : source_(source) {}
    void own(std::unique_ptr<Source> source) { owned_ = std::move(source); }
    // False when there is no whole central directory.
    bool list();
    Status read(std::size_t index, uint64_t limit, std::vector<uint8_t>& out) override;

private:
    Source* source_;
    std::unique_ptr<Source> owned_;
    struct Place {
        uint64_t local, end;  // the member's bytes: from its local header to the next
        uint32_t crc;
        bool encrypted;
    };
    std::vector<Place> places_;  // beside members_
};

bool ZipArchive::list() {
    std::vector<uint8_t> directory;
    int64_t shift = 0;
    std::vector<Entry> entries;
    if (!find_directory(*source_, directory, shift) ||
        !read_entries(directory, shift, source_->size(), entries))
        return false;
    directory = {};
    // Each member ends where the next local header (or the directory) begins.
    std::vector<uint64_t> starts;
    starts.reserve(entries.size() + 1);
    for (const Entry& entry : entries) starts.push_back(entry.local);
    starts.push_back(source_->size());
    std::sort(starts.begin(), starts.end());
    std::unordered_set<std::string> names;
    for (const Entry& entry : entries) {
        if (!entry.file) continue;
        Encoding encoding = entry.utf8 ? Encoding::utf8 : Encoding::cp932;
        Member member;
        auto parts = name_parts(entry.name, encoding, false, &member.renamed);
        if (!set_member_name(member, parts, encoding)) continue;
        if (!names.insert(member.name).second) continue;
        member.size = entry.size;
        member.mtime = entry.mtime;
        members_.push_back(std::move(member));
        uint64_t end = *std::upper_bound(starts.begin(), starts.end(), entry.local);
        places_.push_back({entry.local, end, entry.crc, entry.encrypted});
    }
    return true;
}

void support_zip(struct archive* a) {
    archive_read_support_format_zip_streamable(a);
}

Status ZipArchive::read(std::size_t index, uint64_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (index >= members_.size()) return Status::no_such_member;
    const Member& member = members_[index];
    const Place& place = places_[index];
    if (member.size > limit) return Status::too_large;
    if (place.encrypted) return Status::unsupported;
    Utf8Locale locale;
    Window window(*source_, place.local, place.end);
    Feed feed(&window);
    struct archive* a = open_reader(feed, support_zip, nullptr);
    if (a == nullptr) return Status::damaged;
    struct archive_entry* e = nullptr;
    int result = archive_read_next_header(a, &e);
    Status status;
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        status = data_error(a);
    } else {
        status = read_member_data(a, limit, true, member.size, out);
    }
    archive_read_free(a);
    if ((status == Status::ok || status == Status::short_data) && crc32_of(out) != place.crc)
        return status == Status::ok ? Status::bad_crc : status;
    return status;
}

}  // namespace

Opened open_zip(std::unique_ptr<Source>& source) {
    auto archive = std::make_unique<ZipArchive>(source.get());
    if (!archive->list()) return {nullptr, Status::not_an_archive};
    archive->own(std::move(source));
    return {std::move(archive), Status::ok};
}

}  // namespace archives::detail
