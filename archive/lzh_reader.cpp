// SPDX-License-Identifier: GPL-3.0-or-later
// LZH archives through liblhasa.
//
// liblhasa's reader walks the headers, from the first header: at 0, or
// behind a self-extracting program, the first place in its first 128 KiB
// where a header could begin and liblhasa lists one (liblhasa itself looks
// only 64 KiB into a program).  The names are taken from the raw header
// bytes it keeps, because the reader's own names have every 5Ch turned into
// "/" (also the trail byte of a Shift-JIS character) and names in capitals
// turned into small letters.  Each member's packed data is then found by
// position: a header's bytes are checked against the archive at the place
// the one before it ends, so that a member is later unpacked straight from
// there: -lh5-, -lh6- and -lh7- through libarchive's LHA reader (its
// decoders are several times faster), the others (-lh0-, -lh1-, -lz?-,
// -pm?-) and any header libarchive does not take through liblhasa's
// decoder of the method.  Each checks the CRC-16.

#include <lhasa.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/backends.h"
#include "archive/names.h"

namespace archives::detail {

namespace {

// How far into a self-extracting program the first header is looked for.
constexpr uint64_t sfx_search_bytes = 128 * 1024;
constexpr std::size_t piece_bytes = 64 * 1024;
// The bytes of a header checked against the archive: its size, method,
// lengths, time, attribute and level.  (liblhasa clears the header CRC in
// the bytes it keeps, so the rest may differ from the archive's.)
constexpr std::size_t checked_header_bytes = 21;

int stream_read(void* handle, void* buffer, std::size_t count) {
    count = std::min<std::size_t>(count, 1 << 30);
    return static_cast<int>(static_cast<Cursor*>(handle)->read(buffer, count));
}

int stream_skip(void* handle, std::size_t bytes) {
    return static_cast<Cursor*>(handle)->skip(bytes) ? 1 : 0;
}

std::size_t decoder_read(void* buffer, std::size_t count, void* user) {
    int64_t n = static_cast<Cursor*>(user)->read(buffer, count);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

uint32_t little(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// The name as the header stores it: the level 0/1 name field, replaced by
// the file name extension (01h) and preceded by the directory extension
// (02h, parts ended by FFh) where they are present.
bool stored_name(const uint8_t* raw, std::size_t length, std::string& name) {
    if (length < 22) return false;
    int level = raw[20];
    std::string base, file, directory;
    bool have_file = false;
    std::size_t offset = 0, field = 2;
    if (level == 0 || level == 1) {
        std::size_t n = raw[21];
        if (22 + n > length) return false;
        base.assign(reinterpret_cast<const char*>(raw + 22), n);
        offset = raw[0];  // the size of the first extension, at the end of the base header
    } else if (level == 2) {
        offset = 24;
    } else if (level == 3) {
        offset = 28;
        field = 4;
    } else {
        return false;
    }
    if (level != 0) {
        while (offset + field <= length) {
            std::size_t size = little(raw + offset, static_cast<int>(field));
            if (size == 0) break;
            if (size < field + 1 || size > length - offset) break;
            const char* data = reinterpret_cast<const char*>(raw + offset + field + 1);
            std::size_t data_length = size - field - 1;
            uint8_t type = raw[offset + field];
            if (type == 0x01) {
                file.assign(data, data_length);
                have_file = true;
            } else if (type == 0x02) {
                directory.assign(data, data_length);
            }
            offset += size;
        }
    }
    name = have_file ? file : base;
    if (!directory.empty() && directory.back() != '\xFF') directory += '\xFF';
    name = directory + name;
    return true;
}

bool same_bytes(Source& source, uint64_t offset, const uint8_t* bytes, std::size_t count) {
    std::vector<uint8_t> here(count);
    return read_fully(source, offset, here.data(), count) == static_cast<int64_t>(count) &&
           std::memcmp(here.data(), bytes, count) == 0;
}

// Whether the bytes could begin a header: a method "-lh?-", "-lz?-" or
// "-pm?-", a level of 0 to 3, and for levels 0 and 1 the header's checksum.
bool could_be_header(const uint8_t* b, std::size_t n) {
    if (n < 22 || b[2] != '-' || b[6] != '-') return false;
    if (!((b[3] == 'l' && (b[4] == 'h' || b[4] == 'z')) || (b[3] == 'p' && b[4] == 'm')))
        return false;
    switch (b[20]) {
        case 0:
        case 1: {
            std::size_t size = b[0];
            if (size < 20 || 2 + size > n) return false;
            unsigned sum = 0;
            for (std::size_t i = 2; i < 2 + size; ++i) sum += b[i];
            return static_cast<uint8_t>(sum) == b[1];
        }
        case 2:
            return (b[0] | b[1] << 8) >= 26;
        case 3:
            return b[0] == 4 && b[1] == 0;
    }
    return false;
}

struct Packed {
    uint64_t header;  // where the member's header begins
    uint64_t offset;  // of the packed data
    uint64_t length;
    char method[6];
    uint16_t crc;
};

class LzhArchive : public Archive {
public:
    explicit LzhArchive(Source* source) : source_(source) {}
    void own(std::unique_ptr<Source> source) { owned_ = std::move(source); }

    // Walks the headers from the first at start; false when there is none.
    bool list(uint64_t start);
    Status read(std::size_t index, uint64_t limit, std::vector<uint8_t>& out) override;

private:
    Source* source_;
    std::unique_ptr<Source> owned_;
    std::vector<Packed> packed_;  // beside members_
};

bool LzhArchive::list(uint64_t start) {
    Cursor cursor{source_, start, source_->size()};
    LHAInputStreamType type{stream_read, stream_skip, nullptr};
    LHAInputStream* stream = lha_input_stream_new(&type, &cursor);
    if (stream == nullptr) return false;
    LHAReader* reader = lha_reader_new(stream);
    if (reader == nullptr) {
        lha_input_stream_free(stream);
        return false;
    }
    lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);

    bool any = false;
    uint64_t next = start;  // where the next header begins
    std::unordered_set<std::string> names;
    complete_ = false;
    while (LHAFileHeader* header = lha_reader_next_file(reader)) {
        uint64_t at = next;
        std::size_t checked = std::min(header->raw_data_len, checked_header_bytes);
        if (!same_bytes(*source_, at, header->raw_data, checked)) break;
        any = true;
        Packed packed{};
        packed.header = at;
        packed.offset = at + header->raw_data_len;
        packed.length = header->compressed_length;
        std::memcpy(packed.method, header->compress_method, sizeof packed.method);
        packed.method[5] = '\0';
        packed.crc = header->crc;
        next = packed.offset + packed.length;

        if (std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) continue;
        std::string stored;
        if (!stored_name(header->raw_data, header->raw_data_len, stored)) continue;
        Member member;
        auto parts = name_parts(stored, Encoding::cp932, true, &member.renamed);
        if (!set_member_name(member, parts, Encoding::cp932)) continue;
        if (!names.insert(member.name).second) continue;
        member.size = header->length;
        member.mtime = header->timestamp;
        members_.push_back(std::move(member));
        packed_.push_back(packed);
    }
    lha_reader_free(reader);
    lha_input_stream_free(stream);
    if (!any) return false;

    // A whole archive ends where its last member does, or at the 00h that
    // marks its end.
    uint8_t end_mark = 1;
    complete_ =
        !cursor.failed &&
        (next == source_->size() ||
         (next < source_->size() && source_->read_at(next, &end_mark, 1) == 1 && end_mark == 0));
    return true;
}

Status LzhArchive::read(std::size_t index, uint64_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (index >= members_.size()) return Status::no_such_member;
    const Member& member = members_[index];
    const Packed& packed = packed_[index];
    if (member.size > limit) return Status::too_large;
    if (std::strcmp(packed.method, "-lh5-") == 0 || std::strcmp(packed.method, "-lh6-") == 0 ||
        std::strcmp(packed.method, "-lh7-") == 0) {
        Status status;
        if (unpack_lha_member(*source_, packed.header, packed.offset + packed.length, member.size,
                              out, status)) {
            // Data that ends early in a cut archive is the archive's damage.
            if (status == Status::short_data && packed.offset + packed.length > source_->size())
                return Status::damaged;
            return status;
        }
    }
    LHADecoderType* type = lha_decoder_for_name(const_cast<char*>(packed.method));
    if (type == nullptr) return Status::unsupported;

    uint64_t end = std::min(packed.offset + packed.length, source_->size());
    Cursor cursor{source_, std::min(packed.offset, end), end};
    LHADecoder* decoder =
        lha_decoder_new(type, decoder_read, &cursor, static_cast<std::size_t>(member.size));
    if (decoder == nullptr) return Status::unsupported;
    out.resize(static_cast<std::size_t>(member.size));
    std::size_t got = 0;
    while (got < out.size()) {
        std::size_t n = lha_decoder_read(decoder, out.data() + got,
                                         std::min<std::size_t>(piece_bytes, out.size() - got));
        if (n == 0) break;
        got += n;
    }
    uint16_t crc = lha_decoder_get_crc(decoder);
    lha_decoder_free(decoder);
    if (cursor.failed) {
        out.resize(got);
        return Status::read_error;
    }
    if (got < out.size()) {
        out.resize(got);
        return packed.offset + packed.length > source_->size() ? Status::damaged
                                                               : Status::short_data;
    }
    return crc == packed.crc ? Status::ok : Status::bad_crc;
}

}  // namespace

Opened open_lzh(std::unique_ptr<Source>& source) {
    auto opened = [&](std::unique_ptr<LzhArchive> archive) {
        archive->own(std::move(source));
        return Opened{std::move(archive), Status::ok};
    };
    uint8_t head[2] = {};
    if (read_fully(*source, 0, head, 2) != 2) return {nullptr, Status::not_an_archive};
    if (head[0] != 'M' || head[1] != 'Z') {
        auto archive = std::make_unique<LzhArchive>(source.get());
        if (archive->list(0)) return opened(std::move(archive));
        return {nullptr, Status::not_an_archive};
    }
    // A self-extracting program: the first place in it where a header
    // could begin and liblhasa lists one.
    std::vector<uint8_t> window(
        static_cast<std::size_t>(std::min<uint64_t>(source->size(), sfx_search_bytes + 256)));
    int64_t got = read_fully(*source, 0, window.data(), window.size());
    if (got < 0) return {nullptr, Status::read_error};
    window.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < window.size() && at <= sfx_search_bytes; ++at) {
        if (!could_be_header(window.data() + at, window.size() - at)) continue;
        auto archive = std::make_unique<LzhArchive>(source.get());
        if (archive->list(at)) return opened(std::move(archive));
    }
    return {nullptr, Status::not_an_archive};
}

}  // namespace archives::detail
