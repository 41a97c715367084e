// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/png_file.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace host {

namespace {

// The file of the image at path.  A snapshot of an earlier run goes before
// the new one is written: a file cut to nothing by the open would make the
// file system write its old blocks out first (ext4 does, for files
// replaced that way).
bool write_file(const std::string& path, const png::PngImage& image) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!png::encode_png(image, &bytes, &error)) return false;
    ::unlink(path.c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace

bool write_png(const std::string& path, const pc::Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() < std::size_t(frame.width) * std::size_t(frame.height) * 3)
        return false;
    png::PngImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.pixels = frame.rgb.data();
    image.row_stride = std::size_t(frame.width) * 3;
    return write_file(path, image);
}

bool write_png(const std::string& path, const pc::IndexedFrame& frame, int level) {
    if (frame.width <= 0 || frame.height <= 0 || frame.stride < (frame.width + 1) / 2 ||
        frame.pixels.size() < std::size_t(frame.stride) * std::size_t(frame.height))
        return false;
    png::PngImage image;
    image.width = frame.width;
    image.height = frame.height;
    image.pixels = frame.pixels.data();
    image.row_stride = std::size_t(frame.stride);
    image.palette = &frame.palette[0][0];
    image.palette_size = 16;
    image.packed_4_bits = true;
    image.compression_level = level;
    return write_file(path, image);
}

}  // namespace host
