// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_layout.h"

#include <algorithm>
#include <cstdint>

namespace host {

CellSize cell_size(int columns, int rows, int x_pixels, int y_pixels,
                   const TerminalAnswers& answers) {
    if (columns > 0 && rows > 0 && x_pixels >= columns && y_pixels >= rows)
        return {x_pixels / columns, y_pixels / rows};
    int area_columns = answers.area_columns > 0 ? answers.area_columns : columns;
    int area_rows = answers.area_rows > 0 ? answers.area_rows : rows;
    if (area_columns > 0 && area_rows > 0 && answers.area_width >= area_columns &&
        answers.area_height >= area_rows)
        return {answers.area_width / area_columns, answers.area_height / area_rows};
    return {};
}

SixelPlace place_sixels(int columns, int rows, CellSize cell, int max_width, int max_height,
                        int shape_width, int shape_height) {
    if (cell.width <= 0 || cell.height <= 0) cell = assumed_cell;
    columns = std::max(columns, 1);
    rows = std::max(rows, 2);
    int64_t room_width = int64_t{columns} * cell.width;
    int64_t room_height = int64_t{rows - 1} * cell.height;
    if (max_width > 0) room_width = std::min<int64_t>(room_width, max_width);
    if (max_height > 0) room_height = std::min<int64_t>(room_height, max_height);
    // The height that keeps the shape within the width, then whole bands.
    int64_t height = std::min(room_height, room_width * shape_height / shape_width);
    height = std::max<int64_t>(height / 6 * 6, 6);
    int64_t width = (height * shape_width * 2 + shape_height) / (shape_height * 2);
    width = std::clamp<int64_t>(width, 1, room_width);

    SixelPlace place;
    place.width = static_cast<int>(width);
    place.height = static_cast<int>(height);
    int image_columns = static_cast<int>((width + cell.width - 1) / cell.width);
    int image_rows = static_cast<int>((height + cell.height - 1) / cell.height);
    place.left = std::max(0, (columns - image_columns) / 2) + 1;
    place.top = std::max(0, (rows - 1 - image_rows) / 2) + 1;
    return place;
}

BlockPlace place_blocks(int columns, int rows, CellSize cell, int text_lines, int shape_width,
                        int shape_height) {
    if (cell.width <= 0 || cell.height <= 0) cell = {1, 2};
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    BlockPlace place;
    place.text_rows = std::clamp(text_lines, 0, rows / 4);
    int room = rows - place.text_rows;
    // A cell is cell.width wide and cell.height high: rows = columns x
    // (cell.width / cell.height) x (shape_height / shape_width).
    int64_t across = int64_t{cell.width} * shape_height;
    int64_t down = int64_t{cell.height} * shape_width;
    // Whole cells, rounded down: never taller or wider than the shape.
    int64_t picture_rows = columns * across / down;
    int64_t picture_columns = columns;
    if (picture_rows > room) {
        picture_rows = room;
        picture_columns = std::min<int64_t>(columns, room * down / across);
    }
    place.columns = static_cast<int>(std::max<int64_t>(picture_columns, 1));
    place.rows = static_cast<int>(std::max<int64_t>(picture_rows, 1));
    place.left = (columns - place.columns) / 2 + 1;
    place.top = std::max(0, (room - place.rows) / 2) + 1;
    return place;
}

ChafaCanvasMode canvas_mode_for(const ChafaTermInfo* info) {
    auto has = [&](ChafaTermSeq seq) { return chafa_term_info_have_seq(info, seq) != FALSE; };
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT) && has(CHAFA_TERM_SEQ_SET_COLOR_FG_DIRECT) &&
        has(CHAFA_TERM_SEQ_SET_COLOR_BG_DIRECT))
        return CHAFA_CANVAS_MODE_TRUECOLOR;
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) return CHAFA_CANVAS_MODE_INDEXED_240;
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) return CHAFA_CANVAS_MODE_INDEXED_16;
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_8)) return CHAFA_CANVAS_MODE_INDEXED_8;
    if (has(CHAFA_TERM_SEQ_INVERT_COLORS)) return CHAFA_CANVAS_MODE_FGBG_BGFG;
    return CHAFA_CANVAS_MODE_FGBG;
}

namespace {

// The character at the front of utf8 and its length in bytes (1 for a
// byte that starts no character).
uint32_t next_character(std::string_view utf8, std::size_t& length) {
    auto lead = static_cast<unsigned char>(utf8[0]);
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n > utf8.size()) n = 1;
    uint32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    length = n;
    return c;
}

bool wide(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::string cut_to_columns(std::string_view utf8, int columns) {
    std::size_t end = 0;
    int used = 0;
    while (end < utf8.size()) {
        std::size_t n;
        int w = wide(next_character(utf8.substr(end), n)) ? 2 : 1;
        if (used + w > columns) break;
        used += w;
        end += n;
    }
    return std::string(utf8.substr(0, end));
}

}  // namespace host
