// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/thumbnail.h"

#include <cstring>

#include "scale/scale.h"

namespace convert {

Thumbnail make_thumbnail(const picture::Picture& picture, int size) {
    Thumbnail thumbnail;
    const int width = picture.header.width;
    const int height = picture::display_height(picture.header, true);
    const int repeat = height > picture.header.height ? 2 : 1;
    thumbnail.image_width = width;
    thumbnail.image_height = height;
    scale::fit_within(width, height, size, &thumbnail.width, &thumbnail.height);
    // The colours of the rows as shown, one row at a time: a large picture
    // never needs the whole of it in RGB.
    uint8_t colours[256][3] = {};
    for (size_t i = 0; i < picture.palette.size() && i < 256; ++i)
        std::memcpy(colours[i], picture.palette[i].data(), 3);
    const auto row = [&](int y, uint8_t* rgb) {
        const uint8_t* in = picture.indices.data() + size_t(y / repeat) * size_t(width);
        for (int x = 0; x < width; ++x, rgb += 3) std::memcpy(rgb, colours[in[x]], 3);
    };
    thumbnail.rgb.resize(size_t(thumbnail.width) * thumbnail.height * 3);
    if (thumbnail.width == width && thumbnail.height == height) {
        for (int y = 0; y < height; ++y) row(y, &thumbnail.rgb[size_t(y) * width * 3]);
    } else {
        scale::box_scale(row, width, height, thumbnail.width, thumbnail.height,
                         thumbnail.rgb.data(), size_t(thumbnail.width) * 3);
    }
    return thumbnail;
}

std::string file_uri(const std::string& absolute_path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolute_path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

png::PngImage thumbnail_png(const Thumbnail& thumbnail, const Source& source) {
    png::PngImage image;
    image.width = thumbnail.width;
    image.height = thumbnail.height;
    image.pixels = thumbnail.rgb.data();
    image.row_stride = size_t(thumbnail.width) * 3;
    const bool mag = source.format == picture::Format::mag;
    image.texts = {
        {"Thumb::URI", source.uri},
        {"Thumb::MTime", std::to_string(source.mtime)},
        {"Thumb::Size", std::to_string(source.size)},
        {"Thumb::Mimetype", mag ? "image/x-mag" : "image/x-mki"},
        {"Thumb::Image::Width", std::to_string(thumbnail.image_width)},
        {"Thumb::Image::Height", std::to_string(thumbnail.image_height)},
        {"Software", "quelo-thumbnailer " QUELO_VERSION},
    };
    return image;
}

}  // namespace convert
