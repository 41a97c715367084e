// MKI pixels: 640 x 400, 16 colours.  Flag A has one bit per unit of 8
// pixels for each group of four rows; a set bit takes two flag B bytes, the
// unit's four flag nibbles (one per row); a set nibble bit takes a pixel
// byte for its pair (8 for pair 0 down to 1 for pair 3), a clear one the
// value 0.  From row d on a pair's value is XOR-ed with the same pair d
// rows above (d = 2 for "MAKI01A ", 4 for "MAKI01B ").
//
// Nothing branches on the flags: every bit selects by a mask whether the
// next byte counts, and the stream moves on by the bits set.  The streams
// are bounded once a group (flag A, flag B) or a row (pixel data) through
// their windows, as in the MAG decoder.
#include <array>
#include <bit>
#include <cstring>

#include "picture/format.h"
#include "picture/internal.h"

namespace picture::detail {

namespace {

namespace f = format;

// A pixel byte (two 4-bit codes, left pixel in the high nibble) as two index
// bytes, the left pixel's first in memory.
constexpr std::array<uint16_t, 256> make_pair_indices() {
    std::array<uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] =
            std::bit_cast<uint16_t>(std::array<uint8_t, 2>{uint8_t(b >> 4), uint8_t(b & 15)});
    return table;
}
constexpr std::array<uint16_t, 256> pair_indices = make_pair_indices();

// The 64-bit word whose bytes in memory are those of the four pairs in order.
uint64_t join(const uint16_t (&pairs)[4]) {
    uint64_t word;
    std::memcpy(&word, pairs, sizeof word);
    return word;
}

constexpr size_t units = f::mki_units;
constexpr size_t group_flag_b = 2 * units;  // the most flag B bytes a group takes
constexpr size_t row_pixel_bytes = 4 * units;

}  // namespace

bool decode_mki_pixels(const Image& image, const MkiLayout& layout, std::vector<uint8_t>* indices) {
    constexpr size_t width = f::mki_width;
    indices->assign(width * f::mki_height, 0);
    uint8_t* pixels = indices->data();
    Stream flag_a = image.stream(f::mki_flag_a_at);
    Stream flag_b = image.stream(f::mki_flag_b_at);
    Stream data = image.stream(layout.pixels);
    const int d = layout.xor_distance;
    static constexpr uint8_t nothing_above[width] = {};
    uint8_t spare_a[f::mki_flag_a_group_bytes], spare_b[group_flag_b], spare_p[row_pixel_bytes];

    uint8_t nibbles[4][units];
    for (int group = 0; group < f::mki_height / 4; ++group) {
        const uint8_t* a = flag_a.window(f::mki_flag_a_group_bytes, spare_a);
        const uint8_t* b = flag_b.window(group_flag_b, spare_b);
        size_t taken = 0;
        for (size_t u = 0; u < units; ++u) {
            const unsigned bit = (a[u / 8] >> (7 - u % 8)) & 1;
            const uint8_t mask = static_cast<uint8_t>(0u - bit);
            const uint8_t b1 = b[taken] & mask, b2 = b[taken + 1] & mask;
            taken += 2 * bit;
            nibbles[0][u] = b1 >> 4;
            nibbles[1][u] = b1 & 0x0F;
            nibbles[2][u] = b2 >> 4;
            nibbles[3][u] = b2 & 0x0F;
        }
        flag_a.skip(f::mki_flag_a_group_bytes);
        flag_b.skip(taken);

        for (int r = 0; r < 4; ++r) {
            const int y = 4 * group + r;
            uint8_t* row = pixels + static_cast<size_t>(y) * width;
            const uint8_t* above = y >= d ? row - static_cast<size_t>(d) * width : nothing_above;
            const uint8_t* p = data.window(row_pixel_bytes, spare_p);
            size_t used = 0;
            for (size_t u = 0; u < units; ++u) {
                const unsigned n = nibbles[r][u];
                uint16_t pairs[4];
                for (int q = 0; q < 4; ++q) {
                    const unsigned bit = (n >> (3 - q)) & 1;
                    pairs[q] = pair_indices[p[used] & (0u - bit)];
                    used += bit;
                }
                uint64_t word;
                std::memcpy(&word, above + 8 * u, 8);
                word ^= join(pairs);
                std::memcpy(row + 8 * u, &word, 8);
            }
            data.skip(used);
        }
    }
    return flag_a.ran_out() || flag_b.ran_out() || data.ran_out();
}

}  // namespace picture::detail
