// SPDX-License-Identifier: GPL-3.0-or-later
// The MKI decoder: a 640 x 400 picture of 16 colours, rebuilt one row at a
// time as a PlaneRow in RowRing rows 0-3 from the flag A bits, the flag B
// nibbles and the pixel bytes; from row d on (d = 2 for "MAKI01A ", 4 for
// "MAKI01B ") each pair is XOR-ed with the same pair d rows above.  A row is
// dithered into RowRing row 4 when asked, so the ring keeps the decoded
// codes, and written at the left of the screen, scrolling or stopping when
// the screen is full.
//
// Every read of the file image is bounded by file_length (image_read.h): a
// stream that runs out (a short or damaged file) goes on as bytes of 0.  A
// missing flag byte is a unit without pixel bytes and a missing pixel byte
// a pair XOR 0, so past the end the rows repeat the row d above (colour 0 in
// the first d rows), as the format shows rows that carry no data.
#include "decode/mki.h"

#include <bit>
#include <cstring>

#include "common/settings.h"
#include "common/shared.h"
#include "decode/dither.h"
#include "decode/image_read.h"
#include "decode/palette.h"
#include "decode/plane_spread.h"
#include "decode/row_keys.h"
#include "decode/row_scroll.h"
#include "display/row_output.h"
#include "display/screen.h"
#include "picture/format.h"

namespace format = picture::format;

constexpr uint16_t mki_rows = format::mki_height;
constexpr uint16_t mki_units = format::mki_units;                    // units of 8 pixels per row
constexpr uint16_t mki_flag_b_size_at = format::mki_flag_b_size_at;  // big-endian
constexpr uint16_t mki_extension_flags_at = format::mki_extension_flags_at;
constexpr uint16_t mki_palette_at = format::mki_palette_at;  // 16 entries of green, red, blue
constexpr uint32_t mki_flag_a_at = format::mki_flag_a_at;    // 100 groups of 10 bytes
constexpr uint32_t mki_flag_b_at = format::mki_flag_b_at;
constexpr uint16_t mki_flag_a_group_bytes = format::mki_flag_a_group_bytes;
constexpr uint16_t mki_ring_rows = 4;  // RowRing rows 0-3; row 4 the dithered copy

// The decoder's per-picture state, set up afresh by every call.
struct MkiDecoder {
    uint32_t flag_a_cursor;
    uint32_t flag_b_cursor;
    uint32_t pixel_cursor;
    const uint8_t* flag_cursor;    // the next row's flag nibbles in the FlagLine
    uint8_t pairs[4 * mki_units];  // the row's pixel bytes, one for each pair (0 without)
    uint8_t unit_planes[4];        // the unit being decoded, plane k in byte k
    uint8_t xor_distance;          // d
    uint8_t line_200;
    uint8_t dithering;
    uint16_t bytes_per_row;
    uint8_t result;
};

static MkiDecoder mki;

// The windows of the streams near the image's end: a group's flag A and
// flag B bytes, a row's pixel bytes.
static uint8_t flag_a_spare[mki_flag_a_group_bytes];
static uint8_t flag_b_spare[2 * mki_units];
static uint8_t pixel_spare[4 * mki_units];

// The flag nibbles of the next four rows into the FlagLine: row r of the
// group at byte 80r, one byte (0-15) per unit.  A clear flag A bit leaves
// the unit's four nibbles 0; a set one takes two flag B bytes.  No branch
// on the bits: each takes the next two flag B bytes masked by itself.
static void expand_mki_flags() {
    uint8_t* line = flag_line;
    mki.flag_cursor = line;
    const uint8_t* a = image_window(mki.flag_a_cursor, mki_flag_a_group_bytes, flag_a_spare);
    const uint8_t* b = image_window(mki.flag_b_cursor, 2 * mki_units, flag_b_spare);
    uint32_t taken = 0;
    for (uint16_t u = 0; u < mki_units; ++u) {
        unsigned bit = (a[u / 8] >> (7 - u % 8)) & 1;
        uint8_t mask = static_cast<uint8_t>(0u - bit);
        uint8_t b1 = b[taken] & mask, b2 = b[taken + 1] & mask;
        taken += 2 * bit;
        line[u] = static_cast<uint8_t>(b1 >> 4);
        line[mki_units + u] = static_cast<uint8_t>(b1 & 0x0F);
        line[2 * mki_units + u] = static_cast<uint8_t>(b2 >> 4);
        line[3 * mki_units + u] = static_cast<uint8_t>(b2 & 0x0F);
    }
    mki.flag_a_cursor += mki_flag_a_group_bytes;
    mki.flag_b_cursor += taken;
}

