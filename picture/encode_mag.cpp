// SPDX-License-Identifier: GPL-3.0-or-later
// The MAG writer: the rows as 2-byte cells, the copy codes that match each
// cell, the cheapest codes for each column of flag bytes, then the text,
// header, palette and the three streams.
//
// The cheapest codes.  For one column of flag bytes, the state of a row is
// the pair of codes (h, l) of its two cells, one of the codes that match
// each cell or 0 (pixel data).  A row in state s costs 2 bytes for each
// cell of code 0, and 1 flag B byte when s differs from the state of the
// row above (the row above the first is in state (0, 0): the FlagLine
// starts cleared).  Let m be the least cost of the rows so far and S the
// states of the last row that reach it.  A next-row state s then costs at
// least m + own(s) + [s not in S], and that is reached: through s itself
// when s is in S, else through any state of S.  So only S matters, and S is
// always the product P x Q of a set of codes for each cell: the cheapest
// states are those of the least own cost (no code 0, one, or two), and
// among those the ones in S when there are any; each such set is a product
// of sets of codes, and its intersection with the product S is one too.
// Two 16-bit masks a row carry the search, and a walk back up the rows
// picks the codes: the same pair as the row below while the row's S holds
// it, else any pair of S.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "picture/encode_internal.h"
#include "picture/format.h"
#include "picture/internal.h"

namespace picture::detail {

namespace {

namespace f = format;

constexpr int max_position = 1023;  // the viewer shows x and y of 0 to 1023

// The rows as cells: a 16-bit value per 2-byte cell, its first file byte
// high; pixels of the span outside the picture are 0.
void make_cells(const Picture& p, int span_start, int cells_per_row, uint16_t* cells) {
    const Header& h = p.header;
    const size_t width = size_t(h.width);
    const int lead = h.x_start - span_start;
    std::memset(cells, 0, sizeof(uint16_t) * size_t(cells_per_row) * size_t(h.height));
    for (int y = 0; y < h.height; ++y) {
        const uint8_t* in = p.indices.data() + size_t(y) * width;
        uint16_t* row = cells + size_t(y) * size_t(cells_per_row);
        if (h.colours == 256) {
            for (size_t x = 0; x < width; ++x) {
                const size_t s = size_t(lead) + x;
                row[s >> 1] |= uint16_t(in[x] << ((~s & 1) * 8));
            }
        } else {
            for (size_t x = 0; x < width; ++x) {
                const size_t s = size_t(lead) + x;
                row[s >> 2] |= uint16_t(in[x] << ((3 - (s & 3)) * 4));
            }
        }
    }
}

// out[c] gets bit when row[c] equals source[c], for c of 0 to count - 1 (a
// loop the compiler turns into vector instructions).
void mark_matches(const uint16_t* __restrict row, const uint16_t* __restrict source,
                  uint16_t* __restrict out, size_t count, uint16_t bit) {
    for (size_t c = 0; c < count; ++c)
        out[c] = uint16_t(out[c] | (uint16_t(-uint16_t(row[c] == source[c])) & bit));
}

// masks[i]: bit v set when copy code v (1-15, allowed) matches cell i: its
// source lies in the picture and holds the same value.
void make_masks(const uint16_t* cells, int cells_per_row, int rows, uint16_t allowed,
                uint16_t* masks) {
    const size_t c_count = size_t(cells_per_row);
    std::memset(masks, 0, sizeof(uint16_t) * c_count * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        const uint16_t* row = cells + size_t(y) * c_count;
        uint16_t* out = masks + size_t(y) * c_count;
        for (int v = 1; v < 16; ++v) {
            if ((allowed & (1u << v)) == 0) continue;
            const size_t dx = f::copy_vectors[size_t(v)][0];
            const int dy = f::copy_vectors[size_t(v)][1];
            if (y < dy || dx >= c_count) continue;
            const uint16_t* source = row - size_t(dy) * c_count;
            mark_matches(row + dx, source, out + dx, c_count - dx, uint16_t(1u << v));
        }
    }
}

// One row's step of the search for one column: the row's masks hc, lc (the
// codes matching its two cells) and the previous row's S = P x Q give the
// row's S.  Bit 0 stands for code 0.
inline void step(uint16_t hc, uint16_t lc, uint16_t* p, uint16_t* q) {
    uint16_t np, nq;
    if (hc && lc) {
        np = *p & hc;
        nq = *q & lc;
        if (!np || !nq) np = hc, nq = lc;
    } else if (hc) {
        np = *p & hc;
        nq = 1;
        if (!np || !(*q & 1)) np = hc;
    } else if (lc) {
        np = 1;
        nq = *q & lc;
        if (!nq || !(*p & 1)) nq = lc;
    } else {
        np = nq = 1;
    }
    *p = np;
    *q = nq;
}

// The codes of every cell, the cheapest for each column.
void choose_codes(const uint16_t* masks, int flag_bytes, int rows, uint8_t* codes) {
    const size_t fb = size_t(flag_bytes), c_count = 2 * fb;
    // The S of every row and column, P in the low half and Q in the high.
    std::vector<uint32_t> sets(fb * size_t(rows));
    std::vector<uint16_t> p(fb, 1), q(fb, 1);
    for (int y = 0; y < rows; ++y) {
        const uint16_t* m = masks + size_t(y) * c_count;
        uint32_t* out = sets.data() + size_t(y) * fb;
        for (size_t j = 0; j < fb; ++j) {
            step(m[2 * j], m[2 * j + 1], &p[j], &q[j]);
            out[j] = uint32_t(p[j]) | uint32_t(q[j]) << 16;
        }
    }
    // The walk back up, from the lowest codes of the last row's S.
    std::vector<uint8_t> h(fb), l(fb);
    for (size_t j = 0; j < fb; ++j) {
        h[j] = uint8_t(std::countr_zero(p[j]));
        l[j] = uint8_t(std::countr_zero(q[j]));
    }
    for (int y = rows - 1; y >= 0; --y) {
        uint8_t* out = codes + size_t(y) * c_count;
        const uint32_t* above = y > 0 ? sets.data() + size_t(y - 1) * fb : nullptr;
        for (size_t j = 0; j < fb; ++j) {
            out[2 * j] = h[j];
            out[2 * j + 1] = l[j];
            if (!above) continue;
            const uint32_t s = above[j];
            if (((s >> h[j]) & 1) && ((s >> (16 + l[j])) & 1)) continue;  // the same pair
            h[j] = uint8_t(std::countr_zero(uint16_t(s)));
            l[j] = uint8_t(std::countr_zero(uint16_t(s >> 16)));
        }
    }
}

std::string padded(const std::string& text, size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, ' ');
    return out;
}

// The screen mode byte: the picture's flags, and the bits of screen_mode
// that have none (3-6; bits 1 and 2 when they do not make digital_8).
uint8_t screen_mode_of(const Header& h) {
    uint8_t mode = h.screen_mode & uint8_t(~(f::mag_line_200 | f::mag_colours_256));
    if (h.digital_8)
        mode |= f::mag_digital_8;
    else if ((mode & f::mag_digital_8) == f::mag_digital_8)
        mode &= uint8_t(~f::mag_digital_8);
    if (h.line_200) mode |= f::mag_line_200;
    if (h.colours == 256) mode |= f::mag_colours_256;
    return mode;
}

}  // namespace

