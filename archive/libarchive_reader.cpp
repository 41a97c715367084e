// ZIP and the other formats libarchive reads.
//
// Names: libarchive hands out a ZIP name without the UTF-8 flag as the bytes
// stored (no conversion is asked for), and one with the flag converted to
// the locale's character set.  The calls run with a UTF-8 locale of their
// own thread (uselocale), so the flagged names come out as UTF-8, and the
// process's locale is left alone.  The flag itself is not shown, so the
// archive is listed twice: as stored, and with hdrcharset=CP932.  A name
// that both give alike was UTF-8 (or ASCII); one that the second turned into
// other bytes was stored as code page 932, and its stored bytes are kept.
//
// A member is read by walking the archive to it; the walk goes on from the
// last member read, and starts again from the top for an earlier one.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/backends.h"
#include "archive/names.h"

namespace archives::detail {

namespace {

constexpr std::size_t piece_bytes = 64 * 1024;

// A UTF-8 locale for the thread while libarchive runs.
class Utf8Locale {
public:
    Utf8Locale() {
        static locale_t utf8 = [] {
            for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
                if (locale_t l = newlocale(LC_CTYPE_MASK, name, nullptr)) return l;
            }
            return locale_t{};
        }();
        if (utf8 != locale_t{}) previous_ = uselocale(utf8);
    }
    ~Utf8Locale() {
        if (previous_ != locale_t{}) uselocale(previous_);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t previous_{};
};

struct Feed {
    Source* source;
    uint64_t position = 0;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(piece_bytes);
};

la_ssize_t feed_read(struct archive* a, void* data, const void** block) {
    auto* feed = static_cast<Feed*>(data);
    int64_t n = feed->source->read_at(feed->position, feed->buffer.data(), feed->buffer.size());
    if (n < 0) {
        archive_set_error(a, EIO, "read error");
        return -1;
    }
    feed->position += static_cast<uint64_t>(n);
    *block = feed->buffer.data();
    return static_cast<la_ssize_t>(n);
}

la_int64_t feed_seek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* feed = static_cast<Feed*>(data);
    int64_t size = static_cast<int64_t>(feed->source->size());
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(feed->position) : size;
    int64_t at = std::clamp<int64_t>(base + offset, 0, size);
    feed->position = static_cast<uint64_t>(at);
    return at;
}

la_int64_t feed_skip(struct archive*, void* data, la_int64_t request) {
    auto* feed = static_cast<Feed*>(data);
    uint64_t left = feed->source->size() - std::min(feed->position, feed->source->size());
    uint64_t skip =
        std::min<uint64_t>(static_cast<uint64_t>(std::max<la_int64_t>(request, 0)), left);
    feed->position += skip;
    return static_cast<la_int64_t>(skip);
}

// A reader over the whole source; null when libarchive bids for no format.
struct archive* open_reader(Feed& feed, bool cp932_names) {
    feed.position = 0;
    struct archive* a = archive_read_new();
    if (a == nullptr) return nullptr;
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_tar(a);
    if (cp932_names) archive_read_set_options(a, "hdrcharset=CP932");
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

bool header_read(int result) {
    return result == ARCHIVE_OK || result == ARCHIVE_WARN;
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

Status data_error(struct archive* a) {
    const char* text = archive_error_string(a);
    std::string message = text != nullptr ? text : "";
    if (message.find("CRC") != std::string::npos || message.find("crc") != std::string::npos)
        return Status::bad_crc;
    if (message.find("nsupported") != std::string::npos ||
        message.find("ncrypted") != std::string::npos)
        return Status::unsupported;
    if (message.find("read error") != std::string::npos) return Status::read_error;
    return Status::damaged;
}

class LibArchive : public Archive {
public:
    explicit LibArchive(Source* source) { feed_.source = source; }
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
    // format bids.  Sets complete_.
    bool walk(bool cp932_names, std::vector<Entry>& entries);

    std::unique_ptr<Source> owned_;
    Feed feed_;
    struct archive* reader_ = nullptr;
    long at_ = -1;                  // the entry whose header reader_ read last
    std::vector<long> entry_of_;    // the entry of each member
    std::vector<bool> encrypted_;   // beside members_
    std::vector<bool> size_known_;  // beside members_
};

bool LibArchive::walk(bool cp932_names, std::vector<Entry>& entries) {
    struct archive* a = open_reader(feed_, cp932_names);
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
    format_ = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP ? Format::zip
                                                                                   : Format::other;
    archive_read_free(a);
    return true;
}

bool LibArchive::list() {
    Utf8Locale locale;
    std::vector<Entry> stored, converted;
    if (!walk(false, stored)) return false;
    bool complete = complete_;
    if (!walk(true, converted)) converted.clear();
    complete_ = complete;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const Entry& entry = stored[i];
        if (!entry.file) continue;
        const Entry* other = i < converted.size() ? &converted[i] : nullptr;
        std::string name;
        Encoding encoding;
        if (entry.has_name) {
            name = entry.name;
            bool alike = other != nullptr && other->has_name && other->name == entry.name;
            encoding = alike ? Encoding::utf8 : Encoding::cp932;
        } else if (other != nullptr && other->has_name) {
            name = other->name;
            encoding = Encoding::utf8;
        } else {
            continue;
        }
        Member member;
        auto parts = name_parts(name, encoding, false, &member.renamed);
        if (!set_member_name(member, parts, encoding)) continue;
        if (std::any_of(members_.begin(), members_.end(),
                        [&](const Member& m) { return m.name == member.name; }))
            continue;
        member.size = entry.size;
        member.mtime = entry.mtime;
        members_.push_back(std::move(member));
        entry_of_.push_back(static_cast<long>(i));
        encrypted_.push_back(entry.encrypted);
        size_known_.push_back(entry.size_known);
    }
    return true;
}

Status LibArchive::read(std::size_t index, uint64_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (index >= members_.size()) return Status::no_such_member;
    const Member& member = members_[index];
    if (size_known_[index] && member.size > limit) return Status::too_large;
    if (encrypted_[index]) return Status::unsupported;

    Utf8Locale locale;
    long entry = entry_of_[index];
    if (reader_ == nullptr || at_ >= entry) {
        close();
        reader_ = open_reader(feed_, false);
        if (reader_ == nullptr) return Status::damaged;
    }
    struct archive_entry* e = nullptr;
    while (at_ < entry) {
        if (!header_read(archive_read_next_header(reader_, &e))) {
            Status status = data_error(reader_);
            close();
            return status;
        }
        ++at_;
    }
    if (size_known_[index]) out.reserve(static_cast<std::size_t>(member.size));
    std::vector<uint8_t> piece(piece_bytes);
    for (;;) {
        la_ssize_t n = archive_read_data(reader_, piece.data(), piece.size());
        if (n < 0) {
            Status status = data_error(reader_);
            close();
            return status;
        }
        if (n == 0) break;
        if (out.size() + static_cast<uint64_t>(n) > limit) {
            close();
            return size_known_[index] ? Status::short_data : Status::too_large;
        }
        out.insert(out.end(), piece.begin(), piece.begin() + n);
    }
    if (size_known_[index] && out.size() != member.size) return Status::short_data;
    return Status::ok;
}

}  // namespace

Opened open_libarchive(std::unique_ptr<Source>& source) {
    auto archive = std::make_unique<LibArchive>(source.get());
    if (!archive->list()) return {nullptr, Status::not_an_archive};
    archive->own(std::move(source));
    return {std::move(archive), Status::ok};
}

}  // namespace archives::detail
