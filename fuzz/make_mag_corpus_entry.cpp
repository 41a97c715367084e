// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of mag_fuzz: small MAG files from the project's
// encoder, each after its byte of settings (see mag_fuzz.cpp).
//   make_mag_corpus DIR
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/seed_file.h"
#include "tools/magenc/magenc.h"

namespace {

magenc::Picture seed_picture(int16_t x, int16_t y, int width, int height, bool colours_256,
                             uint32_t seed) {
    magenc::Picture p;
    p.x_start = x;
    p.y_start = y;
    p.width = width;
    p.height = height;
    p.colours_256 = colours_256;
    int colours = colours_256 ? 256 : 16;
    for (int i = 0; i < colours; ++i)
        p.palette.push_back({static_cast<uint8_t>(i * 37 + seed), static_cast<uint8_t>(i * 73),
                             static_cast<uint8_t>(i * 151 + 90)});
    p.pixels.resize(static_cast<size_t>(width) * height);
    uint32_t state = seed;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            state = state * 1103515245u + 12345;
            uint32_t v = ((c / 8 + r / 4) % 3 == 0) ? (state >> 16) : (c / 4 + r / 2) * 3;
            p.pixels[static_cast<size_t>(r) * width + c] = static_cast<uint8_t>(v % colours);
        }
    }
    return p;
}

struct Seed {
    const char* name;
    uint8_t settings;
    magenc::Picture picture;
    std::vector<int> codes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_mag_corpus DIR\n");
        return 2;
    }
    std::vector<Seed> seeds;
    seeds.push_back({"16-colours", 0x00, seed_picture(0, 0, 32, 16, false, 1), {}});
    seeds.push_back({"16-colours-x13", 0x04, seed_picture(13, 3, 40, 12, false, 2), {}});
    seeds.push_back({"16-colours-dither", 0x10, seed_picture(8, 0, 24, 20, false, 3), {}});
    seeds.push_back({"256-colours-x5", 0x00, seed_picture(5, 1, 21, 10, true, 4), {}});
    seeds.push_back({"256-colours-800", 0x48, seed_picture(4, 0, 36, 8, true, 5), {}});
    magenc::Picture line_200 = seed_picture(0, 100, 16, 40, false, 6);
    line_200.line_200 = true;
    seeds.push_back({"200-line-soft", 0x21, line_200, {}});
    magenc::Picture digital = seed_picture(0, 0, 16, 8, false, 7);
    digital.digital_8 = true;
    seeds.push_back({"digital-8-dither", 0x10, digital, {}});
    seeds.push_back({"tall-soft", 0x21, seed_picture(8, 0, 8, 360, false, 8), {}});
    seeds.push_back({"tall-hard", 0x22, seed_picture(0, 0, 8, 360, false, 9), {}});
    seeds.push_back({"below-screen-hard", 0x02, seed_picture(0, 500, 8, 30, false, 10), {}});
    seeds.push_back({"wide-right", 0x08, seed_picture(0, 0, 1024, 2, false, 11), {}});
    seeds.push_back({"wide-1024-256", 0x60, seed_picture(0, 0, 1024, 2, true, 12), {}});
    seeds.push_back({"keys", 0x80, seed_picture(0, 0, 16, 60, false, 13), {}});
    seeds.push_back({"codes-left", 0x00, seed_picture(0, 0, 32, 20, false, 14), {1, 2, 3}});
    seeds.push_back(
        {"codes-above", 0x00, seed_picture(0, 0, 32, 20, false, 15), {4, 6, 9, 12, 15}});
    seeds.push_back(
        {"codes-diagonal", 0x00, seed_picture(0, 0, 32, 20, true, 16), {5, 7, 8, 10, 11, 13, 14}});
    seeds.push_back({"codes-none", 0x00, seed_picture(0, 0, 16, 4, false, 17), {0}});

    for (const Seed& seed : seeds) {
        magenc::Options options;
        if (!seed.codes.empty()) options.codes = seed.codes;
        if (seed.codes == std::vector<int>{0}) options.codes.clear();
        std::vector<uint8_t> file = magenc::encode(seed.picture, options);
        const char settings = static_cast<char>(seed.settings);
        if (!fuzz::write_seed(
                "make_mag_corpus", argv[1], seed.name,
                {{&settings, 1}, {reinterpret_cast<const char*>(file.data()), file.size()}}))
            return 1;
    }
    return 0;
}
