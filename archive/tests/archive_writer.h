// Archives written by the tests themselves: LZH with stored (-lh0-) members
// at header levels 0, 1 and 2, and ZIP with stored and deflated members,
// names with or without the UTF-8 flag.  Header-only; the ZIP writer needs
// zlib (crc32 and raw deflate).
#pragma once

#include <zlib.h>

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

inline Bytes zip(const std::vector<ZipMember>& members) {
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
    put(out, std::string("PK\5\6", 4));
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(members.size()));
    put16(out, static_cast<uint32_t>(members.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, central_at);
    put16(out, 0);
    return out;
}

inline std::string as_string(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace archive_writer
