// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/picture_png.h"

namespace convert {

static_assert(sizeof(std::array<uint8_t, 3>) == 3, "palette entries lie back to back");

std::string png_text(const std::string& utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r') {
            text += '\n';
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        } else if (c != '\0') {
            text += c;
        }
    }
    // Trailing spaces of each line, and empty lines at the end.
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t last = end;
        while (last > start && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
        out.append(text, start, last - start);
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

png::PngImage png_of(const picture::Picture& picture, bool keep_rows) {
    const picture::Header& h = picture.header;
    png::PngImage image;
    image.width = h.width;
    image.height = h.height;
    image.pixels = picture.indices.data();
    image.row_stride = size_t(h.width);
    image.palette = picture.palette.empty() ? nullptr : picture.palette[0].data();
    image.palette_size = int(picture.palette.size());
    if (h.line_200) {
        image.row_repeat = keep_rows ? 1 : 2;
        image.aspect_1_2 = keep_rows;
    }
    const std::string comment = png_text(h.comment_utf8);
    const std::string user = png_text(h.user_utf8);
    if (!user.empty()) image.texts.push_back({"Author", user, true});
    if (!comment.empty()) image.texts.push_back({"Comment", comment, true});
    return image;
}

}  // namespace convert
