#include "host/png_file.h"

#include <png.h>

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

}  // namespace host
