#include "convert/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace convert {
namespace {

struct ErrorState {
    std::jmp_buf jump;
    char message[200] = "";
};

void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Everything that may fail inside libpng, called under setjmp: it owns no
// object that a jump out of it would leak.
void write_all(png_structp png, png_infop info, const PngImage& image, uint8_t* packed,
               const std::vector<png_text>& texts) {
    const bool indexed = image.palette != nullptr;
    const int depth = indexed && image.palette_size <= 16 ? 4 : 8;
    const int height = image.height * image.row_repeat;
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(height), depth,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_color colours[256];
        for (int i = 0; i < image.palette_size; ++i)
            colours[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]};
        png_set_PLTE(png, info, colours, image.palette_size);
    }
    if (image.aspect_1_2) png_set_pHYs(png, info, 2, 1, PNG_RESOLUTION_UNKNOWN);
    if (!texts.empty())
        png_set_text(png, info, const_cast<png_text*>(texts.data()), int(texts.size()));
    // Indexed rows compress best unfiltered; RGB ones with the sub filter,
    // which costs little.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, indexed ? PNG_FILTER_NONE : PNG_FILTER_SUB);
    png_set_compression_level(png, png_compression_level);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + size_t(y) * image.row_stride;
        if (depth == 4) {
            for (int x = 0; x + 1 < image.width; x += 2)
                packed[x / 2] = uint8_t((row[x] << 4) | (row[x + 1] & 15));
            if (image.width & 1) packed[image.width / 2] = uint8_t(row[image.width - 1] << 4);
            row = packed;
        }
        for (int r = 0; r < image.row_repeat; ++r) png_write_row(png, const_cast<uint8_t*>(row));
    }
    png_write_end(png, info);
}

}  // namespace

bool write_png(FILE* out, const PngImage& image, std::string* error) {
    ErrorState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    std::vector<uint8_t> packed(size_t(image.width) / 2 + 1);
    std::vector<png_text> texts;
    for (const PngText& t : image.texts) {
        png_text text{};
        text.compression = t.utf8 ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>(t.key.c_str());
        text.text = const_cast<char*>(t.text.c_str());
        text.text_length = t.text.size();
        text.lang = const_cast<char*>("");
        text.lang_key = const_cast<char*>("");
        texts.push_back(text);
    }
    volatile bool ok = false;
    if (setjmp(state.jump) == 0) {
        png_init_io(png, out);
        write_all(png, info, image, packed.data(), texts);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) *error = state.message;
    return ok;
}

}  // namespace convert
