// MAG pixels: the rows of 2-byte cells rebuilt from flag A, flag B and the
// pixel data, straight into the picture's own buffer.
//
// The picture is held whole, so a copy from dy rows above reads the
// picture's row y - dy itself.  The rows are decoded at the width of their
// span (whole flag bytes: units of 8 pixels for 16 colours, groups of 4 for
// 256), one index a byte, and then moved together to the picture's own
// width; the FlagLine lies after the rows in the same block, so the picture
// is the only allocation.  A copy from left of the row's start or from above
// the first row gives index 0, as do the bytes of a stream past the file's
// end.
#include <array>
#include <cstring>

#include "picture/format.h"
#include "picture/internal.h"

namespace picture::detail {

namespace {

namespace f = format;

// Two 4-bit codes of a byte (left pixel in the high nibble) as two bytes.
constexpr std::array<std::array<uint8_t, 2>, 256> make_nibble_pairs() {
    std::array<std::array<uint8_t, 2>, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = {uint8_t(b >> 4), uint8_t(b & 0x0F)};
    return table;
}
constexpr std::array<std::array<uint8_t, 2>, 256> nibble_pairs = make_nibble_pairs();

// cell_pixels: 4 for 16 colours (two bytes of two 4-bit codes), 2 for 256.
template <int cell_pixels>
bool decode_rows(const Image& image, const MagLayout& layout, int height, uint8_t* pixels,
                 uint8_t* flag_line) {
    const size_t stride = static_cast<size_t>(layout.span_width);
    const int flag_bytes = layout.flag_bytes;
    Stream flag_a = image.stream(layout.flag_a);
    Stream flag_b = image.stream(layout.flag_b);
    Stream data = image.stream(layout.pixels);

    // The byte distance back to each code's source cell.
    size_t back[16];
    for (int v = 1; v < 16; ++v)
        back[v] = f::copy_vectors[v][1] * stride + size_t{f::copy_vectors[v][0]} * cell_pixels;

    // A new cell from the pixel data.
    auto take = [&](uint8_t* out) {
        const uint8_t* two = data.next2();
        if constexpr (cell_pixels == 4) {
            std::memcpy(out, nibble_pairs[two[0]].data(), 2);
            std::memcpy(out + 2, nibble_pairs[two[1]].data(), 2);
        } else {
            std::memcpy(out, two, 2);
        }
    };

    uint8_t a = 0, mask = 0;
    // first[v]: the first byte of a row that code v may fill by a copy from
    // inside the picture (past the row's end when the row lies too near the
    // top for it).
    size_t first[16] = {};
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        if (y <= 16) {
            for (int v = 1; v < 16; ++v)
                first[v] = y >= f::copy_vectors[v][1] ? size_t{f::copy_vectors[v][0]} * cell_pixels
                                                      : stride;
        }
        uint8_t* out = row;
        for (int j = 0; j < flag_bytes; ++j, out += 2 * cell_pixels) {
            if (mask == 0) {
                a = flag_a.next();
                mask = 0x80;
            }
            if (a & mask) flag_line[j] ^= flag_b.next();
            mask >>= 1;
            const uint8_t codes = flag_line[j];
            const size_t at = static_cast<size_t>(out - row);
            const int high = codes >> 4, low = codes & 0x0F;
            if (high == low && high != 0 && back[high] >= 2 * cell_pixels && at >= first[high]) {
                // Both cells from the same place, which lies wholly before them.
                std::memcpy(out, out - back[high], 2 * cell_pixels);
                continue;
            }
            if (high == 0)
                take(out);
            else if (at >= first[high])
                std::memcpy(out, out - back[high], cell_pixels);
            if (low == 0)
                take(out + cell_pixels);
            else if (at + cell_pixels >= first[low])
                std::memcpy(out + cell_pixels, out + cell_pixels - back[low], cell_pixels);
            // else: a copy from outside the picture leaves the cell 0.
        }
    }
    return flag_a.ran_out() || flag_b.ran_out() || data.ran_out();
}

}  // namespace

bool decode_mag_pixels(const Image& image, const Header& header, const MagLayout& layout,
                       std::vector<uint8_t>* indices) {
    const size_t stride = static_cast<size_t>(layout.span_width);
    const size_t rows = static_cast<size_t>(header.height);
    const size_t width = static_cast<size_t>(header.width);
    indices->assign(stride * rows + static_cast<size_t>(layout.flag_bytes), 0);
    uint8_t* pixels = indices->data();
    uint8_t* flag_line = pixels + stride * rows;
    const bool damaged = header.colours == 256
                             ? decode_rows<2>(image, layout, header.height, pixels, flag_line)
                             : decode_rows<4>(image, layout, header.height, pixels, flag_line);
    const size_t lead = static_cast<size_t>(header.x_start - layout.span_start);
    if (lead != 0 || stride != width) {
        for (size_t y = 0; y < rows; ++y)
            std::memmove(pixels + y * width, pixels + y * stride + lead, width);
    }
    indices->resize(width * rows);
    return damaged;
}

}  // namespace picture::detail