Result encode_mag(const Picture& p, const EncodeOptions& options, std::vector<uint8_t>* file,
                  EncodeLayout* layout) {
    const Header& h = p.header;
    const int x_end = h.x_start + h.width - 1, y_end = h.y_start + h.height - 1;
    const int least = options.viewer_positions ? 0 : INT16_MIN;
    const int most = options.viewer_positions ? max_position : INT16_MAX;
    if (h.x_start < least || h.y_start < least || x_end > most || y_end > most)
        return bad_picture("a MAG picture lies within " + std::to_string(least) + " to " +
                           std::to_string(most) + " in x and y, not x " +
                           std::to_string(h.x_start) + " to " + std::to_string(x_end) + ", y " +
                           std::to_string(h.y_start) + " to " + std::to_string(y_end));
    if (Result r = check_text(h.machine, f::mag_machine_bytes, "a machine code"); !r) return r;
    if (Result r = check_text(h.user, f::mag_user_bytes, "a user name"); !r) return r;
    if (Result r = check_text(h.comment, h.comment.size(), "the comment"); !r) return r;

    const bool colours_256 = h.colours == 256;
    const int group = f::mag_flag_pixels(colours_256);
    const int span_start = h.x_start & ~(group - 1);
    const int flag_bytes = ((x_end | (group - 1)) - span_start + 1) / group;
    const int cells_per_row = 2 * flag_bytes;
    const int rows = h.height;
    const size_t cell_count = size_t(cells_per_row) * size_t(rows);

    std::vector<uint16_t> cells(cell_count);
    make_cells(p, span_start, cells_per_row, cells.data());
    std::vector<uint8_t> codes(cell_count);
    {
        std::vector<uint16_t> masks(cell_count);
        make_masks(cells.data(), cells_per_row, rows, options.mag_codes & 0xFFFE, masks.data());
        choose_codes(masks.data(), flag_bytes, rows, codes.data());
    }

    // The streams.
    const size_t flag_count = size_t(flag_bytes) * size_t(rows);
    std::vector<uint8_t> flag_a((flag_count + 7) / 8, 0), flag_b, pixels;
    flag_b.reserve(flag_count / 4 + 16);
    pixels.reserve(cell_count / 2 + 16);
    std::vector<uint8_t> flag_line(size_t(flag_bytes), 0);
    EncodeLayout out;
    out.row_end.reserve(size_t(rows));
    size_t bit = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* c = codes.data() + size_t(y) * size_t(cells_per_row);
        const uint16_t* v = cells.data() + size_t(y) * size_t(cells_per_row);
        for (int j = 0; j < flag_bytes; ++j, ++bit) {
            const uint8_t high = c[2 * j], low = c[2 * j + 1];
            const uint8_t byte = uint8_t(high << 4 | low);
            if (const uint8_t change = byte ^ flag_line[size_t(j)]) {
                flag_a[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
                flag_b.push_back(change);
                flag_line[size_t(j)] = byte;
            }
            for (int k = 0; k < 2; ++k) {
                const uint8_t code = k == 0 ? high : low;
                ++out.code_counts[code];
                if (code != 0) continue;
                const uint16_t cell = v[2 * j + k];
                pixels.push_back(uint8_t(cell >> 8));
                pixels.push_back(uint8_t(cell));
            }
        }
        out.row_end.push_back(uint32_t(pixels.size()));
    }
    if (options.pad_flag_b && (flag_b.size() & 1)) flag_b.push_back(0);

    // Text, header, palette, streams.
    const std::string text = std::string(f::mag_signature) +
                             padded(h.machine, f::mag_machine_bytes) +
                             padded(h.user, f::mag_user_bytes) + h.comment + char(f::text_end);
    const int entries = colours_256 ? 256 : 16;
    const size_t header_at = text.size();
    out.header = header_at;
    out.flag_a_offset = uint32_t(f::mag_header_bytes + 3 * entries);
    out.flag_b_offset = out.flag_a_offset + uint32_t(flag_a.size());
    out.flag_b_size = uint32_t(flag_b.size());
    out.pixel_offset = out.flag_b_offset + out.flag_b_size;
    out.pixel_size = uint32_t(pixels.size());
    for (uint32_t& end : out.row_end) end += uint32_t(header_at) + out.pixel_offset;

    file->assign(header_at + out.pixel_offset + pixels.size(), 0);
    uint8_t* at = file->data();
    std::memcpy(at, text.data(), text.size());
    uint8_t* header = at + header_at;
    header[f::mag_machine_type_at] = h.machine_type;
    header[f::mag_machine_flags_at] = h.machine_flags;
    header[f::mag_screen_mode_at] = screen_mode_of(h);
    put_le16(header + f::mag_x_start_at, uint32_t(h.x_start));
    put_le16(header + f::mag_y_start_at, uint32_t(h.y_start));
    put_le16(header + f::mag_x_end_at, uint32_t(x_end));
    put_le16(header + f::mag_y_end_at, uint32_t(y_end));
    put_le32(header + f::mag_flag_a_offset_at, out.flag_a_offset);
    put_le32(header + f::mag_flag_b_offset_at, out.flag_b_offset);
    put_le32(header + f::mag_flag_b_size_at, out.flag_b_size);
    put_le32(header + f::mag_pixel_offset_at, out.pixel_offset);
    put_le32(header + f::mag_pixel_size_at, out.pixel_size);
    put_palette(header + f::mag_header_bytes, p, entries);
    std::memcpy(header + out.flag_a_offset, flag_a.data(), flag_a.size());
    if (!flag_b.empty()) std::memcpy(header + out.flag_b_offset, flag_b.data(), flag_b.size());
    if (!pixels.empty()) std::memcpy(header + out.pixel_offset, pixels.data(), pixels.size());
    *layout = std::move(out);
    return {};
}

}  // namespace picture::detail
