#include "convert/thumbnail.h"

#include "convert/scale.h"

namespace convert {

Thumbnail make_thumbnail(const picture::Picture& picture, int size) {
    Thumbnail thumbnail;
    std::vector<uint8_t> rgb;
    picture::to_rgb(picture, true, &rgb);
    const int width = picture.header.width;
    const int height = picture::display_height(picture.header, true);
    thumbnail.image_width = width;
    thumbnail.image_height = height;
    fit_within(width, height, size, &thumbnail.width, &thumbnail.height);
    if (thumbnail.width == width && thumbnail.height == height) {
        thumbnail.rgb = std::move(rgb);
    } else {
        thumbnail.rgb = box_scale(rgb.data(), width, height, thumbnail.width, thumbnail.height);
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

PngImage thumbnail_png(const Thumbnail& thumbnail, const Source& source) {
    PngImage image;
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
