// The MKI encoder: the pair bytes of each row, XOR-ed with the row d above,
// then the flag nibbles, flag A bits and flag B bytes that call for them.
#include "tools/magenc/mki_encoder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace magenc {

namespace {

namespace format = picture::format;

constexpr int units = format::mki_units;
constexpr size_t flag_a_at = format::mki_flag_a_at, flag_b_at = format::mki_flag_b_at;

void check(const MkiPicture& p) {
    if (p.pixels.size() != size_t(mki_width) * mki_height)
        throw std::invalid_argument("magenc: an MKI picture is 640 x 400 pixels");
    for (uint8_t v : p.pixels)
        if (v >= 16) throw std::invalid_argument("magenc: pixel index above the palette");
    if (p.palette.size() > 16) throw std::invalid_argument("magenc: palette too large");
    // Signature, 23 text bytes and the 1Ah fill bytes 0 to 31, so a longer text would run into the
    // flag B size.
    if (p.text.size() > mki_text_limit)
        throw std::invalid_argument("magenc: MKI header text longer than 23 bytes");
    if (p.text.find('\x1a') != std::string::npos || p.text.find('\0') != std::string::npos)
        throw std::invalid_argument("magenc: text holds the byte 00h or 1Ah");
}

// High byte first, unlike put16 of the MAG encoder. It keeps the low 16 bits, so a larger value
// has to be clamped by the caller.
void put16be(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value >> 8);
    out[at + 1] = uint8_t(value);
}

}  // namespace

std::vector<uint8_t> encode_mki(const MkiPicture& picture, const MkiOptions& options,
                                MkiLayout* layout) {
    check(picture);
    const int d = picture.kind_b ? 4 : 2;

    // The pair byte of pair p of unit u in row y, as the file stores it.
    auto pair = [&](int y, int u, int p) -> uint8_t {
        const uint8_t* row = picture.pixels.data() + size_t(y) * mki_width + 8 * u + 2 * p;
        return uint8_t(row[0] << 4 | row[1]);
    };
    // The XOR takes the picture's own pair d rows up, not the stored one, because a decoder
    // working downwards has that row rebuilt by then. A pair 12h under another 12h is stored as 0;
    // under 13h it is 01h.
    std::vector<uint8_t> stored(size_t(mki_height) * units * 4);
    for (int y = 0; y < mki_height; ++y)
        for (int u = 0; u < units; ++u)
            for (int p = 0; p < 4; ++p)
                stored[(size_t(y) * units + u) * 4 + p] =
                    uint8_t(pair(y, u, p) ^ (y >= d ? pair(y - d, u, p) : 0));
    // Stored bytes 0, 5, 0, 7 give 0101, that is 5; with every_pair the result is Fh. The flag and
    // pixel loops both ask this function, which keeps the flags and the bytes they announce in
    // step.
    auto nibble = [&](int y, int u) -> uint8_t {
        uint8_t n = 0;
        for (int p = 0; p < 4; ++p)
            if (options.every_pair || stored[(size_t(y) * units + u) * 4 + p] != 0)
                n |= uint8_t(8 >> p);
        return n;
    };

    MkiLayout out_layout;
    std::vector<uint8_t> flag_a(1000, 0), flag_b, pixel_data;
    for (int g = 0; g < mki_height / 4; ++g) {
        for (int u = 0; u < units; ++u) {
            const uint8_t n0 = nibble(4 * g, u), n1 = nibble(4 * g + 1, u);
            const uint8_t n2 = nibble(4 * g + 2, u), n3 = nibble(4 * g + 3, u);
            if ((n0 | n1 | n2 | n3) == 0) continue;
            // Each group of four rows has 10 bytes: unit 9 of group 2 sets bit 40h of byte 21.
            flag_a[size_t(g) * 10 + u / 8] |= uint8_t(0x80 >> (u % 8));
            ++out_layout.flag_a_bits;
            flag_b.push_back(uint8_t(n0 << 4 | n1));
            flag_b.push_back(uint8_t(n2 << 4 | n3));
        }
    }
    // Flag B is complete here, so the pixel data's file position is known before row_end is filled
    // in.
    const size_t pixel_at = flag_b_at + flag_b.size();
    // A second pass is needed since pixel bytes run along whole rows while the flags go by groups
    // of four rows.
    for (int y = 0; y < mki_height; ++y) {
        for (int u = 0; u < units; ++u) {
            const uint8_t n = nibble(y, u);
            for (int p = 0; p < 4; ++p)
                if (n & (8 >> p)) pixel_data.push_back(stored[(size_t(y) * units + u) * 4 + p]);
        }
        // A row with no pixel bytes repeats the previous row's position.
        out_layout.row_end.push_back(uint32_t(pixel_at + pixel_data.size()));
    }

    // Text, sizes and palette are written in place into these zeros; a short palette thus ends in
    // black.
    std::vector<uint8_t> file(flag_a_at, 0);
    const std::string text =
        std::string(picture.kind_b ? format::mki_b_signature : format::mki_a_signature) +
        picture.text + char(format::text_end);
    std::copy(text.begin(), text.end(), file.begin());
    put16be(file, format::mki_flag_b_size_at, uint32_t(flag_b.size()));
    // With every_pair there are 128,000 pixel bytes, so the field holds FFFFh while the layout
    // keeps the real size.
    put16be(file, format::mki_pixel_size_at,
            pixel_data.size() > 0xFFFF ? 0xFFFF : uint32_t(pixel_data.size()));
    file[format::mki_extension_flags_at] =
        uint8_t((picture.line_200 ? format::mki_line_200 : 0) |
                (picture.never_dither ? format::mki_never_dither : 0));
    for (size_t i = 0; i < picture.palette.size(); ++i)
        std::copy(picture.palette[i].begin(), picture.palette[i].end(),
                  file.begin() + format::mki_palette_at + 3 * i);
    file.insert(file.end(), flag_a.begin(), flag_a.end());
    file.insert(file.end(), flag_b.begin(), flag_b.end());
    file.insert(file.end(), pixel_data.begin(), pixel_data.end());

    out_layout.flag_b_size = uint32_t(flag_b.size());
    out_layout.pixel_offset = uint32_t(pixel_at);
    out_layout.pixel_size = uint32_t(pixel_data.size());
    if (layout) *layout = std::move(out_layout);
    return file;
}

}  // namespace magenc
