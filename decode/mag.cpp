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
    uint8_t flag_a_byte;  // the byte at flag_a_cursor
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

// Decodes the next picture row into ring row ring_row. Its cells start
// row_lead bytes into the ring row; the pixels of its first and last unit
// that the row does not cover are index 0, as the format pads its own rows.
// A copy from left of the row's start or from a row above the picture's
// first row (the ring is cleared for every picture) yields 0.
static void decode_row() {
    uint8_t* ring = row_ring[mag.ring_row];
    uint8_t* out = ring + mag.row_lead;
    if (mag.colours_256) {
        std::memset(ring, 0, mag.row_lead);
        std::memset(out + 4 * mag.flag_bytes, 0, mag.row_trail);
    }

    // The rows and the byte distances the 15 copy codes read from.
    const uint8_t* source[16];
    uint16_t back[16];
    for (int v = 1; v < 16; ++v) {
        int r = mag.ring_row - CopyVectorTable[v][1];
        if (r < 0) r += row_ring_rows;
        source[v] = row_ring[r] + mag.row_lead;
        back[v] = static_cast<uint16_t>(2 * CopyVectorTable[v][0]);
    }

    const uint8_t* image = file_image;
    uint32_t length = file_length;
    uint32_t pixel = mag.pixel_cursor;
    uint8_t mask = mag.flag_a_mask;
    uint8_t a = mag.flag_a_byte;
    uint16_t d = 0;
    for (int16_t j = 0; j < mag.flag_bytes; ++j) {
        if (a & mask) {
            flag_line[j] ^= image_byte(mag.flag_b_cursor);
            ++mag.flag_b_cursor;
        }
        mask >>= 1;
        if (mask == 0) {
            mask = 0x80;
            ++mag.flag_a_cursor;
            a = image_byte(mag.flag_a_cursor);
        }
        uint8_t codes = flag_line[j];
        for (int half = 0; half < 2; ++half, codes <<= 4, d += 2) {
            uint8_t v = codes >> 4;
            if (v == 0) {
                if (pixel + 1 < length) {
                    std::memcpy(out + d, image + pixel, 2);
                } else {
                    out[d] = image_byte(pixel);
                    out[d + 1] = image_byte(pixel + 1);
                }
                pixel += 2;
            } else if (d >= back[v]) {
                std::memcpy(out + d, source[v] + (d - back[v]), 2);
            } else {
                out[d] = 0;
                out[d + 1] = 0;
            }
        }
    }
    mag.pixel_cursor = pixel;
    mag.flag_a_mask = mask;
    mag.flag_a_byte = a;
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
    mag.flag_a_byte = image_byte(mag.flag_a_cursor);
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
