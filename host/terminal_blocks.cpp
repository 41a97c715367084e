// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_blocks.h"

namespace host {

std::string print_blocks(const uint8_t* rgb, int width, int height, int columns, int rows,
                         ChafaCanvasMode mode, ChafaTermInfo* info) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_range(symbols, 0x2580, 0x2580);  // upper half block
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, mode);
    chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_AVERAGE);
    if (mode == CHAFA_CANVAS_MODE_TRUECOLOR) {
        chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    } else {
        chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_DIFFUSION);
        // One grain a half cell (chafa draws a cell as 8 x 8 pixels): the
        // error spreads from half cell to half cell, and no half cell
        // averages two grains back into the colour the dither left.
        chafa_canvas_config_set_dither_grain_size(config, 8, 4);
        // Matched in RGB: the diffusion keeps the hues (DIN99d, which the
        // nearest colour alone needed, costs seven times as much a frame).
        chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_RGB);
    }
    chafa_canvas_config_set_geometry(config, columns, rows);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb, width, height, width * 3);
    GString* printed = chafa_canvas_print(canvas, info);
    std::string text(printed->str, printed->len);

    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
    return text;
}

}  // namespace host
