#include "picture/cp932.h"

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

}  // namespace picture::cp932
