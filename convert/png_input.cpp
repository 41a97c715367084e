// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/png_input.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace convert {

namespace {

// The most bytes a chunk other than the pixel data may take, decompressed
// (a text's).  The pixel data is bounded by the picture's size.
constexpr png_alloc_size_t chunk_limit = png_alloc_size_t(4) << 20;

struct Source {
    const uint8_t* data;
    size_t size, at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->size - source->at < count) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

void on_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// tEXt is Latin-1: as UTF-8.
std::string latin1_to_utf8(const char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void take_texts(png_structp png, png_infop info, PngInput* out) {
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        std::string* into = std::strcmp(t.key, "Comment") == 0  ? &out->comment
                            : std::strcmp(t.key, "Author") == 0 ? &out->author
                                                                : nullptr;
        if (into == nullptr || !into->empty()) continue;  // the first of each
        if (t.compression == PNG_ITXT_COMPRESSION_NONE ||
            t.compression == PNG_ITXT_COMPRESSION_zTXt)
            *into = std::string(t.text, t.itxt_length);
        else
            *into = latin1_to_utf8(t.text, t.text_length);
    }
}

// Whether every chunk the file names lies within it: libpng takes a
// chunk's memory on its length's word before reading it.
bool chunks_fit(const uint8_t* data, size_t size) {
    size_t at = sizeof png_signature;
    while (size - at >= 12) {
        const size_t length = size_t(data[at]) << 24 | size_t(data[at + 1]) << 16 |
                              size_t(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - 12) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return false;
}

}  // namespace

bool is_png(const uint8_t* data, size_t size) {
    return size >= sizeof png_signature &&
           std::memcmp(data, png_signature, sizeof png_signature) == 0;
}

bool read_png(const uint8_t* data, size_t size, int max_side, PngInput* out, std::string* error) {
    *out = PngInput{};
    if (!is_png(data, size)) {
        *error = "not a PNG picture";
        return false;
    }
    if (!chunks_fit(data, size)) {
        *error = "the PNG file is cut short";
        return false;
    }
    Source source{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, on_error, on_warning);
    if (png == nullptr) {
        *error = "not enough memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    std::vector<uint8_t> pixels;
    // Written after setjmp and read after a longjmp back to it.
    PngInput* volatile result = out;
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        if (info == nullptr) *error = "not enough memory";
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        *result = PngInput{};
        return false;
    }
    png_set_read_fn(png, &source, read_bytes);
    // A chunk's length is taken only up to what a picture's texts need: a
    // few bytes that claim gigabytes get an error, not the memory.
    png_set_chunk_malloc_max(png, chunk_limit);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width > png_uint_32(max_side) || height > png_uint_32(max_side)) {
        *error = std::to_string(width) + " x " + std::to_string(height) + " pixels, larger than " +
                 std::to_string(max_side) + " x " + std::to_string(max_side);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out->width = int(width);
    out->height = int(height);
    png_uint_32 res_x = 0, res_y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &res_x, &res_y, &unit) && res_x == 2 * res_y && res_y != 0)
        out->tall_pixels = true;

    const int colour_type = png_get_color_type(png, info);
    out->indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
    if (out->indexed) {
        png_set_packing(png);  // 1, 2 and 4 bits to a byte each
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        for (int i = 0; i < count; ++i)
            out->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    } else {
        png_set_scale_16(png);
        png_set_expand(png);  // low bit depths, and tRNS as alpha
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t pixel_bytes = out->indexed ? 1 : 4;
    pixels.resize(size_t(width) * height * pixel_bytes);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + size_t(y) * width * pixel_bytes;
    png_read_image(png, rows.data());
    png_read_end(png, info);
    take_texts(png, info, out);
    png_destroy_read_struct(&png, &info, nullptr);

    if (out->indexed) {
        out->indices = std::move(pixels);
        return true;
    }
    // Alpha: over black.
    out->rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
        const unsigned a = pixels[4 * i + 3];
        for (int k = 0; k < 3; ++k)
            out->rgb[3 * i + size_t(k)] = uint8_t((pixels[4 * i + size_t(k)] * a + 127) / 255);
    }
    return true;
}

}  // namespace convert
