// SPDX-License-Identifier: GPL-3.0-or-later
// Archives written by the tests themselves: LZH with stored (-lh0-) members
// at header levels 0, 1 and 2, ZIP with stored and deflated members, names
// with or without the UTF-8 flag, and RAR (version 4, "Rar!\x1A\x07\x00")
// with stored members.  Header-only; the ZIP and RAR writers need zlib
// (crc32 and raw deflate).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace archive_writer {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void put(Bytes& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}
inline void set16(Bytes& out, std::size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// CRC-16 of LHA (polynomial 8005h reflected, A001h; start 0).
inline uint16_t crc16(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

constexpr uint32_t dos_stamp =
    (((2024 - 1980) << 9 | 3 << 5 | 15) << 16) | (12 << 11 | 34 << 5 | 28);

struct LzhMember {
    LzhMember(std::string name_, std::string data_, int level_ = 0, std::string directory_ = "")
        : name(std::move(name_)),
          data(std::move(data_)),
          level(level_),
          directory(std::move(directory_)) {}
    std::string name;  // the name field (level 0 and 1) or the file name extension (level 2)
    std::string data;
    int level = 0;
    std::string directory;  // level 1 and 2: the directory extension, parts ended by FFh
    bool bad_crc = false;   // store a CRC that does not match the data
    // When set, the header claims this length while the stored data is `data`.
    int64_t claimed_size = -1;
    std::string method = "-lh0-";
};

inline void lzh_member(Bytes& out, const LzhMember& m) {
    uint16_t crc = crc16(m.data);
    if (m.bad_crc) crc ^= 0x1234;
    uint32_t size = m.claimed_size >= 0 ? static_cast<uint32_t>(m.claimed_size)
                                        : static_cast<uint32_t>(m.data.size());
    std::size_t start = out.size();
    if (m.level == 0 || m.level == 1) {
        Bytes ext;
        if (m.level == 1 && !m.directory.empty()) {
            // [type][data][size of the next], preceded by its own size.
            ext.push_back(0x02);
            put(ext, m.directory);
            put16(ext, 0);
        }
        out.push_back(0);  // header size, below
        out.push_back(0);  // checksum, below
        put(out, m.method);
        put32(out, static_cast<uint32_t>(m.data.size() + ext.size()));
        put32(out, size);
        put32(out, dos_stamp);
        out.push_back(0x20);
        out.push_back(static_cast<uint8_t>(m.level));
        out.push_back(static_cast<uint8_t>(m.name.size()));
        put(out, m.name);
        put16(out, crc);
        if (m.level == 1) {
            out.push_back('M');
            put16(out, static_cast<uint32_t>(ext.size()));
        }
        std::size_t header_end = out.size();
        out[start] = static_cast<uint8_t>(header_end - start - 2);
        unsigned sum = 0;
        for (std::size_t i = start + 2; i < header_end; ++i) sum += out[i];
        out[start + 1] = static_cast<uint8_t>(sum);
        out.insert(out.end(), ext.begin(), ext.end());
    } else {
        out.insert(out.end(), {0, 0});  // total header size, below
        put(out, m.method);
        put32(out, static_cast<uint32_t>(m.data.size()));
        put32(out, size);
        put32(out, 1710505800);  // 2024-03-15 12:30 UTC
        out.push_back(0x20);
        out.push_back(2);
        put16(out, crc);
        out.push_back('M');
        auto extension = [&](uint8_t type, const std::string& data) {
            put16(out, static_cast<uint32_t>(3 + data.size()));
            out.push_back(type);
            put(out, data);
        };
        extension(0x01, m.name);
        if (!m.directory.empty()) extension(0x02, m.directory);
        put16(out, 0);
        if (((out.size() - start) & 0xFF) == 0) out.push_back(0);  // as LHA pads it
        set16(out, start, static_cast<uint32_t>(out.size() - start));
    }
    put(out, m.data);
}

// An archive of the members, ended by the 00h byte.
inline Bytes lzh(const std::vector<LzhMember>& members) {
    Bytes out;
    for (const LzhMember& m : members) lzh_member(out, m);
    out.push_back(0);
    return out;
}

struct ZipMember {
    ZipMember(std::string name_, std::string data_, bool utf8_flag_ = false, bool deflate_ = false)
        : name(std::move(name_)),
          data(std::move(data_)),
          utf8_flag(utf8_flag_),
          deflate(deflate_) {}
    std::string name;  // the bytes stored
    std::string data;
    bool utf8_flag = false;
    bool deflate = false;
    bool bad_crc = false;
    int64_t claimed_size = -1;  // when set, the headers claim this unpacked length
};

inline std::string raw_deflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// An archive of the members, its central directory ended by ZIP64's end
// records when zip64_end (as zip does for more than 65,535 members), the
// plain end record's counts, size and offset then all ones.
inline Bytes zip(const std::vector<ZipMember>& members, bool zip64_end = false) {
    zip64_end = zip64_end || members.size() > 0xFFFF;
    Bytes out, central;
    for (const ZipMember& m : members) {
        uint32_t offset = static_cast<uint32_t>(out.size());
        std::string packed = m.deflate ? raw_deflate(m.data) : m.data;
        uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                                   static_cast<uInt>(m.data.size())));
        if (m.bad_crc) crc ^= 0x00010000;
        uint32_t size = m.claimed_size >= 0 ? static_cast<uint32_t>(m.claimed_size)
                                            : static_cast<uint32_t>(m.data.size());
        uint16_t flags = m.utf8_flag ? 0x0800 : 0;
        uint16_t method = m.deflate ? 8 : 0;
        auto common = [&](Bytes& b) {
            put16(b, 20);  // version needed
            put16(b, flags);
            put16(b, method);
            put32(b, dos_stamp);
            put32(b, crc);
            put32(b, static_cast<uint32_t>(packed.size()));
            put32(b, size);
            put16(b, static_cast<uint32_t>(m.name.size()));
            put16(b, 0);  // extra field
        };
        put(out, std::string("PK\3\4", 4));
        common(out);
        put(out, m.name);
        put(out, packed);

        put(central, std::string("PK\1\2", 4));
        put16(central, 20);  // version made by
        common(central);
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        put(central, m.name);
    }
    uint32_t central_at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    if (zip64_end) {
        auto put64 = [&](uint64_t v) {
            put32(out, static_cast<uint32_t>(v));
            put32(out, static_cast<uint32_t>(v >> 32));
        };
        uint64_t record_at = out.size();
        put(out, std::string("PK\6\6", 4));
        put64(44);  // the record's size after this field
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(members.size());
        put64(members.size());
        put64(central.size());
        put64(central_at);
        put(out, std::string("PK\6\7", 4));  // the locator
        put32(out, 0);
        put64(record_at);
        put32(out, 1);
    }
    uint32_t count = zip64_end ? 0xFFFF : static_cast<uint32_t>(members.size());
    put(out, std::string("PK\5\6", 4));
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(central.size()));
    put32(out, zip64_end ? 0xFFFFFFFF : central_at);
    put16(out, 0);
    return out;
}

