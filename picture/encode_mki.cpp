// SPDX-License-Identifier: GPL-3.0-or-later
// The MKI writer: the pair bytes of each row, XOR-ed with the row d above
// from row d on, the flag nibbles, flag A bits and flag B bytes that call
// for them, and the header as real files carry it (numbers big-endian):
//   0   "MAKI01A " or "MAKI01B ", the header text, 1Ah; 0 up to byte 32
//   32  flag B size; 34 and 36 the pixel data sizes of rows 0-199 and of
//       rows 200-399 (at most 64,000 each)
//   38  extension flags (bit 0 200 lines, bit 1 never dither)
//   40  x and y of the first pixel (0, 0); 44 one past the last (640, 400)
//   48  palette, then 1000 bytes of flag A, flag B, the pixel data.
#include <cstring>

#include "picture/encode_internal.h"
#include "picture/format.h"

namespace picture::detail {

namespace {

namespace f = format;

constexpr int units = f::mki_units;
constexpr int rows = f::mki_height;

}  // namespace

Result encode_mki(const Picture& p, const EncodeOptions& options, std::vector<uint8_t>* file,
                  EncodeLayout* layout) {
    const Header& h = p.header;
    if (h.width != f::mki_width || h.height != f::mki_height || h.colours != 16 || h.x_start != 0 ||
        h.y_start != 0)
        return bad_picture("an MKI picture is 640 x 400 in 16 colours at (0, 0), not " +
                           std::to_string(h.width) + " x " + std::to_string(h.height) + " in " +
                           std::to_string(h.colours) + " colours at (" + std::to_string(h.x_start) +
                           ", " + std::to_string(h.y_start) + ")");
    if (Result r = check_text(h.comment, mki_text_bytes, "an MKI header text"); !r) return r;
    const int d = h.format == Format::mki_b ? f::mki_xor_distance_b : f::mki_xor_distance_a;

    // The pair bytes as the file stores them, four to a unit.
    constexpr size_t row_pairs = size_t(units) * 4;
    std::vector<uint8_t> stored(row_pairs * rows);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = p.indices.data() + size_t(y) * f::mki_width;
        uint8_t* out = stored.data() + size_t(y) * row_pairs;
        for (size_t i = 0; i < row_pairs; ++i) out[i] = uint8_t(in[2 * i] << 4 | in[2 * i + 1]);
    }
    for (int y = rows - 1; y >= d; --y) {
        uint8_t* out = stored.data() + size_t(y) * row_pairs;
        const uint8_t* above = out - size_t(d) * row_pairs;
        for (size_t i = 0; i < row_pairs; ++i) out[i] ^= above[i];
    }
    auto nibble = [&](int y, int u) {
        const uint8_t* pair = stored.data() + size_t(y) * row_pairs + 4 * size_t(u);
        if (options.every_pair) return uint8_t(0x0F);
        return uint8_t((pair[0] ? 8 : 0) | (pair[1] ? 4 : 0) | (pair[2] ? 2 : 0) |
                       (pair[3] ? 1 : 0));
    };

    EncodeLayout out;
    std::vector<uint8_t> flag_a(f::mki_flag_a_bytes, 0), flag_b, pixels;
    for (int g = 0; g < rows / 4; ++g) {
        for (int u = 0; u < units; ++u) {
            const uint8_t n0 = nibble(4 * g, u), n1 = nibble(4 * g + 1, u);
            const uint8_t n2 = nibble(4 * g + 2, u), n3 = nibble(4 * g + 3, u);
            if ((n0 | n1 | n2 | n3) == 0) continue;
            flag_a[size_t(g) * f::mki_flag_a_group_bytes + size_t(u) / 8] |=
                uint8_t(0x80 >> (u % 8));
            ++out.flag_a_bits;
            flag_b.push_back(uint8_t(n0 << 4 | n1));
            flag_b.push_back(uint8_t(n2 << 4 | n3));
        }
    }
    const size_t pixel_at = f::mki_flag_b_at + flag_b.size();
    size_t first_half = 0;
    out.row_end.reserve(rows);
    for (int y = 0; y < rows; ++y) {
        for (int u = 0; u < units; ++u) {
            const uint8_t n = nibble(y, u);
            const uint8_t* pair = stored.data() + size_t(y) * row_pairs + 4 * size_t(u);
            for (int k = 0; k < 4; ++k)
                if (n & (8 >> k)) pixels.push_back(pair[k]);
        }
        if (y == rows / 2 - 1) first_half = pixels.size();
        out.row_end.push_back(uint32_t(pixel_at + pixels.size()));
    }

    file->assign(pixel_at + pixels.size(), 0);
    uint8_t* at = file->data();
    const char* signature = h.format == Format::mki_b ? f::mki_b_signature : f::mki_a_signature;
    std::memcpy(at, signature, f::signature_bytes);
    std::memcpy(at + f::signature_bytes, h.comment.data(), h.comment.size());
    at[f::signature_bytes + h.comment.size()] = f::text_end;
    put_be16(at + f::mki_flag_b_size_at, uint32_t(flag_b.size()));
    put_be16(at + f::mki_pixel_a_size_at, uint32_t(first_half));
    put_be16(at + f::mki_pixel_b_size_at, uint32_t(pixels.size() - first_half));
    at[f::mki_extension_flags_at] =
        uint8_t((h.screen_mode & ~(f::mki_line_200 | f::mki_never_dither)) |
                (h.line_200 ? f::mki_line_200 : 0) | (h.never_dither ? f::mki_never_dither : 0));
    put_be16(at + f::mki_x_end_at, f::mki_width);
    put_be16(at + f::mki_y_end_at, f::mki_height);
    put_palette(at + f::mki_palette_at, p, 16);
    std::memcpy(at + f::mki_flag_a_at, flag_a.data(), flag_a.size());
    if (!flag_b.empty()) std::memcpy(at + f::mki_flag_b_at, flag_b.data(), flag_b.size());
    if (!pixels.empty()) std::memcpy(at + pixel_at, pixels.data(), pixels.size());

    out.flag_b_size = uint32_t(flag_b.size());
    out.pixel_offset = uint32_t(pixel_at);
    out.pixel_size = uint32_t(pixels.size());
    *layout = std::move(out);
    return {};
}

}  // namespace picture::detail
