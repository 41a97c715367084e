// SPDX-License-Identifier: GPL-3.0-or-later
// The C interface over the C++ one.  No exception leaves it.
#include "picture/quelo_picture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "picture/internal.h"
#include "picture/picture.h"

struct quelo_picture {
    picture::Picture picture;
    std::vector<uint8_t> palette_rgb;  // colours x 3 bytes
};

namespace {

void put_error(const char* message, char* error, size_t error_size) {
    if (error == nullptr || error_size == 0) return;
    const size_t n = std::min(std::strlen(message), error_size - 1);
    std::memcpy(error, message, n);
    error[n] = '\0';
}

}  // namespace

extern "C" {

int quelo_picture_identify(const uint8_t* data, size_t size) {
    return picture::identify(data, size, nullptr) ? 1 : 0;
}

quelo_picture* quelo_picture_decode(const uint8_t* data, size_t size, int max_side, char* error,
                                    size_t error_size) {
    picture::Limits limits;
    if (max_side > 0) limits.max_width = limits.max_height = max_side;
    quelo_picture* out = new (std::nothrow) quelo_picture;
    if (out == nullptr) {
        put_error("not enough memory", error, error_size);
        return nullptr;
    }
    try {
        picture::Result r = picture::decode(data, size, &out->picture, limits);
        if (!r) {
            put_error(r.message.c_str(), error, error_size);
            delete out;
            return nullptr;
        }
        for (const auto& entry : out->picture.palette)
            out->palette_rgb.insert(out->palette_rgb.end(), entry.begin(), entry.end());
    } catch (const std::bad_alloc&) {
        put_error("not enough memory", error, error_size);
        delete out;
        return nullptr;
    }
    put_error("", error, error_size);
    return out;
}

void quelo_picture_free(quelo_picture* picture) {
    delete picture;
}

void quelo_picture_get_info(const quelo_picture* p, quelo_picture_info* info) {
    const picture::Header& h = p->picture.header;
    info->format = h.format == picture::Format::mag     ? QUELO_PICTURE_MAG
                   : h.format == picture::Format::mki_a ? QUELO_PICTURE_MKI_A
                                                        : QUELO_PICTURE_MKI_B;
    info->width = h.width;
    info->height = h.height;
    info->x_start = h.x_start;
    info->y_start = h.y_start;
    info->colours = h.colours;
    info->line_200 = h.line_200 ? 1 : 0;
    info->digital_8 = h.digital_8 ? 1 : 0;
    info->never_dither = h.never_dither ? 1 : 0;
    info->damaged = p->picture.damaged ? 1 : 0;
    info->machine = h.machine.c_str();
    info->user = h.user.c_str();
    info->comment = h.comment.c_str();
    info->user_utf8 = h.user_utf8.c_str();
    info->comment_utf8 = h.comment_utf8.c_str();
}

const uint8_t* quelo_picture_indices(const quelo_picture* p) {
    return p->picture.indices.data();
}

const uint8_t* quelo_picture_palette_rgb(const quelo_picture* p) {
    return p->palette_rgb.data();
}

int quelo_picture_display_height(const quelo_picture* p, int double_200_lines) {
    return picture::display_height(p->picture.header, double_200_lines != 0);
}

void quelo_picture_to_rgb(const quelo_picture* p, int double_200_lines, int with_alpha,
                          uint8_t* out, size_t stride) {
    const picture::Picture& pic = p->picture;
    const size_t width = static_cast<size_t>(pic.header.width);
    const int rows = pic.header.height;
    const int times = double_200_lines && pic.header.line_200 ? 2 : 1;
    const size_t pixel_bytes = with_alpha ? 4 : 3;
    const picture::detail::ColourTable colours = picture::detail::colour_table(pic);
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = out + static_cast<size_t>(times * y) * stride;
        picture::detail::put_colours(colours, pic.indices.data() + static_cast<size_t>(y) * width,
                                     width, pixel_bytes, row);
        if (times == 2) std::memcpy(row + stride, row, width * pixel_bytes);
    }
}

}  // extern "C"
