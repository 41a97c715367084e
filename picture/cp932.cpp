// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/cp932.h"

#include <algorithm>

namespace picture::cp932 {

namespace {

constexpr uint32_t replacement = 0xFFFD;

void put_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int lead_index(uint8_t b) {
    return b <= 0x9F ? b - 0x81 : 31 + (b - 0xE0);
}
int trail_index(uint8_t b) {
    return b <= 0x7E ? b - 0x40 : 63 + (b - 0x80);
}

// The code point of a lead and a trail byte, 0 when they do not convert.
uint32_t pair_code(uint8_t lead, uint8_t trail) {
    const uint8_t row = row_of_lead[lead_index(lead)];
    if (row == no_row) return 0;
    if (row == user_area_row)
        return user_area_first + uint32_t(trail_count) * uint32_t(lead - 0xF0) +
               uint32_t(trail_index(trail));
    return rows[row][trail_index(trail)];
}

}  // namespace

std::string to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        if (b == 0) {
            out += '\0';
            continue;
        }
        if (is_lead(b)) {
            // A lead byte whose next byte is no trail byte stands alone;
            // that next byte is read afresh.
            if (i + 1 < bytes.size() && is_trail(static_cast<uint8_t>(bytes[i + 1]))) {
                const uint32_t code = pair_code(b, static_cast<uint8_t>(bytes[i + 1]));
                put_utf8(out, code != 0 ? code : replacement);
                ++i;
            } else {
                put_utf8(out, replacement);
            }
            continue;
        }
        uint16_t code = single[b];
        put_utf8(out, code != 0 ? code : replacement);
    }
    return out;
}

namespace {

// The next code point of UTF-8 text from *at, or 0xFFFFFFFF for bytes that
// are not UTF-8 (overlong forms and surrogates included).
uint32_t next_code(std::string_view text, size_t* at) {
    constexpr uint32_t bad = 0xFFFFFFFF;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t b = byte(*at);
    int count;
    uint32_t code, least;
    if (b < 0x80) {
        ++*at;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        count = 1, code = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        count = 2, code = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        count = 3, code = b & 0x07, least = 0x10000;
    } else {
        return bad;
    }
    if (text.size() - *at <= size_t(count)) return bad;
    for (int i = 1; i <= count; ++i) {
        const uint8_t c = byte(*at + size_t(i));
        if ((c & 0xC0) != 0x80) return bad;
        code = code << 6 | (c & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return bad;
    *at += size_t(count) + 1;
    return code;
}

}  // namespace

bool from_utf8(std::string_view utf8, std::string* out, uint32_t* bad_code) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const uint32_t code = next_code(utf8, &at);
        if (code == 0) {
            bytes += '\0';
            continue;
        }
        const Encoding* end = encodings + encoding_count;
        const Encoding* found =
            code > 0xFFFF
                ? end
                : std::lower_bound(encodings, end, code,
                                   [](const Encoding& e, uint32_t c) { return e.code < c; });
        if (found == end || found->code != code) {
            if (bad_code) *bad_code = code;
            return false;
        }
        if (found->bytes > 0xFF) bytes += static_cast<char>(found->bytes >> 8);
        bytes += static_cast<char>(found->bytes & 0xFF);
    }
    *out = std::move(bytes);
    return true;
}

}  // namespace picture::cp932
