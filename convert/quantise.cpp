// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/quantise.h"

#include <libimagequant.h>

#include <algorithm>
#include <climits>
#include <memory>

// OpenMP's runtime (libgomp), whose threads libimagequant's run on: the
// one call made to it, declared here so that any compiler takes it.
extern "C" void omp_set_num_threads(int threads);

namespace convert {

const uint8_t bayer_8x8[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                 {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                 {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                 {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

namespace {

struct Liq {
    liq_attr* attr = nullptr;
    liq_image* image = nullptr;
    liq_result* result = nullptr;
    ~Liq() {
        if (result) liq_result_destroy(result);
        if (image) liq_image_destroy(image);
        if (attr) liq_attr_destroy(attr);
    }
};

int distance2(const std::array<uint8_t, 3>& a, int r, int g, int b) {
    const int dr = a[0] - r, dg = a[1] - g, db = a[2] - b;
    return dr * dr + dg * dg + db * db;
}

// The ordered dither: each pixel moved by its threshold, then the nearest
// palette entry.  The threshold spans the typical distance between
// neighbouring palette entries, so that a colour between two entries is
// shown by a pattern of both in proportion.
void ordered_dither(const uint8_t* rgb, int width, int height,
                    const std::vector<std::array<uint8_t, 3>>& palette, uint8_t* out) {
    // The median distance from an entry to its nearest neighbour.
    std::vector<int> nearest;
    for (size_t i = 0; i < palette.size(); ++i) {
        int best = INT_MAX;
        for (size_t j = 0; j < palette.size(); ++j)
            if (j != i)
                best = std::min(best,
                                distance2(palette[j], palette[i][0], palette[i][1], palette[i][2]));
        if (best != INT_MAX) nearest.push_back(best);
    }
    int spread = 32;
    if (!nearest.empty()) {
        std::nth_element(nearest.begin(), nearest.begin() + long(nearest.size() / 2),
                         nearest.end());
        int d = nearest[nearest.size() / 2], root = 0;
        while ((root + 1) * (root + 1) <= d) ++root;
        spread = std::clamp(root, 8, 96);
    }
    // A cache of the nearest entry for colours of 6 bits a channel.
    std::vector<int16_t> cache(1 << 18, -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const int shift = (2 * bayer_8x8[y & 7][x & 7] + 1 - 64) * spread / 128;
            const int r = std::clamp(rgb[3 * i] + shift, 0, 255);
            const int g = std::clamp(rgb[3 * i + 1] + shift, 0, 255);
            const int b = std::clamp(rgb[3 * i + 2] + shift, 0, 255);
            const int key = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
            if (cache[size_t(key)] < 0) {
                const int cr = (r & ~3) | 2, cg = (g & ~3) | 2, cb = (b & ~3) | 2;
                int best = 0;
                for (size_t k = 1; k < palette.size(); ++k)
                    if (distance2(palette[k], cr, cg, cb) <
                        distance2(palette[size_t(best)], cr, cg, cb))
                        best = int(k);
                cache[size_t(key)] = int16_t(best);
            }
            out[i] = uint8_t(cache[size_t(key)]);
        }
}

}  // namespace

bool quantise(const uint8_t* rgb, int width, int height, const QuantiseSettings& settings,
              std::vector<uint8_t>* indices, std::vector<std::array<uint8_t, 3>>* palette,
              std::string* error) {
    const size_t count = size_t(width) * size_t(height);
    if (settings.colours <= 1) {
        // One colour (libimagequant chooses two at least): the mean.
        uint64_t sum[3] = {};
        for (size_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k) sum[k] += rgb[3 * i + size_t(k)];
        std::array<uint8_t, 3> mean{};
        for (int k = 0; k < 3; ++k) {
            const unsigned v = count ? unsigned((sum[k] + count / 2) / count) : 0;
            mean[size_t(k)] = uint8_t(settings.palette_4096 ? (v + 8) / 17 * 17 : v);
        }
        indices->assign(count, 0);
        palette->assign(1, mean);
        return true;
    }
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        rgba[4 * i] = rgb[3 * i];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        rgba[4 * i + 3] = 255;
    }
    if (settings.threads > 0) omp_set_num_threads(settings.threads);
    Liq liq;
    liq.attr = liq_attr_create();
    if (liq.attr == nullptr) {
        *error = "not enough memory";
        return false;
    }
    liq_set_max_colors(liq.attr, std::clamp(settings.colours, 2, 256));
    if (settings.palette_4096) liq_set_min_posterization(liq.attr, 4);
    liq.image = liq_image_create_rgba(liq.attr, rgba.data(), width, height, 0);
    if (liq.image == nullptr || liq_image_quantize(liq.image, liq.attr, &liq.result) != LIQ_OK) {
        *error = "the colours cannot be chosen";
        return false;
    }
    liq_set_dithering_level(liq.result, settings.dither == Dither::diffusion ? 1.0f : 0.0f);
    indices->assign(count, 0);
    if (liq_write_remapped_image(liq.result, liq.image, indices->data(), count) != LIQ_OK) {
        *error = "the colours cannot be chosen";
        return false;
    }
    const liq_palette* colours = liq_get_palette(liq.result);
    palette->clear();
    for (unsigned i = 0; i < colours->count; ++i)
        palette->push_back({colours->entries[i].r, colours->entries[i].g, colours->entries[i].b});
    if (settings.dither == Dither::ordered)
        ordered_dither(rgb, width, height, *palette, indices->data());
    return true;
}

}  // namespace convert
