// SPDX-License-Identifier: GPL-3.0-or-later
// The MAG and MKI files independent encoders wrote, each with the PNG of
// exactly what it encoded: the picture's colour indices at its own size and the
// palette the file stores (8 bits a component).  They are read from the
// shared folder's independent-pictures; tests skip when it is not there.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace independent {

// The folder: under QUELO_SHARED_DIR when that is set, else ../shared
// beside the source tree (or beside the folder of work trees that holds
// it); an empty path when there is none.
inline std::filesystem::path folder() {
    if (const char* shared = std::getenv("QUELO_SHARED_DIR")) {
        std::filesystem::path dir = std::filesystem::path(shared) / "independent-pictures";
        return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
    }
    const std::filesystem::path source(QUELO_SOURCE_DIR);
    for (const auto& dir : {source / ".." / "shared" / "independent-pictures",
                            source / ".." / ".." / "shared" / "independent-pictures"}) {
        if (std::filesystem::is_directory(dir)) return dir;
    }
    return {};
}

struct Picture {
    std::string path;  // NAME.mag, or NAME.mki when there is no NAME.mag
    int width = 0, height = 0;
    std::vector<uint8_t> indices;                 // width * height, rows top to bottom
    std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
    uint8_t index(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
    // The palette as the file and the encoder hold it: green, red, blue.
    std::vector<std::array<uint8_t, 3>> grb_palette() const {
        std::vector<std::array<uint8_t, 3>> grb;
        for (const auto& c : palette) grb.push_back({c[1], c[0], c[2]});
        return grb;
    }
};

// NAME.png read with libpng as it stands, one index a pixel; false when it
// cannot be read or is no palette PNG.
inline bool read(const std::string& name, Picture* picture) {
    std::filesystem::path dir = folder();
    picture->path = (dir / (name + ".mag")).string();
    if (!std::filesystem::exists(picture->path)) picture->path = (dir / (name + ".mki")).string();
    std::string path = (dir / (name + ".png")).string();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    bool ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    png_colorp entries = nullptr;
    int count = 0;
    if (ok && png_get_PLTE(png, info, &entries, &count) != 0) {
        for (int i = 0; i < count; ++i)
            picture->palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    }
    picture->width = static_cast<int>(png_get_image_width(png, info));
    picture->height = static_cast<int>(png_get_image_height(png, info));
    png_set_packing(png);  // 4 bits a pixel to a byte each
    png_read_update_info(png, info);
    picture->indices.assign(static_cast<size_t>(picture->width) * picture->height, 0);
    std::vector<png_bytep> rows(picture->height);
    for (int y = 0; y < picture->height; ++y)
        rows[y] = picture->indices.data() + static_cast<size_t>(y) * picture->width;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok && !picture->palette.empty();
}

inline std::vector<uint8_t> file_of(const Picture& picture) {
    std::ifstream in(picture.path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace independent
