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
                uint16_t code =
                    pairs[lead_index(b)][trail_index(static_cast<uint8_t>(bytes[i + 1]))];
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
