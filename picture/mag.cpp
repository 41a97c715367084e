// SPDX-License-Identifier: GPL-3.0-or-later
// MAG pixels: the rows of 2-byte cells rebuilt from flag A, flag B and the
// pixel data, straight into the picture's own buffer.
//
// The picture is held whole, so a copy from dy rows above reads the
// picture's row y - dy itself.  The rows are decoded at the width of their
// span (whole flag bytes: units of 8 pixels for 16 colours, groups of 4 for
// 256), one index a byte, and then moved together to the picture's own
// width; the FlagLine and the spare windows of the streams lie after the
// rows in the same block, so the picture is the only allocation.  A copy
// from left of the row's start or from above the first row gives index 0,
// as do the bytes of a stream past the file's end.
//
// No cell branches on its code.  A row is made in two passes: the pixel
// data's cells are put in place first, found sixteen at a time as the zero
// nibbles of eight FlagLine bytes; then every cell in order keeps, by the
// masks of its code's rule, the cell its code points at (itself for code
// 0), or the cell before it (code 1, from a register, so that a run of them
// is no chain of stores and loads), or nothing (a source outside the rows).
// Eight FlagLine bytes of one code are one fill or one copy.  The streams
// are bounded once a row: a row reads at most flag_bytes bits of flag A,
// flag_bytes bytes of flag B and 4 x flag_bytes bytes of pixel data, and
// each stream hands out a window of that many (the file's own bytes, or
// near its end a spare copy padded with zeros).  Only the first four cells
// of a row can copy from left of its start and only the first 16 rows from
// above the first; there the rules keep less.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "picture/format.h"
#include "picture/internal.h"

