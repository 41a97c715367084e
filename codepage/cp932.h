// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 932 (Shift-JIS as a Japanese DOS holds text): its byte classes,
// and whole texts converted to and from UTF-8 through the C library's iconv
// ("CP932", which also knows the NEC and IBM extensions).  Shared by the
// PC's DOS names and the archive reader, which knows nothing of the PC.
#pragma once

#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cp932 {

// A lead byte (81h-9Fh, E0h-FCh) and a trail byte (40h-7Eh, 80h-FCh) form
// one double-byte character; a lead byte before any other byte is a byte of
// its own.
inline bool is_lead(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
inline bool is_trail(uint8_t byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// ASCII is the same in both encodings.
inline bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One conversion descriptor: "CP932" to "UTF-8" or back.  Not for two
// threads at once; keep one per thread (or per process where one thread
// converts).
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole text converted; false, with out untouched, on any invalid
    // or unconvertible sequence.
    bool convert(std::string_view text, std::string& out) {
        if (!ok()) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial state
        std::string result(text.size() * 3 + 8, '\0');   // CP932 -> UTF-8 at most triples
        char* in = const_cast<char*>(text.data());
        std::size_t in_left = text.size();
        char* dest = result.data();
        std::size_t out_left = result.size();
        bool done = iconv(cd_, &in, &in_left, &dest, &out_left) != static_cast<std::size_t>(-1) &&
                    iconv(cd_, nullptr, nullptr, &dest, &out_left) != static_cast<std::size_t>(-1);
        if (!done || in_left != 0) return false;
        result.resize(result.size() - out_left);
        out = std::move(result);
        return true;
    }

private:
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

}  // namespace cp932
