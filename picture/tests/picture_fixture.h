// SPDX-License-Identifier: GPL-3.0-or-later
// What the library's tests share: reading files and indexed PNGs, the
// folders of shared pictures, and the comparison of a decoded picture with
// what the encoder was given.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/format.h"
#include "picture/picture.h"
#include "tools/magenc/magenc.h"

namespace picture_test {

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of the shared pictures: under QUELO_SHARED_DIR when that is
// set, else ../shared beside the source tree (or beside the folder of work
// trees that holds it); empty when there is none.
inline std::filesystem::path shared_dir(const char* name) {
    if (const char* shared = std::getenv("QUELO_SHARED_DIR")) {
        const std::filesystem::path dir = std::filesystem::path(shared) / name;
        return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
    }
    const std::filesystem::path source(QUELO_SOURCE_DIR);
    for (const auto& dir :
         {source / ".." / "shared" / name, source / ".." / ".." / "shared" / name})
        if (std::filesystem::is_directory(dir)) return dir;
    return {};
}

// An indexed PNG as it stands: one index a pixel, the palette as red,
// green, blue.
struct IndexedPng {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<std::array<uint8_t, 3>> palette;
};

inline bool read_indexed_png(const std::filesystem::path& path, IndexedPng* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
            png_set_packing(png);  // 1, 2 and 4 bits to a byte each
            png_read_update_info(png, info);
            out->width = static_cast<int>(png_get_image_width(png, info));
            out->height = static_cast<int>(png_get_image_height(png, info));
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            out->palette.clear();
            for (int i = 0; i < count; ++i)
                out->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
            out->indices.assign(static_cast<size_t>(out->width) * out->height, 0);
            std::vector<png_bytep> rows(out->height);
            for (int y = 0; y < out->height; ++y)
                rows[y] = out->indices.data() + static_cast<size_t>(y) * out->width;
            png_read_image(png, rows.data());
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

// The encoder's palette (green, red, blue) as the library gives it.
inline std::vector<std::array<uint8_t, 3>> as_rgb(const std::vector<std::array<uint8_t, 3>>& grb,
                                                  size_t count) {
    std::vector<std::array<uint8_t, 3>> rgb(count, std::array<uint8_t, 3>{0, 0, 0});
    for (size_t i = 0; i < grb.size() && i < count; ++i) rgb[i] = {grb[i][1], grb[i][0], grb[i][2]};
    return rgb;
}

// The first differing pixel, for a readable failure.
inline ::testing::AssertionResult same_indices(const std::vector<uint8_t>& got,
                                               const std::vector<uint8_t>& want, int width) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " indices, expected " << want.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure()
                   << "pixel (" << i % width << ", " << i / width << "): " << int(got[i])
                   << ", expected " << int(want[i]);
    return ::testing::AssertionSuccess();
}

// All fifteen copy codes.
inline const std::vector<int>& all_codes() {
    static const std::vector<int> codes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return codes;
}

// A picture made cell by cell as the copy codes see it: the rows' span
// (whole flag bytes) in 2-byte cells, each cell either new noise (about one
// in four) or a copy of the cell that one of `codes`, chosen at random,
// points at (noise when that lies outside the rows); now and then a run of
// 16 to 47 cells takes one choice, as flat areas do.  Chains of copies of
// every listed code, pairs of cells of one code and long runs of one code
// lie all over it; the pixels of the span outside the picture are dropped.
inline magenc::Picture test_picture(int16_t x_start, int16_t y_start, int width, int height,
                                    bool colours_256, uint32_t seed = 1,
                                    const std::vector<int>& codes = all_codes()) {
    magenc::Picture p;
    p.x_start = x_start;
    p.y_start = y_start;
    p.width = width;
    p.height = height;
    p.colours_256 = colours_256;
    const int colours = colours_256 ? 256 : 16;
    for (int i = 0; i < colours; ++i)
        p.palette.push_back({uint8_t(i * 37 + 11), uint8_t(i * 73 + 5), uint8_t(i * 151 + 90)});
    const int group = picture::format::mag_flag_pixels(colours_256);
    const int cell = group / 2;
    const int span_start = x_start & ~(group - 1);
    const int span = ((x_start + width - 1) | (group - 1)) - span_start + 1;
    std::vector<uint8_t> rows(size_t(span) * height);
    uint32_t state = seed * 2654435761u + 12345;
    auto random = [&] {
        state = state * 1103515245u + 12345;
        return state >> 8;
    };
    for (int y = 0; y < height; ++y) {
        int run = 0, v = 0;  // cells left of the run, its code (0: noise)
        for (int c = 0; c < span / cell; ++c) {
            uint8_t* out = &rows[size_t(y) * span + size_t(c) * cell];
            if (run == 0) {
                const uint32_t r = random();
                run = r % 32 == 0 ? 16 + int(random() % 32) : 1;
                v = codes.empty() || (r >> 5) % 4 == 0 ? 0 : codes[(r >> 7) % codes.size()];
            }
            --run;
            if (v != 0) {
                const int dx = picture::format::copy_vectors[v][0];
                const int dy = picture::format::copy_vectors[v][1];
                if (c >= dx && y >= dy) {
                    const uint8_t* from = out - size_t(dy) * span - size_t(dx) * cell;
                    std::copy(from, from + cell, out);
                    continue;
                }
            }
            for (int i = 0; i < cell; ++i) out[i] = uint8_t(random() % colours);
        }
    }
    p.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(&rows[size_t(y) * span + size_t(x_start - span_start)], width,
                    &p.pixels[size_t(y) * width]);
    return p;
}

inline magenc::MkiPicture test_mki(bool kind_b, uint32_t seed = 1) {
    const magenc::Picture p =
        test_picture(0, 0, magenc::mki_width, magenc::mki_height, false, seed);
    magenc::MkiPicture m;
    m.kind_b = kind_b;
    m.palette = p.palette;
    m.pixels = p.pixels;
    return m;
}

inline picture::Picture decode_ok(const std::vector<uint8_t>& file,
                                  const picture::Limits& limits = {}) {
    picture::Picture out;
    picture::Result r = picture::decode(file.data(), file.size(), &out, limits);
    EXPECT_TRUE(r) << r.message;
    return out;
}

}  // namespace picture_test
