// SPDX-License-Identifier: GPL-3.0-or-later
// Full-colour pictures into few colours: the palette chosen by libimagequant,
// of the PC-98's 4,096 colours (4 bits a channel) or of 8 bits a channel,
// and the pixels mapped to it without dithering, with an ordered dither, or
// with libimagequant's error diffusion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace convert {

enum class Dither { none, ordered, diffusion };

struct QuantiseSettings {
    int colours = 16;          // at most this many palette entries (2 to 256)
    bool palette_4096 = true;  // each channel a multiple of 17 (4 bits, as the PC-98's)
    Dither dither = Dither::diffusion;
    // libimagequant's threads (OpenMP): 0 its own choice, one a processor;
    // 1 where pictures are converted on every processor at once already.
    int threads = 0;
};

// rgb: width * height pixels of 3 bytes.  False with a message in *error.
bool quantise(const uint8_t* rgb, int width, int height, const QuantiseSettings& settings,
              std::vector<uint8_t>* indices, std::vector<std::array<uint8_t, 3>>* palette,
              std::string* error);

// The ordered dither's threshold map: 8 x 8, values 0-63.
extern const uint8_t bayer_8x8[8][8];

}  // namespace convert