// The next row's pixel bytes into mki.pairs: one for each set bit of its
// units' flag nibbles (8 for pair 0 down to 1 for pair 3), 0 for a clear
// one.  The set bits are found eight units at a time, in the order the
// bytes come: units left to right, pairs 0 to 3.
static void fetch_mki_pairs() {
    std::memset(mki.pairs, 0, sizeof mki.pairs);
    const uint8_t* p = image_window(mki.pixel_cursor, sizeof mki.pairs, pixel_spare);
    uint32_t used = 0;
    for (uint16_t u = 0; u < mki_units; u += 8) {
        // Unit u + k's nibble in byte k from the top, pair 0 its highest bit.
        uint64_t bits;
        std::memcpy(&bits, mki.flag_cursor + u, 8);
        if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
        for (; bits != 0; bits &= ~(uint64_t{1} << 63 >> std::countl_zero(bits))) {
            unsigned at = static_cast<unsigned>(std::countl_zero(bits));
            mki.pairs[4 * u + 4 * (at / 8) + at % 8 - 4] = p[used++];
        }
    }
    mki.pixel_cursor += used;
    mki.flag_cursor += mki_units;
}

// Unit u's plane bytes into unit_planes, its four pair bytes spread
// through the PlaneSpreadTable.
static inline void fetch_mki_unit(uint16_t u) {
    const uint8_t* pairs = mki.pairs + 4 * u;
    spread_unit(mki.unit_planes, 1, pairs[0], pairs[1], pairs[2], pairs[3]);
}

// Picture row i into RowRing row i mod 4, XOR-ed with row i - d from row d
// on: the row starts as row i - d (for kind 2 the same RowRing row, left in
// place) or, in the first d rows, as colour 0, and each unit's plane bytes
// are XOR-ed into it.  Eight units without a pixel byte change nothing.
static void decode_mki_row(uint16_t i) {
    uint8_t* row = row_ring[i % mki_ring_rows];
    const uint8_t* above = row_ring[(i + mki_ring_rows - mki.xor_distance) % mki_ring_rows];
    uint16_t stride = plane_stride;
    uint16_t span = static_cast<uint16_t>(3 * stride + mki_units);  // the four planes' bytes
    if (i < mki.xor_distance)
        std::memset(row, 0, span);
    else if (above != row)
        std::memcpy(row, above, span);
    const uint8_t* nibbles = mki.flag_cursor;
    fetch_mki_pairs();
    for (uint16_t u = 0; u < mki_units; u += 8) {
        uint64_t any;
        std::memcpy(&any, nibbles + u, 8);
        if (any == 0) continue;
        for (uint16_t v = u; v < u + 8; ++v) {
            fetch_mki_unit(v);
            for (uint16_t k = 0; k < 4; ++k) row[k * stride + v] ^= mki.unit_planes[k];
        }
    }
}

static void output_row(const uint8_t* shown) {
    put_plane_row(mki.bytes_per_row, 0, row_scroll.screen_row, shown, plane_stride, 0, mki_units,
                  screen.win_size_kb);
}

uint8_t decode_mki(uint8_t kind) {
    uint16_t flag_b_size = static_cast<uint16_t>((image_byte(mki_flag_b_size_at) << 8) |
                                                 image_byte(mki_flag_b_size_at + 1));
    uint8_t extension = image_byte(mki_extension_flags_at);
    mki.flag_a_cursor = mki_flag_a_at;
    mki.flag_b_cursor = mki_flag_b_at;
    mki.pixel_cursor = mki_flag_b_at + flag_b_size;
    mki.xor_distance = kind == 2 ? format::mki_xor_distance_b : format::mki_xor_distance_a;

    mki.line_200 = extension & format::mki_line_200;
    mki.dithering = (settings.dither != 0 && (extension & format::mki_never_dither) == 0) ? 1 : 0;
    mki.bytes_per_row = screen.width / 8;

    load_palette(image_bytes(mki_palette_at, 16 * 3), 16);

    if (mki.dithering) {
        reset_dither_row(dither_state);
        set_dither_last_column(dither_state, 8 * mki_units - 1);
    }

    start_row_scroll(0, mki.line_200);
    mki.result = 0;

    for (uint16_t i = 0; i < mki_rows; ++i) {
        if (key_stops_picture()) return 1;
        if (i % 4 == 0) expand_mki_flags();
        decode_mki_row(i);

        const uint8_t* shown = row_ring[i % mki_ring_rows];
        if (mki.dithering) {
            reset_dither_row(dither_state);
            dither_plane_row(shown, row_ring[mki_ring_rows], plane_stride);
            shown = row_ring[mki_ring_rows];
        }

        // A soft chunk of the rows still to decode, when fewer than 64
        // screen rows' worth remain.
        if (put_scrolled_row(shown, output_row, static_cast<uint16_t>(mki_rows - (i + 1))))
            return 0;
    }
    return mki.result;
}