inline uint32_t crc32_of(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct RarMember {
    RarMember(std::string name_, std::string data_)
        : name(std::move(name_)), data(std::move(data_)) {}
    std::string name;  // the bytes stored, "\" between directories (code page 932 without unicode)
    std::string data;
    bool bad_crc = false;  // store a file CRC that does not match the data
    std::string unicode;   // when set: UTF-8, stored as RAR's Unicode name beside `name`
};

// RAR's own encoding of a Unicode name, after the name and a 00h byte:
// the high byte of every character, then for each run of four characters
// a flags byte (2 bits each, most significant first: 0 = one byte, the
// high byte 0; 2 = two bytes, low and high), after a high byte that mode 1
// would use.  Only modes 0 and 2 are written.
inline std::string rar_unicode(const std::string& utf8) {
    std::vector<uint16_t> chars;
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = c;
        int more = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more) code = c & (more == 2 ? 0x0F : 0x1F);
        for (int k = 1; k <= more; ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
        i += 1 + more;
        chars.push_back(static_cast<uint16_t>(code));
    }
    std::string out(2, '\0');  // the 00h after the name, mode 1's high byte
    for (std::size_t i = 0; i < chars.size(); i += 4) {
        std::size_t flags_at = out.size();
        out += '\0';
        uint8_t flags = 0;
        for (std::size_t k = i; k < std::min(i + 4, chars.size()); ++k) {
            int shift = 6 - 2 * static_cast<int>(k - i);
            if (chars[k] < 0x100) {
                out += static_cast<char>(chars[k]);
            } else {
                flags |= static_cast<uint8_t>(2 << shift);
                out += static_cast<char>(chars[k] & 0xFF);
                out += static_cast<char>(chars[k] >> 8);
            }
        }
        out[flags_at] = static_cast<char>(flags);
    }
    return out;
}

// A RAR 4 block: its CRC (the low 16 bits of the CRC-32 of the rest of the
// header), type, flags, size, then the fields given.
inline void rar_block(Bytes& out, uint8_t type, uint16_t flags, const Bytes& fields) {
    Bytes header;
    header.push_back(type);
    put16(header, flags);
    put16(header, static_cast<uint32_t>(7 + fields.size()));
    header.insert(header.end(), fields.begin(), fields.end());
    put16(out, crc32_of(std::string(header.begin(), header.end())) & 0xFFFF);
    out.insert(out.end(), header.begin(), header.end());
}

inline Bytes rar(const std::vector<RarMember>& members) {
    Bytes out;
    put(out, std::string("Rar!\x1A\x07\x00", 7));
    rar_block(out, 0x73, 0, Bytes(6, 0));  // the archive header: two reserved fields
    for (const RarMember& m : members) {
        std::string name = m.name;
        if (!m.unicode.empty()) name += rar_unicode(m.unicode);
        uint32_t crc = crc32_of(m.data);
        if (m.bad_crc) crc ^= 0x00010000;
        Bytes fields;
        put32(fields, static_cast<uint32_t>(m.data.size()));  // packed
        put32(fields, static_cast<uint32_t>(m.data.size()));  // unpacked
        fields.push_back(0);                                  // MS-DOS
        put32(fields, crc);
        put32(fields, dos_stamp);
        fields.push_back(20);    // version 2.0 unpacks it
        fields.push_back(0x30);  // stored
        put16(fields, static_cast<uint32_t>(name.size()));
        put32(fields, 0x20);  // attributes: archive
        put(fields, name);
        // 8000h: the packed size follows the header; 0200h: a Unicode name.
        rar_block(out, 0x74, static_cast<uint16_t>(0x8000 | (m.unicode.empty() ? 0 : 0x0200)),
                  fields);
        put(out, m.data);
    }
    rar_block(out, 0x7B, 0x4000, {});  // the end of the archive
    return out;
}

inline std::string as_string(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace archive_writer
