// SPDX-License-Identifier: GPL-3.0-or-later
// MKI pixels: 640 x 400, 16 colours.  Flag A has one bit per unit of 8
// pixels for each group of four rows; a set bit takes two flag B bytes, the
// unit's four flag nibbles (one per row); a set nibble bit takes a pixel
// byte for its pair (8 for pair 0 down to 1 for pair 3), a clear one the
// value 0.  From row d on a pair's value is XOR-ed with the same pair d
// rows above (d = 2 for "MAKI01A ", 4 for "MAKI01B ").
//
// A row is made as its 320 pair bytes (two 4-bit codes each): the pairs d
// rows above (or zeros in the first d rows), with each pixel byte XOR-ed
// into the pair whose nibble bit it belongs to, the set bits found eight
// units at a time; then the pair bytes become the row's indices.  Nothing
// branches on a flag but the scan over the set bits.  The streams are
// bounded once a group (flag A, flag B) or a row (pixel data) through
// their windows, as in the MAG decoder.
#include <array>
#include <bit>
#include <cstring>

#include "picture/format.h"
#include "picture/internal.h"

namespace picture::detail {

namespace {

namespace f = format;

constexpr size_t units = f::mki_units;
constexpr size_t pairs_per_row = 4 * units;
constexpr size_t group_flag_b = 2 * units;  // the most flag B bytes a group takes

// A flag nibble (8 for pair 0 down to 1 for pair 3) with its bits in the
// order of the pairs: bit q for pair q.
constexpr std::array<uint8_t, 16> pair_bits = {0, 8, 4, 12, 2, 10, 6, 14,
                                               1, 9, 5, 13, 3, 11, 7, 15};

// The pair bytes of a row as its indices, the left pixel of each pair (the
// high nibble) first.
void pairs_to_indices(const uint8_t* pairs, uint8_t* indices) {
    for (size_t i = 0; i < pairs_per_row; ++i) {
        indices[2 * i] = pairs[i] >> 4;
        indices[2 * i + 1] = pairs[i] & 0x0F;
    }
}

}  // namespace

bool decode_mki_pixels(const Image& image, const MkiLayout& layout, std::vector<uint8_t>* indices) {
    constexpr size_t width = f::mki_width;
    indices->assign(width * f::mki_height, 0);
    Stream flag_a = image.stream(f::mki_flag_a_at);
    Stream flag_b = image.stream(f::mki_flag_b_at);
    Stream data = image.stream(layout.pixels);
    const int d = layout.xor_distance;
    uint8_t spare_a[f::mki_flag_a_group_bytes], spare_b[group_flag_b], spare_p[pairs_per_row];

    // The pair bytes of the last four rows, row y at y mod 4.
    uint8_t ring[4][pairs_per_row];
    // The group's flag nibbles in pair_bits order: row r of the group, unit u.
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
            nibbles[0][u] = pair_bits[b1 >> 4];
            nibbles[1][u] = pair_bits[b1 & 0x0F];
            nibbles[2][u] = pair_bits[b2 >> 4];
            nibbles[3][u] = pair_bits[b2 & 0x0F];
        }
        flag_a.skip(f::mki_flag_a_group_bytes);
        flag_b.skip(taken);

        for (int r = 0; r < 4; ++r) {
            const int y = 4 * group + r;
            uint8_t* pairs = ring[y % 4];
            if (y < d)
                std::memset(pairs, 0, pairs_per_row);
            else if (d != 4)  // at distance 4 the row above is this ring row
                std::memcpy(pairs, ring[(y - d) % 4], pairs_per_row);
            // Bit 8k + q of the word of units u to u + 7 is pair q of unit u + k.
            const uint8_t* p = data.window(pairs_per_row, spare_p);
            size_t used = 0;
            for (size_t u = 0; u < units; u += 8) {
                uint64_t bits;
                std::memcpy(&bits, &nibbles[r][u], 8);
                if constexpr (std::endian::native == std::endian::big)
                    bits = __builtin_bswap64(bits);
                for (; bits != 0; bits &= bits - 1) {
                    const unsigned at = unsigned(std::countr_zero(bits));
                    pairs[4 * u + 4 * (at / 8) + at % 8] ^= p[used++];
                }
            }
            data.skip(used);
            pairs_to_indices(pairs, indices->data() + static_cast<size_t>(y) * width);
        }
    }
    return flag_a.ran_out() || flag_b.ran_out() || data.ran_out();
}

}  // namespace picture::detail
