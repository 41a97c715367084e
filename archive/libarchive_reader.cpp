// SPDX-License-Identifier: GPL-3.0-or-later
// The formats libarchive reads but for ZIP with its central directory: 7-Zip,
// RAR, CAB, tar, and a ZIP whose directory is missing (a cut one).
//
// Names: libarchive hands out a name that a format stores as bytes without
// saying their character set as those bytes (no conversion is asked for),
// and one kept in Unicode converted to the locale's character set (UTF-8
// here).  Which it was is not shown, so the archive is listed twice: as
// stored, and with hdrcharset=CP932.  A name that both give alike was UTF-8
// (or ASCII); one that the second turned into other bytes was stored as code
// page 932, and its stored bytes are kept.  RAR 4 is the exception: its
// reader turns every 5Ch of a stored name into "/", also the trail byte of a
// Shift-JIS character ("表" is 95h 5Ch), so RAR 4 names are taken from the
// archive's own file headers, walked here; a member whose name that walk
// cannot give is not listed (and the listing is not complete).
//
// RAR 4's reader does not check the CRC of a stored member, so every RAR 4
// member's CRC-32 is checked here against its file header.
//
// A member is read by walking the archive to it; the walk goes on from the
// last member read, and starts again from the top for an earlier one.  The
// walk is let go after the last member, so that a finished archive holds no
// reader's memory.

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/backends.h"
#include "archive/libarchive_io.h"
#include "archive/names.h"

