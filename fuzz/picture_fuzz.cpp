// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes decoded by the picture library, both formats, every flag
// (the header's own bytes carry them).  Input: see picture_input.h.
//
// What must hold for every input: read_header and decode agree on the
// error; a decoded picture has width x height indices, each within its
// colours, and a palette of its colours; the C interface gives the same
// picture; to_rgb gives display_height rows of 3 x width bytes.
#include <cstdint>
#include <cstring>

#include "fuzz/picture_input.h"
#include "picture/picture.h"
#include "picture/quelo_picture.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::PictureInput in = fuzz::picture_input(data, size);
    const uint8_t* image = in.image.data();
    const size_t length = in.image.size();

    picture::Header header;
    const picture::Result header_result = picture::read_header(image, length, &header, in.limits);
    picture::Picture p;
    const picture::Result result = picture::decode(image, length, &p, in.limits);
    check(result.error == header_result.error || result.error == picture::Error::no_memory);
    check(!result.message.empty() == !result);
    if (!result) {
        check(p.indices.empty());
        return 0;
    }
    const picture::Header& h = p.header;
    check(h.width > 0 && h.height > 0 && h.width <= in.limits.max_width &&
          h.height <= in.limits.max_height);
    check(h.width == header.width && h.height == header.height && h.colours == header.colours);
    check(p.indices.size() == size_t(h.width) * size_t(h.height));
    check(p.palette.size() == size_t(h.colours));
    if (h.colours == 16)
        for (uint8_t v : p.indices) check(v < 16);

    std::vector<uint8_t> rgb;
    picture::to_rgb(p, in.double_200_lines, &rgb);
    const int rows = picture::display_height(h, in.double_200_lines);
    check(rgb.size() == size_t(h.width) * 3 * size_t(rows));

    const int side = in.limits.max_width;
    char error[128];
    quelo_picture* c = quelo_picture_decode(image, length, side, error, sizeof error);
    if (c == nullptr) return 0;  // no memory the second time
    quelo_picture_info info;
    quelo_picture_get_info(c, &info);
    check(info.width == h.width && info.height == h.height && info.damaged == int(p.damaged));
    check(std::memcmp(quelo_picture_indices(c), p.indices.data(), p.indices.size()) == 0);
    check(std::strcmp(info.comment_utf8, h.comment_utf8.c_str()) == 0 ||
          h.comment_utf8.find('\0') != std::string::npos);
    quelo_picture_free(c);
    return 0;
}
