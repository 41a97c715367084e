// SPDX-License-Identifier: GPL-3.0-or-later
// The imlib2 loader for MAG and MKI pictures (quelo.so in imlib2's loader
// directory), for feh, nsxiv and every other program that reads pictures
// through imlib2: a thin shell over the picture library.  A picture becomes
// an opaque ARGB image at its own size, a 200-line picture with each row
// twice (as the PC's screen showed it).
//
// imlib2 maps the file and hands over its bytes; the loader reads no more
// of them than the picture needs (plugins/file_bytes.h).  A header-only
// load (load_data 0) reads the header alone.  Pictures larger than max_side
// a side as shown are refused before anything is allocated, whatever the
// file's size, so that no file (a sparse one of gigabytes included) makes a
// viewer take more than about 5 bytes of memory for each of max_side x
// max_side pixels.  A file that ends early gives the rows it holds.  No C++
// exception leaves this file.
extern "C" {
#include <Imlib2_Loader.h>
}

#include <array>
#include <cstdint>
#include <new>

#include "picture/picture.h"
#include "plugins/file_bytes.h"

namespace {

constexpr int max_side = 8192;

int failure(const picture::Result& result) {
    return result.error == picture::Error::no_memory ? LOAD_OOM : LOAD_BADIMAGE;
}

int load(ImlibImage* im, int load_data) {
    const auto* data = static_cast<const uint8_t*>(im->fi->fdata);
    if (data == nullptr || im->fi->fsize <= 0) return LOAD_FAIL;
    const size_t file_size = static_cast<size_t>(im->fi->fsize);
    if (!picture::identify(data, file_size, nullptr)) return LOAD_FAIL;
    const size_t size = plugin_bytes::bytes_to_decode(data, file_size);
    try {
        picture::Limits limits;
        limits.max_width = limits.max_height = max_side;
        picture::Header header;
        picture::Result result = picture::read_header(data, size, &header, limits);
        if (!result) return failure(result);
        const int width = header.width;
        const int height = picture::display_height(header, true);
        if (!IMAGE_DIMENSIONS_OK(width, height) || height > max_side) return LOAD_BADIMAGE;
        im->w = width;
        im->h = height;
        im->has_alpha = 0;
        if (!load_data) return LOAD_SUCCESS;

        picture::Picture picture;
        result = picture::decode(data, size, &picture, limits);
        if (!result) return failure(result);
        if (picture.header.width != width ||
            picture::display_height(picture.header, true) != height)
            return LOAD_BADIMAGE;
        std::array<uint32_t, 256> colours;
        colours.fill(PIXEL_ARGB(0xffu, 0u, 0u, 0u));
        for (size_t i = 0; i < picture.palette.size() && i < colours.size(); ++i) {
            const auto& rgb = picture.palette[i];
            colours[i] = PIXEL_ARGB(0xffu, uint32_t{rgb[0]}, uint32_t{rgb[1]}, uint32_t{rgb[2]});
        }
        if (__imlib_AllocateData(im) == nullptr) return LOAD_OOM;
        const int repeat = height / picture.header.height;  // 2 for a 200-line picture
        const size_t row_pixels = static_cast<size_t>(width);
        for (int y = 0; y < height; ++y) {
            const uint8_t* in =
                picture.indices.data() + static_cast<size_t>(y / repeat) * row_pixels;
            uint32_t* out = im->data + static_cast<size_t>(y) * row_pixels;
            for (size_t x = 0; x < row_pixels; ++x) out[x] = colours[in[x]];
        }
        if (im->lc != nullptr && __imlib_LoadProgressRows(im, 0, height)) return LOAD_BREAK;
        return LOAD_SUCCESS;
    } catch (const std::bad_alloc&) {
        return LOAD_OOM;
    } catch (...) {
        return LOAD_BADIMAGE;
    }
}

// The extensions imlib2 tries this loader first for; any other file is
// still recognised by its signature once the other loaders have passed.
// The MSX saved its MAG pictures as .max.
const char* const formats[] = {"mag", "mki", "max"};

}  // namespace

extern "C" {
IMLIB_LOADER(formats, load, nullptr);
}
