// SPDX-License-Identifier: GPL-3.0-or-later
// decode() and to_rgb(): the header read and tested, the picture allocated
// once, its pixels decoded by format.
#include "picture/picture.h"

#include <bit>
#include <cstring>
#include <new>

#include "picture/format.h"
#include "picture/internal.h"

namespace picture {

Result decode(const uint8_t* data, size_t size, Picture* out, const Limits& limits) {
    *out = Picture{};
    Format format;
    if (!identify(data, size, &format))
        return detail::failure(Error::not_a_picture, "not a MAG or MKI picture");
    const Image image(data, size);
    Picture picture;
    try {
        if (format == Format::mag) {
            detail::MagLayout layout;
            Result r = detail::read_mag_header(image, &picture.header, &layout, limits);
            if (!r) return r;
            detail::read_palette(image, layout.header + format::mag_header_bytes,
                                 picture.header.colours, &picture.palette);
            picture.damaged =
                detail::decode_mag_pixels(image, picture.header, layout, &picture.indices);
        } else {
            detail::MkiLayout layout;
            Result r = detail::read_mki_header(image, format, &picture.header, &layout, limits);
            if (!r) return r;
            detail::read_palette(image, format::mki_palette_at, 16, &picture.palette);
            picture.damaged = detail::decode_mki_pixels(image, layout, &picture.indices);
        }
    } catch (const std::bad_alloc&) {
        return detail::failure(Error::no_memory,
                               "not enough memory for " + std::to_string(picture.header.width) +
                                   " x " + std::to_string(picture.header.height) + " pixels");
    }
    *out = std::move(picture);
    return {};
}

int display_height(const Header& header, bool double_200_lines) {
    return double_200_lines && header.line_200 ? 2 * header.height : header.height;
}

namespace detail {

ColourTable colour_table(const Picture& picture) {
    ColourTable table;
    for (size_t i = 0; i < table.size(); ++i) {
        std::array<uint8_t, 4> rgba = {0, 0, 0, 255};
        if (i < picture.palette.size()) std::memcpy(rgba.data(), picture.palette[i].data(), 3);
        table[i] = std::bit_cast<uint32_t>(rgba);
    }
    return table;
}

void put_colours(const ColourTable& colours, const uint8_t* indices, size_t count,
                 size_t pixel_bytes, uint8_t* out) {
    if (count == 0) return;
    if (pixel_bytes == 4) {
        for (size_t x = 0; x < count; ++x) std::memcpy(out + 4 * x, &colours[indices[x]], 4);
        return;
    }
    // Each word's fourth byte lands on the next pixel's first, which that
    // pixel then writes; the last pixel takes its three bytes alone.
    for (size_t x = 0; x + 1 < count; ++x) std::memcpy(out + 3 * x, &colours[indices[x]], 4);
    std::memcpy(out + 3 * (count - 1), &colours[indices[count - 1]], 3);
}

}  // namespace detail

void to_rgb(const Picture& picture, bool double_200_lines, std::vector<uint8_t>* rgb) {
    const Header& h = picture.header;
    const size_t width = h.width > 0 ? static_cast<size_t>(h.width) : 0;
    const size_t rows = h.height > 0 ? static_cast<size_t>(h.height) : 0;
    if (picture.indices.size() < width * rows) {
        rgb->clear();
        return;
    }
    const detail::ColourTable colours = detail::colour_table(picture);
    const int times = double_200_lines && h.line_200 ? 2 : 1;
    const size_t row_bytes = 3 * width;
    rgb->resize(row_bytes * rows * static_cast<size_t>(times));
    uint8_t* out = rgb->data();
    for (size_t y = 0; y < rows; ++y) {
        detail::put_colours(colours, picture.indices.data() + y * width, width, 3, out);
        if (times == 2) std::memcpy(out + row_bytes, out, row_bytes);
        out += row_bytes * static_cast<size_t>(times);
    }
}

}  // namespace picture
