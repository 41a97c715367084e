// The MAG encoder: lays the picture out in cells, chooses a copy code for
// each cell, and writes the text, header, palette and the three streams.
#include "tools/magenc/mag_encoder.h"

#include <cstring>
#include <stdexcept>

namespace magenc {

namespace {

// Stores the low byte first, so 0180h becomes 80 01. It overwrites bytes that must exist already,
// so encode() grows the file before it fills in the header.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// Returns exactly size bytes: the cut comes first, then spaces fill what is short. With fixed
// widths for machine and user, the header position depends on the comment's length alone.
std::string padded(const std::string& text, size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, ' ');
    return out;
}

// The text test matters because a reader takes the first 1Ah as the end of the text, so one inside
// the comment would move the header it finds.
void check(const Picture& p) {
    // The range comes before the pixel count, as a negative size would turn into a huge size_t in
    // that product. A width or height of 0 passes.
    if (p.width < 0 || p.height < 0 || p.width > 1024 || p.height > 1024)
        throw std::invalid_argument("magenc: picture size out of range");
    if (p.pixels.size() != size_t(p.width) * size_t(p.height))
        throw std::invalid_argument("magenc: pixel count is not width * height");
    const size_t colours = p.colours_256 ? 256 : 16;
    if (p.palette.size() > colours) throw std::invalid_argument("magenc: palette too large");
    for (uint8_t v : p.pixels)
        if (v >= colours) throw std::invalid_argument("magenc: pixel index above the palette");
    if (p.comment.find('\x1a') != std::string::npos || p.user.find('\x1a') != std::string::npos ||
        p.machine.find('\x1a') != std::string::npos)
        throw std::invalid_argument("magenc: text holds the byte 1Ah");
}

}  // namespace

// The masks need align to be a power of two. For 16 colours, x_start 13 and width 20 give x_end
// 32, a span of 8 to 39, then 4 flag bytes, 8 cells and 16 row bytes.
Geometry geometry_of(const Picture& picture) {
    Geometry g;
    const int align = picture::format::mag_flag_pixels(picture.colours_256);
    const int x_end = picture.x_start + picture.width - 1;
    g.span_start = picture.x_start & ~(align - 1);
    g.span_end = x_end | (align - 1);
    const int span = g.span_end - g.span_start + 1;
    g.flag_bytes = span > 0 ? span / align : 0;
    g.cells = 2 * g.flag_bytes;
    g.row_bytes = 2 * g.cells;
    return g;
}

