#include "host/png_file.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>

namespace host {

bool write_png(const std::string& path, const pc::Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    int ok = png_image_write_to_file(&image, path.c_str(), 0, frame.rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

namespace {

// libpng reports errors by longjmp; everything the jump could skip is
// plain data owned by the caller.
bool write_indexed(std::FILE* file, const pc::IndexedFrame& frame, PngCompression compression) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = {frame.palette[i][0], frame.palette[i][1], frame.palette[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_set_compression_level(png, compression.level);
    switch (compression.strategy) {
        case PngCompression::Strategy::deflate:
            png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
            break;
        case PngCompression::Strategy::run_lengths:
            png_set_compression_strategy(png, Z_RLE);
            break;
        case PngCompression::Strategy::huffman_only:
            png_set_compression_strategy(png, Z_HUFFMAN_ONLY);
            break;
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   compression.filter_rows ? PNG_ALL_FILTERS : PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, frame.pixels.data() + static_cast<std::size_t>(y) * frame.stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const pc::IndexedFrame& frame, PngCompression compression) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = write_indexed(file, frame, compression);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace host
