// MKI pixels: 640 x 400, 16 colours.  Flag A has one bit per unit of 8
// pixels for each group of four rows; a set bit takes two flag B bytes, the
// unit's four flag nibbles (one per row); a set nibble bit takes a pixel
// byte for its pair (8 for pair 0 down to 1 for pair 3), a clear one the
// value 0.  From row d on a pair's value is XOR-ed with the same pair d
// rows above (d = 2 for "MAKI01A ", 4 for "MAKI01B ").
#include <cstring>

#include "picture/format.h"
#include "picture/internal.h"

namespace picture::detail {

namespace f = format;

bool decode_mki_pixels(const Image& image, const MkiLayout& layout, std::vector<uint8_t>* indices) {
    constexpr size_t width = f::mki_width;
    indices->assign(width * f::mki_height, 0);
    uint8_t* pixels = indices->data();
    Stream flag_a = image.stream(f::mki_flag_a_at);
    Stream flag_b = image.stream(f::mki_flag_b_at);
    Stream data = image.stream(layout.pixels);
    const int d = layout.xor_distance;

    uint8_t nibbles[4][f::mki_units];
    for (int group = 0; group < f::mki_height / 4; ++group) {
        std::memset(nibbles, 0, sizeof nibbles);
        for (int b = 0; b < f::mki_flag_a_group_bytes; ++b) {
            uint8_t bits = flag_a.next();
            for (int u = 8 * b; bits != 0; ++u, bits = static_cast<uint8_t>(bits << 1)) {
                if ((bits & 0x80) == 0) continue;
                const uint8_t b1 = flag_b.next();
                const uint8_t b2 = flag_b.next();
                nibbles[0][u] = b1 >> 4;
                nibbles[1][u] = b1 & 0x0F;
                nibbles[2][u] = b2 >> 4;
                nibbles[3][u] = b2 & 0x0F;
            }
        }
        for (int r = 0; r < 4; ++r) {
            const int y = 4 * group + r;
            uint8_t* row = pixels + static_cast<size_t>(y) * width;
            const uint8_t* above = y >= d ? row - static_cast<size_t>(d) * width : nullptr;
            for (int u = 0; u < f::mki_units; ++u) {
                uint8_t* out = row + 8 * u;
                const uint8_t n = nibbles[r][u];
                if (n == 0) {
                    if (above) std::memcpy(out, above + 8 * u, 8);
                    continue;
                }
                for (int p = 0; p < 4; ++p) {
                    const uint8_t v = (n & (8 >> p)) ? data.next() : 0;
                    uint8_t left = v >> 4, right = v & 0x0F;
                    if (above) {
                        left ^= above[8 * u + 2 * p];
                        right ^= above[8 * u + 2 * p + 1];
                    }
                    out[2 * p] = left;
                    out[2 * p + 1] = right;
                }
            }
        }
    }
    return flag_a.ran_out() || flag_b.ran_out() || data.ran_out();
}

}  // namespace picture::detail