std::vector<uint8_t> encode(const Picture& picture, const Options& options, Layout* layout) {
    check(picture);
    for (int code : options.codes)
        if (code < 1 || code > 15) throw std::invalid_argument("magenc: copy code out of range");

    const Geometry g = geometry_of(picture);
    const int rows = picture.height;
    const int first = picture.x_start - g.span_start;  // pixels of the span before x_start

    // The rows as the decoder rebuilds them: 16-colour bytes hold two
    // pixels (left one high), 256-colour bytes one.
    std::vector<uint8_t> data(size_t(g.row_bytes) * rows, 0);
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = data.data() + size_t(y) * g.row_bytes;
        const uint8_t* src = picture.pixels.data() + size_t(y) * picture.width;
        // With first 5, pixel 0 lands at 5, the low nibble of byte 2 in 16 colours, and pixel 1 at
        // 6, the high nibble of byte 3. The OR relies on data starting as zeros.
        for (int x = 0; x < picture.width; ++x) {
            const int at = first + x;
            if (picture.colours_256)
                row[at] = src[x];
            else
                row[at / 2] |= uint8_t(src[x] << ((at & 1) ? 0 : 4));
        }
    }
    auto cell = [&](int y, int c) -> const uint8_t* {
        return data.data() + size_t(y) * g.row_bytes + 2 * size_t(c);
    };

    Layout out_layout;
    std::vector<uint8_t> flag_a, flag_b, pixel_data;
    // flag_line keeps the previous row's flag bytes, and starts at 0 because the decoder's does.
    std::vector<uint8_t> flag_line(size_t(g.flag_bytes), 0), codes(size_t(g.cells), 0);
    // Flag A runs on from row to row without alignment, so its partial byte has to outlive the row
    // loop.
    uint8_t a_byte = 0;
    int a_bits = 0;
    for (int y = 0; y < rows; ++y) {
        for (int c = 0; c < g.cells; ++c) {
            int chosen = 0;
            for (int code : options.codes) {
                const int dx = copy_vectors[code][0], dy = copy_vectors[code][1];
                // A source left of the span or above the first row does not exist for the decoder,
                // so the code is passed over.
                if (c < dx || y < dy) continue;
                // Comparing with data is enough, since the copies are exact and the decoder's
                // earlier cells hold the same bytes.
                if (std::memcmp(cell(y, c), cell(y - dy, c - dx), 2) == 0) {
                    chosen = code;
                    break;
                }
            }
            codes[c] = uint8_t(chosen);
            ++out_layout.code_counts[chosen];
            if (chosen == 0) pixel_data.insert(pixel_data.end(), cell(y, c), cell(y, c) + 2);
        }
        for (int j = 0; j < g.flag_bytes; ++j) {
            const uint8_t byte = uint8_t(codes[2 * j] << 4 | codes[2 * j + 1]);
            // Two cells coded 4 and 1 give 41h; if the row above had 41h there too, the change is
            // 0 and costs one clear flag A bit and no flag B byte.
            const uint8_t change = byte ^ flag_line[j];
            flag_line[j] = byte;
            a_byte = uint8_t(a_byte << 1);
            if (change) {
                a_byte |= 1;
                flag_b.push_back(change);
            }
            if (++a_bits == 8) {
                flag_a.push_back(a_byte);
                a_byte = 0;
                a_bits = 0;
            }
        }
    }
    // Left-aligns the last bits: three bits 101 become A0h.
    if (a_bits) flag_a.push_back(uint8_t(a_byte << (8 - a_bits)));
    // The pad byte has to be in place before the offsets are worked out, as flag_b_size and
    // pixel_offset count it.
    if (options.pad_flag_b && (flag_b.size() & 1)) flag_b.push_back(0);

    // Text: signature, machine code, user name, comment, 1Ah.
    namespace format = picture::format;
    const std::string text =
        format::mag_signature + padded(picture.machine, format::mag_machine_bytes) +
        padded(picture.user, format::mag_user_bytes) + picture.comment + char(format::text_end);
    std::vector<uint8_t> file(text.begin(), text.end());

    const size_t header = file.size();
    const uint32_t palette_entries = picture.colours_256 ? 256 : 16;
    out_layout.header = uint32_t(header);
    // Offsets count from the header, not from the file start: 80 for 16 colours, 800 for 256.
    out_layout.flag_a_offset = 32 + 3 * palette_entries;
    out_layout.flag_b_offset = out_layout.flag_a_offset + uint32_t(flag_a.size());
    out_layout.flag_b_size = uint32_t(flag_b.size());
    out_layout.pixel_offset = out_layout.flag_b_offset + out_layout.flag_b_size;
    out_layout.pixel_size = uint32_t(pixel_data.size());

    file.resize(header + 32, 0);
    file[header + 0] = 0;
    file[header + 1] = picture.machine_type;
    file[header + 2] = picture.machine_flags;
    file[header + 3] = uint8_t((picture.line_200 ? 0x01 : 0) | (picture.digital_8 ? 0x06 : 0) |
                               (picture.colours_256 ? 0x80 : 0));
    put16(file, header + 4, uint16_t(picture.x_start));
    put16(file, header + 6, uint16_t(picture.y_start));
    put16(file, header + 8, uint16_t(picture.x_start + picture.width - 1));
    put16(file, header + 10, uint16_t(picture.y_start + picture.height - 1));
    put32(file, header + 12, out_layout.flag_a_offset);
    put32(file, header + 16, out_layout.flag_b_offset);
    put32(file, header + 20, out_layout.flag_b_size);
    put32(file, header + 24, out_layout.pixel_offset);
    put32(file, header + 28, out_layout.pixel_size);

    for (uint32_t i = 0; i < palette_entries; ++i) {
        const std::array<uint8_t, 3> entry =
            i < picture.palette.size() ? picture.palette[i] : std::array<uint8_t, 3>{};
        file.insert(file.end(), entry.begin(), entry.end());
    }
    file.insert(file.end(), flag_a.begin(), flag_a.end());
    file.insert(file.end(), flag_b.begin(), flag_b.end());
    file.insert(file.end(), pixel_data.begin(), pixel_data.end());

    // Reached after the last check, so a refused picture leaves the caller's layout as it was.
    if (layout) *layout = out_layout;
    return file;
}

}  // namespace magenc
