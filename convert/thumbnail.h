// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails for the desktop's thumbnail services: the picture as the PC's
// screen showed it (200-line rows doubled) in full colour, made smaller by
// the area filter, with the keys of the freedesktop thumbnail convention.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "png/png_writer.h"

namespace convert {

struct Thumbnail {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    int image_width = 0, image_height = 0;  // the picture's, rows doubled
};

// The picture with its longer side at most size, never enlarged.
Thumbnail make_thumbnail(const picture::Picture& picture, int size);

// What the file was: for the Thumb:: keys.
struct Source {
    std::string uri;  // the file's URI
    long long mtime = 0;
    long long size = 0;
    picture::Format format = picture::Format::mag;
};

// "file://" and the absolute path, percent-encoded but for the characters
// that URIs leave as they are.
std::string file_uri(const std::string& absolute_path);

// The thumbnail as an RGB PNG image with Thumb::URI, Thumb::MTime,
// Thumb::Size, Thumb::Mimetype, Thumb::Image::Width, Thumb::Image::Height
// and Software (refers to thumbnail's pixels).
png::PngImage thumbnail_png(const Thumbnail& thumbnail, const Source& source);

}  // namespace convert
