// SPDX-License-Identifier: GPL-3.0-or-later
// The MAG decoder: reads the picture of the file image row by row through
// the flag streams and the copy codes into the RowRing, turns each row into
// the PlaneRow (dithered to eight colours when asked, always for 256
// colours) and writes it at the picture's position, scrolling or stopping
// when the screen is full.
//
// Every read of the file image is bounded by file_length (image_read.h): a
// stream that runs out (a short or damaged file) goes on as bytes of 0, so
// the picture ends with its flags unchanged and its new cells of colour 0.
#include "decode/mag.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "common/console.h"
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

// The cell each copy code takes: dx cells to the left, dy rows above.
static constexpr const auto& CopyVectorTable = format::copy_vectors;

constexpr uint16_t mag_header_bytes = format::mag_header_bytes;

// The decoder's per-picture state, set up afresh by every call.
struct MagDecoder {
    uint32_t flag_a_cursor;
    uint32_t flag_b_cursor;
    uint32_t pixel_cursor;
    uint8_t flag_a_mask;
    uint8_t line_200;
    uint8_t dithering;
    uint8_t colours_256;
    uint16_t bytes_per_row;
    int16_t unit_start;
    int16_t unit_end;
    int16_t width_units;
    uint16_t screen_x;
    int16_t row_count;
    uint16_t shown_units;
    uint16_t skip_units;
    uint16_t put_units;  // shown_units clipped at the picture's last unit and the row's end
    int16_t flag_bytes;
    // A 256-colour row begins at a multiple of 4 pixels: row_lead (0 or 4)
    // pixels of the first unit lie before it and row_trail (0 or 4) of the
    // last unit after it.
    uint16_t row_lead;
    uint16_t row_trail;
    uint16_t ring_row;
    uint8_t result;
};

static MagDecoder mag;

static inline int16_t header_int16(const uint8_t* header, int at) {
    return static_cast<int16_t>(header[at] | (header[at + 1] << 8));
}

static inline uint32_t header_uint32(const uint8_t* header, int at) {
    return static_cast<uint32_t>(header[at]) | (static_cast<uint32_t>(header[at + 1]) << 8) |
           (static_cast<uint32_t>(header[at + 2]) << 16) |
           (static_cast<uint32_t>(header[at + 3]) << 24);
}

// A stream's start: the header's position plus offset, at most the image's end.
static uint32_t stream_start(uint32_t offset) {
    uint64_t position = static_cast<uint64_t>(mag_header) + offset;
    return position < file_length ? static_cast<uint32_t>(position) : file_length;
}

// The palette's count entries, read as zeros after the image's end.
static const uint8_t* palette_of(uint16_t count) {
    return image_bytes(stream_start(mag_header_bytes), count * 3u);
}

template <typename T>
static inline T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
static inline void store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// For a byte of eight flag A bits (the first, for FlagLine byte j, the
// highest): the set bits before each, the lanes of the set ones (lane k
// being byte k of a 64-bit word in memory), and how many there are.
struct FlagBits {
    uint8_t before[8];
    uint64_t lanes;
    uint8_t count;
};

static constexpr unsigned lane_shift(unsigned k) {
    return std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k;
}

static constexpr std::array<FlagBits, 256> make_flag_bits() {
    std::array<FlagBits, 256> table{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        FlagBits& f = table[bits];
        for (unsigned k = 0; k < 8; ++k) {
            f.before[k] = f.count;
            if (bits & (0x80u >> k)) {
                f.lanes |= uint64_t{0xFF} << lane_shift(k);
                ++f.count;
            }
        }
    }
    return table;
}

static constexpr std::array<FlagBits, 256> flag_bits = make_flag_bits();

// Bit 4i of the result is set when the code of cell i of the eight FlagLine
// bytes at `bytes` (loaded as they lie in memory) is 0: cell 2k is byte
// k's high nibble, cell 2k + 1 its low one.
static inline uint64_t zero_nibbles(uint64_t bytes) {
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    constexpr uint64_t low = 0x0F0F0F0F0F0F0F0F;
    uint64_t cells = (bytes & low) << 4 | ((bytes >> 4) & low);
    uint64_t any = cells | cells >> 1;
    any |= any >> 2;
    return ~any & 0x1111111111111111;
}

// What a cell of a code takes, from column 4 of the row on: the cell at
// `at` bytes from it (0 for code 0, whose cell from the pixel data is in
// place already, and for code 1, which takes the cell before it from a
// register: the load then reads the cell itself), kept by keep_copy, or the
// cell before it, kept by keep_last.
struct CodeRule {
    ptrdiff_t at;
    uint16_t keep_copy, keep_last;
};