namespace archives::detail {

namespace {

void support_formats(struct archive* a) {
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_tar(a);
}

bool header_read(int result) {
    return result == ARCHIVE_OK || result == ARCHIVE_WARN;
}

uint64_t le(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// A file header of a RAR 4 archive: the name as stored (before the 00h
// that a Unicode name follows) and the CRC-32 of the file's data.
struct RarFile {
    std::string name;
    bool unicode = false;
    uint32_t crc = 0;
};

// How far into a self-extracting program the RAR marker is looked for.
constexpr uint64_t rar_search_bytes = 128 * 1024;

// The file headers of a RAR 4 archive, in order, up to the first that
// cannot be read.
std::vector<RarFile> rar4_files(Source& source) {
    std::vector<RarFile> files;
    static const uint8_t marker[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    std::vector<uint8_t> head(
        static_cast<std::size_t>(std::min<uint64_t>(source.size(), rar_search_bytes + 7)));
    int64_t got = read_fully(source, 0, head.data(), head.size());
    if (got < 7) return files;
    auto found = std::search(head.begin(), head.begin() + got, marker, marker + 7);
    if (found == head.begin() + got) return files;
    uint64_t at = static_cast<uint64_t>(found - head.begin()) + 7;
    for (;;) {
        uint8_t block[32];
        if (read_fully(source, at, block, 7) != 7) break;
        uint8_t type = block[2];
        auto flags = static_cast<uint16_t>(le(block + 3, 2));
        uint64_t header_size = le(block + 5, 2);
        if (header_size < 7) break;
        uint64_t next = at + header_size;
        if (type == 0x73 && (flags & 0x0080) != 0) break;  // the headers are encrypted
        if (type == 0x7B) break;                           // the end of the archive
        if ((flags & 0x8000) != 0) {
            if (header_size < 11 || read_fully(source, at, block, 11) != 11) break;
            next += le(block + 7, 4);
        }
        if (type == 0x74) {
            if (header_size < 32 || read_fully(source, at, block, 32) != 32) break;
            std::size_t name_at = 32, name_size = le(block + 26, 2);
            if ((flags & 0x0100) != 0) {  // 64-bit sizes: the high words follow
                uint8_t high[4];
                if (read_fully(source, at + 32, high, 4) != 4) break;
                next += le(high, 4) << 32;
                name_at += 8;
            }
            if (name_at + name_size > header_size) break;
            RarFile file;
            file.name.resize(name_size);
            if (read_fully(source, at + name_at, file.name.data(), name_size) != int64_t(name_size))
                break;
            file.unicode = (flags & 0x0200) != 0;
            if (file.unicode) file.name.resize(std::strlen(file.name.c_str()));
            file.crc = static_cast<uint32_t>(le(block + 16, 4));
            files.push_back(std::move(file));
        }
        if (next <= at) break;
        at = next;
    }
    return files;
}

struct Entry {
    bool file = false;
    bool encrypted = false;
    bool has_name = false;
    std::string name;
    bool size_known = false;
    uint64_t size = 0;
    int64_t mtime = 0;
};

class LibArchive : public Archive {
public:
    explicit LibArchive(Source* source) : feed_(source) {}
    void own(std::unique_ptr<Source> source) { owned_ = std::move(source); }
    ~LibArchive() override { close(); }
    LibArchive(const LibArchive&) = delete;
    LibArchive& operator=(const LibArchive&) = delete;

    bool list();
    Status read(std::size_t index, uint64_t limit, std::vector<uint8_t>& out) override;

private:
    void close() {
        if (reader_ != nullptr) archive_read_free(reader_);
        reader_ = nullptr;
        at_ = -1;
    }
    // Every entry's facts and the name in the chosen form; false when no
    // format bids.  Sets complete_ and rar4_.
    bool walk(bool cp932_names, std::vector<Entry>& entries);

    std::unique_ptr<Source> owned_;
    Feed feed_;
    bool rar4_ = false;
    struct archive* reader_ = nullptr;
    long at_ = -1;  // the entry whose header reader_ read last
    struct Facts {
        long entry;  // in the walk
        bool encrypted;
        bool size_known;
        std::optional<uint32_t> crc;
    };
    std::vector<Facts> facts_;  // beside members_
};

bool LibArchive::walk(bool cp932_names, std::vector<Entry>& entries) {
    struct archive* a =
        open_reader(feed_, support_formats, cp932_names ? "hdrcharset=CP932" : nullptr);
    if (a == nullptr) return false;
    struct archive_entry* e = nullptr;
    int result;
    while (header_read(result = archive_read_next_header(a, &e))) {
        Entry entry;
        entry.file = archive_entry_filetype(e) == AE_IFREG;
        entry.encrypted = archive_entry_is_encrypted(e) != 0;
        const char* name = archive_entry_pathname(e);
        entry.has_name = name != nullptr;
        if (name != nullptr) entry.name = name;
        entry.size_known = archive_entry_size_is_set(e) != 0;
        entry.size = entry.size_known
                         ? static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(e), 0))
                         : 0;
        entry.mtime = archive_entry_mtime_is_set(e) ? archive_entry_mtime(e) : 0;
        entries.push_back(std::move(entry));
    }
    complete_ = result == ARCHIVE_EOF;
    rar4_ = archive_format(a) == ARCHIVE_FORMAT_RAR;
    archive_read_free(a);
    return true;
}

bool LibArchive::list() {
    Utf8Locale locale;
    std::vector<Entry> stored, converted;
    if (!walk(false, stored)) return false;
    bool complete = complete_;
    std::vector<RarFile> rar_files;
    if (rar4_) {
        rar_files = rar4_files(*feed_.source);
    } else if (!walk(true, converted)) {
        converted.clear();
    }
    complete_ = complete;
    std::unordered_set<std::string> names;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const Entry& entry = stored[i];
        std::string name;
        Encoding encoding;
        std::optional<uint32_t> crc;
        if (rar4_) {
            // The walk's file header of the entry, when its name is the
            // entry's with "/" for each 5Ch.
            const RarFile* file = i < rar_files.size() ? &rar_files[i] : nullptr;
            std::string slashed = file != nullptr ? file->name : "";
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            if (file == nullptr || !entry.has_name || (!file->unicode && slashed != entry.name)) {
                complete_ = false;
                break;
            }
            crc = file->crc;
            name = file->unicode ? entry.name : file->name;
            encoding = file->unicode ? Encoding::utf8 : Encoding::cp932;
        } else if (entry.has_name) {
            const Entry* other = i < converted.size() ? &converted[i] : nullptr;
            name = entry.name;
            bool alike = other != nullptr && other->has_name && other->name == entry.name;
            encoding = alike ? Encoding::utf8 : Encoding::cp932;
        } else if (i < converted.size() && converted[i].has_name) {
            name = converted[i].name;
            encoding = Encoding::utf8;
        } else {
            continue;
        }
        if (!entry.file) continue;
        Member member;
        auto parts = name_parts(name, encoding, false, &member.renamed);
        if (!set_member_name(member, parts, encoding)) continue;
        if (!names.insert(member.name).second) continue;
        member.size = entry.size;
        member.mtime = entry.mtime;
        members_.push_back(std::move(member));
        facts_.push_back({static_cast<long>(i), entry.encrypted, entry.size_known, crc});
    }
    return true;
}

Status LibArchive::read(std::size_t index, uint64_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (index >= members_.size()) return Status::no_such_member;
    const Member& member = members_[index];
    const Facts& facts = facts_[index];
    if (facts.size_known && member.size > limit) return Status::too_large;
    if (facts.encrypted) return Status::unsupported;

    Utf8Locale locale;
    if (reader_ == nullptr || at_ >= facts.entry) {
        close();
        reader_ = open_reader(feed_, support_formats, nullptr);
        if (reader_ == nullptr) return Status::damaged;
    }
    struct archive_entry* e = nullptr;
    while (at_ < facts.entry) {
        if (!header_read(archive_read_next_header(reader_, &e))) {
            Status status = data_error(reader_);
            close();
            return status;
        }
        ++at_;
    }
    Status status = read_member_data(reader_, limit, facts.size_known, member.size, out);
    if (status != Status::ok || index + 1 == members_.size()) close();
    if (status == Status::ok && facts.crc && crc32_of(out) != *facts.crc) return Status::bad_crc;
    return status;
}

}  // namespace

namespace {

void support_lha(struct archive* a) {
    archive_read_support_format_lha(a);
}

}  // namespace

bool unpack_lha_member(Source& source, uint64_t header, uint64_t end, uint64_t size,
                       std::vector<uint8_t>& out, Status& status) {
    Utf8Locale locale;
    // The member's bytes, and one byte more: libarchive's LHA reader asks
    // for a byte past the data before it gives the last of its output, also
    // where the data ends with the file.
    end = std::min(end, source.size());
    Window window(source, std::min(header, end), end, 1);
    Feed feed(&window);
    struct archive* a = open_reader(feed, support_lha, nullptr);
    if (a == nullptr) return false;
    struct archive_entry* e = nullptr;
    if (!header_read(archive_read_next_header(a, &e))) {
        archive_read_free(a);
        return false;
    }
    // libarchive checks the member's CRC-16 at the end of its data.
    status = read_member_data(a, size, true, size, out);
    archive_read_free(a);
    return true;
}

Opened open_libarchive(std::unique_ptr<Source>& source) {
    auto archive = std::make_unique<LibArchive>(source.get());
    if (!archive->list()) return {nullptr, Status::not_an_archive};
    archive->own(std::move(source));
    return {std::move(archive), Status::ok};
}

}  // namespace archives::detail