namespace picture::detail {

namespace {

namespace f = format;

template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// A byte of two 4-bit codes (left pixel in the high nibble) as two index
// bytes, the left pixel's first in memory.
constexpr std::array<uint16_t, 256> make_nibble_pairs() {
    std::array<uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] =
            std::bit_cast<uint16_t>(std::array<uint8_t, 2>{uint8_t(b >> 4), uint8_t(b & 15)});
    return table;
}
constexpr std::array<uint16_t, 256> nibble_pairs = make_nibble_pairs();

// The 32-bit word whose bytes in memory are those of first, then second.
constexpr uint32_t join(uint16_t first, uint16_t second) {
    if constexpr (std::endian::native == std::endian::little)
        return first | uint32_t{second} << 16;
    else
        return uint32_t{first} << 16 | second;
}

// A cell of the pixel data as index bytes: 16 colours, two bytes of two
// 4-bit codes each, four indices; 256 colours, two indices.
struct Cell16 {
    using Word = uint32_t;
    static Word literal(const uint8_t* p) { return join(nibble_pairs[p[0]], nibble_pairs[p[1]]); }
};
struct Cell256 {
    using Word = uint16_t;
    static Word literal(const uint8_t* p) { return load<uint16_t>(p); }
};

// The spare windows of the streams, for a row near the file's end: flag A
// and flag B take theirs while the FlagLine is brought up to date, the
// pixel data after, in the same bytes.  They are 7 bytes at least, since
// the FlagLine before them is read eight bytes at a time.
size_t spare_bytes(int flag_bytes) {
    const size_t n = static_cast<size_t>(flag_bytes);
    return std::max({(n / 8 + 2) + n, 4 * n, size_t{7}});
}

// The shift that puts a byte at lane k of a 64-bit word, lane k being the
// word's byte k in memory.
constexpr unsigned lane_shift(unsigned k) {
    return std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k;
}

// For a byte of eight flag A bits (the first, for FlagLine byte j, the
// highest): the set bits before each, the lanes of the set ones, and how
// many there are.
struct FlagBits {
    uint8_t before[8];
    uint64_t lanes;
    unsigned count;
};

constexpr std::array<FlagBits, 256> make_flag_bits() {
    std::array<FlagBits, 256> table{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        FlagBits& f = table[bits];
        for (unsigned k = 0; k < 8; ++k) {
            f.before[k] = uint8_t(f.count);
            if (bits & (0x80u >> k)) {
                f.lanes |= uint64_t{0xFF} << lane_shift(k);
                ++f.count;
            }
        }
    }
    return table;
}
constexpr std::array<FlagBits, 256> flag_bits = make_flag_bits();

// Bit 4i of the result is set when the code of cell i of the eight FlagLine
// bytes at `bytes` (loaded as they lie in memory) is 0: cell 2k is byte
// k's high nibble, cell 2k + 1 its low one.
inline uint64_t zero_nibbles(uint64_t bytes) {
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    constexpr uint64_t low = 0x0F0F0F0F0F0F0F0F;
    const uint64_t cells = (bytes & low) << 4 | ((bytes >> 4) & low);
    uint64_t any = cells | cells >> 1;
    any |= any >> 2;
    return ~any & 0x1111111111111111;
}

// What a cell of a code does, as masks: the byte distance back to the cell
// it copies (0 for code 0, whose cell of the pixel data is in place
// already, and for code 1, which takes the cell before it from a register:
// the load then reads the cell itself), and which of the copy and the cell
// before it it keeps.  A code whose source lies outside the rows keeps
// neither, and the cell is 0.
template <typename Word>
struct CodeRule {
    ptrdiff_t at;  // minus the distance back
    Word keep_copy, keep_last;
};

// The rules of a FlagLine byte's two cells, from column 4 on.
template <typename Word>
struct PairRule {
    CodeRule<Word> high, low;
};

// The rules of the 16 codes for the cells at column c of row y: c = 0, 1
// and 2 (which serves column 3 too: no code reaches exactly 3 cells left),
// and 3, which stands for every column from 4 on (no code reaches further
// left than 4 cells).
template <typename Word>
void make_rules(CodeRule<Word>* rules, size_t c, int y, size_t stride, size_t cell) {
    const Word all = Word(~Word{0});
    for (int v = 0; v < 16; ++v) {
        const size_t dx = f::copy_vectors[v][0], dy = f::copy_vectors[v][1];
        const bool inside = size_t(y) >= dy && (c >= 3 || c >= dx);
        CodeRule<Word>& r = rules[v];
        r = CodeRule<Word>{0, 0, 0};
        if (v == 0) {
            r.keep_copy = all;
        } else if (v == 1) {
            r.keep_last = inside ? all : 0;
        } else if (inside) {
            r.at = -static_cast<ptrdiff_t>(dy * stride + dx * cell);
            r.keep_copy = all;
        }
    }
}

template <typename Cell>
bool decode_rows(const Image& image, const MagLayout& layout, int height, uint8_t* pixels,
                 uint8_t* flag_line) {
    using Word = typename Cell::Word;
    using Rule = CodeRule<Word>;
    constexpr size_t cell = sizeof(Word);  // index bytes of a cell
    constexpr size_t run = 16 * cell;      // the cells of eight FlagLine bytes
    const size_t stride = static_cast<size_t>(layout.span_width);
    const size_t flag_bytes = static_cast<size_t>(layout.flag_bytes);
    uint8_t* spare_a = flag_line + flag_bytes;
    uint8_t* spare_b = spare_a + flag_bytes / 8 + 2;
    uint8_t* spare_p = spare_a;
    Stream flag_a = image.stream(layout.flag_a);
    Stream flag_b = image.stream(layout.flag_b);
    Stream data = image.stream(layout.pixels);

    // rules[c][v]: code v at column c (0, 1, 2 and 3; 2 serves column 3, 3
    // the columns from 4 on).
    Rule rules[4][16];
    PairRule<Word> pairs[256];  // the rules from column 4 on, for a whole FlagLine byte
    size_t a_bit = 0;           // the next bit of flag A's current byte, 0 the highest
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        // The rules change where rows 1, 2, 4, 8 and 16 above come inside.
        if (y <= 16 && (y & (y - 1)) == 0) {
            for (size_t c = 0; c < 4; ++c) make_rules(rules[c], c, y, stride, cell);
            for (int high = 0; high < 16; ++high)
                for (int low = 0; low < 16; ++low)
                    pairs[16 * high + low] = {rules[3][high], rules[3][low]};
        }

        // Flag A's bits for this row XOR flag B's bytes into the FlagLine,
        // eight at a time; eight clear bits change nothing.
        const uint8_t* a = flag_a.window((a_bit + flag_bytes) / 8 + 2, spare_a);
        const uint8_t* b = flag_b.window(flag_bytes, spare_b);
        size_t taken = 0, j = 0;
        for (; j + 8 <= flag_bytes; j += 8) {
            const size_t at = a_bit + j;
            const unsigned bits =
                ((unsigned{a[at >> 3]} << 8 | a[(at >> 3) + 1]) >> (8 - (at & 7))) & 0xFF;
            if (bits == 0) continue;
            // Byte k of the eight takes flag B's byte taken + (bits set
            // before bit k), when its own bit is set.
            const FlagBits& f = flag_bits[bits];
            uint64_t change = 0;
#pragma GCC unroll 8
            for (unsigned k = 0; k < 8; ++k)
                change |= uint64_t{b[taken + f.before[k]]} << lane_shift(k);
            store<uint64_t>(flag_line + j, load<uint64_t>(flag_line + j) ^ (change & f.lanes));
            taken += f.count;
        }
        for (; j < flag_bytes; ++j) {
            const size_t at = a_bit + j;
            const unsigned bit = (a[at >> 3] >> (7 - (at & 7))) & 1;
            flag_line[j] ^= static_cast<uint8_t>(b[taken] & (0u - bit));
            taken += bit;
        }
        flag_b.skip(taken);
        flag_a.skip((a_bit + flag_bytes) / 8);
        a_bit = (a_bit + flag_bytes) % 8;

        // The cells of code 0 first: the pixel data's cells in turn, found
        // sixteen at a time as the zero nibbles of eight FlagLine bytes
        // (the bytes past the row's end are left out).
        const uint8_t* p = data.window(4 * flag_bytes, spare_p);
        size_t used = 0;
        for (size_t k = 0; k < flag_bytes; k += 8) {
            uint64_t zero = zero_nibbles(load<uint64_t>(flag_line + k));
            if (flag_bytes - k < 8) zero &= (uint64_t{1} << (8 * (flag_bytes - k))) - 1;
            for (; zero != 0; zero &= zero - 1) {
                const size_t c = 2 * k + size_t(std::countr_zero(zero)) / 4;
                store<Word>(row + c * cell, Cell::literal(p + used));
                used += 2;
            }
        }

        // Then every cell in order, two for each FlagLine byte (high
        // nibble, then low): a copy, the cell before, or the cell as it is.
        Word last = 0;
        auto put = [&](uint8_t* out, const Rule& r) {
            const Word copied = load<Word>(out + r.at);
            last = Word((copied & r.keep_copy) | (last & r.keep_last));
            store<Word>(out, last);
        };
        auto pair = [&](size_t k) {
            uint8_t* out = row + 2 * cell * k;
            const PairRule<Word>& r = pairs[flag_line[k]];
            put(out, r.high);
            put(out + cell, r.low);
        };
        put(row, rules[0][flag_line[0] >> 4]);
        put(row + cell, rules[1][flag_line[0] & 15]);
        if (flag_bytes > 1) {
            put(row + 2 * cell, rules[2][flag_line[1] >> 4]);
            put(row + 3 * cell, rules[2][flag_line[1] & 15]);
        }
        // Eight FlagLine bytes of one code for all 16 cells are one fill
        // (code 1), nothing (code 0) or one copy (a source wholly before
        // them): flat areas are made of such runs.
        size_t k = 2;
        for (; k + 8 <= flag_bytes; k += 8) {
            const uint8_t first = flag_line[k];
            if (load<uint64_t>(flag_line + k) == first * uint64_t{0x0101010101010101} &&
                first % 0x11 == 0) {
                const Rule& r = rules[3][first & 15];
                uint8_t* out = row + 2 * cell * k;
                if (r.keep_last != 0) {
                    for (size_t c = 0; c < 16; ++c) store<Word>(out + c * cell, last);
                    continue;
                }
                if (r.keep_copy != 0 && (-r.at >= ptrdiff_t{run} || r.at == 0)) {
                    if (r.at != 0) std::memcpy(out, out + r.at, run);
                    last = load<Word>(out + run - cell);
                    continue;
                }
            }
#pragma GCC unroll 8
            for (size_t i = 0; i < 8; ++i) pair(k + i);
        }
        for (; k < flag_bytes; ++k) pair(k);
        data.skip(used);
    }
    if (a_bit != 0) flag_a.skip(1);  // the last row's bits end inside this byte
    return flag_a.ran_out() || flag_b.ran_out() || data.ran_out();
}

}  // namespace

bool decode_mag_pixels(const Image& image, const Header& header, const MagLayout& layout,
                       std::vector<uint8_t>* indices) {
    const size_t stride = static_cast<size_t>(layout.span_width);
    const size_t rows = static_cast<size_t>(header.height);
    const size_t width = static_cast<size_t>(header.width);
    indices->assign(
        stride * rows + static_cast<size_t>(layout.flag_bytes) + spare_bytes(layout.flag_bytes), 0);
    uint8_t* pixels = indices->data();
    uint8_t* flag_line = pixels + stride * rows;
    const bool damaged = header.colours == 256
                             ? decode_rows<Cell256>(image, layout, header.height, pixels, flag_line)
                             : decode_rows<Cell16>(image, layout, header.height, pixels, flag_line);
    const size_t lead = static_cast<size_t>(header.x_start - layout.span_start);
    if (lead != 0 || stride != width) {
        for (size_t y = 0; y < rows; ++y)
            std::memmove(pixels + y * width, pixels + y * stride + lead, width);
    }
    indices->resize(width * rows);
    return damaged;
}

}  // namespace picture::detail