// The windows of the three streams for a row near the image's end: the
// most one row reads of each.
static uint8_t flag_a_spare[flag_line_bytes / 8 + 2];
static uint8_t flag_b_spare[flag_line_bytes];
static uint8_t pixel_spare[4 * flag_line_bytes];

// Decodes the next picture row into ring row ring_row. Its cells start
// row_lead bytes into the ring row; the pixels of its first and last unit
// that the row does not cover are index 0, as the format pads its own rows.
// A copy from left of the row's start or from a row above the picture's
// first row (the ring is cleared for every picture) yields 0.
//
// Every stream is read through a window of the most bytes a row can take
// (flag A's bits of the row, a flag B byte and two pixel data bytes per
// FlagLine byte and cell): the image's own bytes, or near its end a copy
// padded with zeros.  The FlagLine is brought up to date first, eight bytes
// at a time; then the cells of code 0 are put in place, found as the zero
// nibbles of the FlagLine; then every cell in order takes its copy by the
// masks of its code's rule, without a branch per cell.  Eight FlagLine
// bytes of one code are one fill or one copy.
static void decode_row() {
    uint8_t* ring = row_ring[mag.ring_row];
    uint8_t* out = ring + mag.row_lead;
    if (mag.colours_256) {
        std::memset(ring, 0, mag.row_lead);
        std::memset(out + 4 * mag.flag_bytes, 0, mag.row_trail);
    }
    uint16_t count = static_cast<uint16_t>(mag.flag_bytes);

    // Flag A's bits for this row XOR flag B's bytes into the FlagLine.
    unsigned a_bit = static_cast<unsigned>(std::countl_zero(mag.flag_a_mask));
    const uint8_t* a = image_window(mag.flag_a_cursor, (a_bit + count) / 8 + 2, flag_a_spare);
    const uint8_t* b = image_window(mag.flag_b_cursor, count, flag_b_spare);
    uint32_t taken = 0;
    uint16_t j = 0;
    for (; j + 8 <= count; j += 8) {
        unsigned at = a_bit + j;
        unsigned bits = ((unsigned{a[at >> 3]} << 8 | a[(at >> 3) + 1]) >> (8 - (at & 7))) & 0xFF;
        if (bits == 0) continue;
        const FlagBits& f = flag_bits[bits];
        uint64_t change = 0;
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k)
            change |= uint64_t{b[taken + f.before[k]]} << lane_shift(k);
        store<uint64_t>(flag_line + j, load<uint64_t>(flag_line + j) ^ (change & f.lanes));
        taken += f.count;
    }
    for (; j < count; ++j) {
        unsigned at = a_bit + j;
        unsigned bit = (a[at >> 3] >> (7 - (at & 7))) & 1;
        flag_line[j] ^= static_cast<uint8_t>(b[taken] & (0u - bit));
        taken += bit;
    }
    mag.flag_b_cursor += taken;
    mag.flag_a_cursor += (a_bit + count) / 8;
    mag.flag_a_mask = static_cast<uint8_t>(0x80 >> ((a_bit + count) % 8));

    // The cells of code 0: the pixel data's cells in turn.  The FlagLine
    // bytes past the row's end are left out.
    const uint8_t* p = image_window(mag.pixel_cursor, 4u * count, pixel_spare);
    uint32_t used = 0;
    for (uint16_t k = 0; k < count; k += 8) {
        uint64_t zero = zero_nibbles(load<uint64_t>(flag_line + k));
        if (count - k < 8) zero &= (uint64_t{1} << (8 * (count - k))) - 1;
        for (; zero != 0; zero &= zero - 1) {
            unsigned c = 2u * k + static_cast<unsigned>(std::countr_zero(zero)) / 4;
            std::memcpy(out + 2 * c, p + used, 2);
            used += 2;
        }
    }
    mag.pixel_cursor += used;

    // The rows and the byte distances the 15 copy codes read from.
    const uint8_t* source[16];
    uint16_t back[16];
    CodeRule rules[16];
    for (int v = 1; v < 16; ++v) {
        int r = mag.ring_row - CopyVectorTable[v][1];
        if (r < 0) r += row_ring_rows;
        source[v] = row_ring[r] + mag.row_lead;
        back[v] = static_cast<uint16_t>(2 * CopyVectorTable[v][0]);
        rules[v] = {(source[v] - out) - back[v], 0xFFFF, 0};
    }
    rules[0] = {0, 0xFFFF, 0};
    rules[1] = {0, 0, 0xFFFF};

    // The first four cells, where a copy can reach left of the row's start.
    uint16_t edge = count < 2 ? 2 * count : 4;
    uint16_t last = 0;
    for (uint16_t c = 0; c < edge; ++c) {
        uint16_t d = static_cast<uint16_t>(2 * c);
        uint8_t codes = flag_line[c / 2];
        uint8_t v = (c % 2 == 0) ? codes >> 4 : codes & 0x0F;
        if (v == 0)
            last = load<uint16_t>(out + d);
        else if (d >= back[v])
            last = load<uint16_t>(source[v] + (d - back[v]));
        else
            last = 0;
        store<uint16_t>(out + d, last);
    }

    // The rest, from FlagLine byte 2 on.
    auto put = [&](uint8_t* cell, const CodeRule& r) {
        uint16_t copied = load<uint16_t>(cell + r.at);
        last = static_cast<uint16_t>((copied & r.keep_copy) | (last & r.keep_last));
        store<uint16_t>(cell, last);
    };
    auto pair = [&](uint16_t k) {
        uint8_t* cell = out + 4 * k;
        put(cell, rules[flag_line[k] >> 4]);
        put(cell + 2, rules[flag_line[k] & 0x0F]);
    };
    uint16_t k = 2;
    for (; k + 8 <= count; k += 8) {
        uint8_t first = flag_line[k];
        if (load<uint64_t>(flag_line + k) == first * uint64_t{0x0101010101010101} &&
            first % 0x11 == 0) {
            uint8_t v = first & 0x0F;
            uint8_t* cells = out + 4 * k;
            if (v == 1) {
                for (int c = 0; c < 16; ++c) store<uint16_t>(cells + 2 * c, last);
                continue;
            }
            // A source wholly before the 16 cells, or in another row.
            if (v == 0 || rules[v].at <= -32 || CopyVectorTable[v][1] != 0) {
                if (v != 0) std::memmove(cells, cells + rules[v].at, 32);
                last = load<uint16_t>(cells + 30);
                continue;
            }
        }
#pragma GCC unroll 8
        for (uint16_t i = 0; i < 8; ++i) pair(k + i);
    }
    for (; k < count; ++k) pair(k);
}

