// SPDX-License-Identifier: GPL-3.0-or-later
// MKI files made by the format's rules, for the fuzz targets' seeds.
//
// An MKI file: the signature "MAKI01A " or "MAKI01B " and text; the flag B
// size (big-endian) at byte 32; the extension flags at 39 (bit 0 200-line,
// bit 1 never dither); the palette (green, red, blue) at 48; 1000 bytes of
// flag A at 96; flag B at 1096; the pixel data after flag B.  A pixel byte
// holds a pair of 4-bit codes, XORed with the pair 2 ("MAKI01A ") or 4
// ("MAKI01B ") rows above from those rows on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mki_seed {

constexpr int width = 640, height = 400;
constexpr int pairs_per_row = width / 2;

using Pixels = std::function<uint8_t(int x, int y)>;  // a 4-bit code

inline std::vector<uint8_t> mki_file(bool kind_b, uint8_t extension, const Pixels& pixel,
                                     bool all_flags_zero = false) {
    int d = kind_b ? 4 : 2;
    // The pair values: the codes, XORed with those d rows above from row d on.
    std::vector<uint8_t> codes(static_cast<size_t>(height) * pairs_per_row);
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < pairs_per_row; ++p)
            codes[static_cast<size_t>(y) * pairs_per_row + p] =
                static_cast<uint8_t>((pixel(2 * p, y) << 4) | pixel(2 * p + 1, y));
    std::vector<uint8_t> values(codes.size());
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < pairs_per_row; ++p) {
            size_t at = static_cast<size_t>(y) * pairs_per_row + p;
            values[at] =
                y >= d ? codes[at] ^ codes[at - static_cast<size_t>(d) * pairs_per_row] : codes[at];
        }
    if (all_flags_zero) std::fill(values.begin(), values.end(), 0);

    // A unit's flag nibble in a row: bit 3 - p for each pair p with a value.
    auto nibble = [&values](int y, int unit) {
        uint8_t n = 0;
        for (int p = 0; p < 4; ++p)
            if (values[static_cast<size_t>(y) * pairs_per_row + unit * 4 + p] != 0)
                n = static_cast<uint8_t>(n | (8 >> p));
        return n;
    };
    std::vector<uint8_t> flag_a(1000, 0), flag_b, data;
    for (int g = 0; g < height / 4; ++g)
        for (int unit = 0; unit < 80; ++unit) {
            uint8_t n[4];
            for (int r = 0; r < 4; ++r) n[r] = nibble(4 * g + r, unit);
            if ((n[0] | n[1] | n[2] | n[3]) == 0) continue;
            flag_a[static_cast<size_t>(g) * 10 + unit / 8] |=
                static_cast<uint8_t>(0x80 >> (unit % 8));
            flag_b.push_back(static_cast<uint8_t>((n[0] << 4) | n[1]));
            flag_b.push_back(static_cast<uint8_t>((n[2] << 4) | n[3]));
        }
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < pairs_per_row; ++p) {
            uint8_t v = values[static_cast<size_t>(y) * pairs_per_row + p];
            if (v != 0) data.push_back(v);
        }

    std::vector<uint8_t> file(96, 0);
    std::string text = std::string(kind_b ? "MAKI01B " : "MAKI01A ") + "QLO seed";
    std::copy(text.begin(), text.end(), file.begin());
    file[31] = 0x1A;
    file[32] = static_cast<uint8_t>(flag_b.size() >> 8);
    file[33] = static_cast<uint8_t>(flag_b.size() & 0xFF);
    file[39] = extension;
    for (int i = 0; i < 16; ++i) {
        file[48 + 3 * i] = static_cast<uint8_t>(i * 17);            // green
        file[48 + 3 * i + 1] = static_cast<uint8_t>(255 - i * 16);  // red
        file[48 + 3 * i + 2] = static_cast<uint8_t>(i * 53);        // blue
    }
    file.insert(file.end(), flag_a.begin(), flag_a.end());
    file.insert(file.end(), flag_b.begin(), flag_b.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Bands of colour that change every 50 rows and 16 columns, with a patch of
// noise near the top left.
inline uint8_t bands(int x, int y) {
    if (x < 48 && y < 12) {
        uint32_t s = static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u;
        return static_cast<uint8_t>(s >> 28);
    }
    return static_cast<uint8_t>((x / 16 + y / 50) % 16);
}

}  // namespace mki_seed