// Spreads the four pixels of pair A (bytes fa, ga) and of pair B (fb, gb)
// into byte b of the four planes.
static inline void put_unit(uint8_t* planes, uint16_t stride, int b, uint8_t fa, uint8_t ga,
                            uint8_t fb, uint8_t gb) {
    spread_unit(planes + b, stride, fa, ga, fb, gb);
}

// Turns ring row ring_row into bytes 0 to width_units - 1 of the PlaneRow.
// When dithering, every pixel of the row goes through the dither, left to
// right; the output codes are packed two to a byte (left pixel in the high
// nibble) and spread into the planes like an undithered 16-colour row.
static void convert_row() {
    const uint8_t* p = row_ring[mag.ring_row];
    uint8_t* planes = plane_row;
    uint16_t stride = plane_stride;
    int units = mag.width_units;
    static uint8_t indices[row_ring_row_bytes];
    static uint8_t codes[row_ring_row_bytes];
    if (!mag.dithering) {
        for (int b = 0; b < units; ++b, p += 4) put_unit(planes, stride, b, p[0], p[1], p[2], p[3]);
        return;
    }
    const uint8_t* row = p;
    if (!mag.colours_256) {
        for (int i = 0; i < 4 * units; ++i) {
            indices[2 * i] = static_cast<uint8_t>(p[i] >> 4);
            indices[2 * i + 1] = static_cast<uint8_t>(p[i] & 0x0F);
        }
        row = indices;
    }
    dither_row(dither_state, row, static_cast<uint16_t>(8 * units), codes);
    const uint8_t* c = codes;
    for (int b = 0; b < units; ++b, c += 8) {
        put_unit(planes, stride, b, static_cast<uint8_t>((c[0] << 4) | c[1]),
                 static_cast<uint8_t>((c[2] << 4) | c[3]), static_cast<uint8_t>((c[4] << 4) | c[5]),
                 static_cast<uint8_t>((c[6] << 4) | c[7]));
    }
}

static void output_row(const uint8_t* row) {
    put_plane_row(mag.bytes_per_row, mag.screen_x, row_scroll.screen_row, row, plane_stride,
                  mag.skip_units, mag.put_units, screen.win_size_kb);
}

uint8_t decode_mag() {
    // The header, read as zeros where the image ends before it does.
    uint8_t header[mag_header_bytes] = {};
    if (file_image != nullptr && mag_header < file_length) {
        uint32_t have = file_length - mag_header;
        std::memcpy(header, file_image + mag_header,
                    have < mag_header_bytes ? have : mag_header_bytes);
    }
    uint8_t screen_mode = header[format::mag_screen_mode_at];
    int16_t x_start = header_int16(header, format::mag_x_start_at);
    int16_t y_start = header_int16(header, format::mag_y_start_at);
    int16_t x_end = header_int16(header, format::mag_x_end_at);
    int16_t y_end = header_int16(header, format::mag_y_end_at);

    if (x_start < 0 || x_end >= 1024 || y_start < 0 || y_end >= 1024) {
        put_line("disp size error");
        return 0;
    }

    mag.flag_a_cursor = stream_start(header_uint32(header, format::mag_flag_a_offset_at));
    mag.flag_b_cursor = stream_start(header_uint32(header, format::mag_flag_b_offset_at));
    mag.pixel_cursor = stream_start(header_uint32(header, format::mag_pixel_offset_at));

    mag.bytes_per_row = screen.width / 8;
    mag.line_200 = screen_mode & format::mag_line_200;
    mag.dithering =
        (settings.dither != 0 && (screen_mode & format::mag_digital_8) != format::mag_digital_8)
            ? 1
            : 0;
    mag.colours_256 = (screen_mode & format::mag_colours_256) ? 1 : 0;
    if (mag.colours_256) mag.dithering = 1;

    mag.unit_start = static_cast<int16_t>(x_start >> 3);
    mag.screen_x = static_cast<uint16_t>(x_start & ~7);
    mag.unit_end = static_cast<int16_t>(x_end >> 3);
    mag.width_units = static_cast<int16_t>(mag.unit_end - mag.unit_start + 1);
    mag.row_count = static_cast<int16_t>(y_end - y_start + 1);
    // 16 colours: one FlagLine byte per unit of 8 pixels. 256 colours: one
    // per 4 pixels, from x_start rounded down to a multiple of 4 to x_end
    // rounded up to one below a multiple of 4.
    if (mag.colours_256) {
        mag.flag_bytes = static_cast<int16_t>((x_end >> 2) - (x_start >> 2) + 1);
        mag.row_lead = x_start & 4;
        mag.row_trail = (x_end & 4) ? 0 : 4;
    } else {
        mag.flag_bytes = mag.width_units;
        mag.row_lead = 0;
        mag.row_trail = 0;
    }
    // x_end before x_start (no unit, or no 4-pixel group) is an empty
    // picture: its palette is loaded and nothing else is done.
    uint8_t empty = (mag.width_units <= 0 || mag.flag_bytes <= 0) ? 1 : 0;
    uint16_t units = empty ? 0 : static_cast<uint16_t>(mag.width_units);
    mag.shown_units = units < mag.bytes_per_row ? units : mag.bytes_per_row;
    mag.skip_units = 0;
    uint16_t last_unit = static_cast<uint16_t>(mag.unit_end);
    if (!empty && last_unit >= mag.bytes_per_row) {
        uint16_t overflow = static_cast<uint16_t>(last_unit - mag.bytes_per_row + 1);
        if (settings.portion == 1) mag.skip_units = overflow / 2;
        if (settings.portion == 2) mag.skip_units = overflow;
    }
    // The span written never runs past the picture's last unit nor past the
    // end of the screen row.
    uint16_t put = 0;
    if (mag.skip_units < units) put = units - mag.skip_units;
    if (put > mag.shown_units) put = mag.shown_units;
    uint16_t column = mag.screen_x / 8;
    uint16_t room = column < mag.bytes_per_row ? mag.bytes_per_row - column : 0;
    mag.put_units = put < room ? put : room;

    std::memset(flag_line, 0, flag_line_bytes);
    for (int r = 0; r < row_ring_rows; ++r) std::memset(row_ring[r], 0, row_ring_row_bytes);
    mag.flag_a_mask = 0x80;
    mag.ring_row = 0;

    start_row_scroll(static_cast<uint16_t>(y_start), mag.line_200);

    if (mag.dithering && !empty) {
        reset_dither_row(dither_state);
        set_dither_last_column(dither_state, static_cast<uint16_t>(8 * mag.width_units - 1));
    }

    uint16_t count = mag.colours_256 ? 256 : 16;
    load_palette(palette_of(count), count);

    mag.result = 0;
    if (empty) return mag.result;

    for (int16_t i = 0; i < mag.row_count; ++i) {
        if (key_stops_picture()) return 1;
        if (mag.dithering) reset_dither_row(dither_state);
        decode_row();
        convert_row();

        mag.ring_row = mag.ring_row + 1 == row_ring_rows ? 0 : mag.ring_row + 1;
        // A soft chunk of one more picture row than remains, when fewer
        // than 64 screen rows' worth remain.
        if (put_scrolled_row(plane_row, output_row, static_cast<uint16_t>(mag.row_count - i)))
            return 0;
    }
    return mag.result;
}
