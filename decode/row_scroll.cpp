// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/row_scroll.h"

#include "common/settings.h"
#include "display/screen.h"
#include "display/scroll.h"

constexpr uint16_t soft_chunk_rows = 64;  // screen rows gained by one soft scroll

RowScroll row_scroll;

void start_row_scroll(uint16_t first_row, uint8_t line_200) {
    row_scroll.line_200 = line_200;
    row_scroll.bytes_per_row = screen.width / 8;
    row_scroll.height = screen.height;
    row_scroll.scroll_state = scroll_none;
    row_scroll.scroll_chunk = 0;
    row_scroll.screen_row = line_200 ? static_cast<uint16_t>(first_row * 2) : first_row;
    while (row_scroll.screen_row >= row_scroll.height) {
        row_scroll.scroll_state = settings.scroll_mode == 0   ? scroll_none
                                  : settings.scroll_mode == 2 ? scroll_hard
                                                              : scroll_soft;
        row_scroll.screen_row = static_cast<uint16_t>(row_scroll.screen_row - row_scroll.height);
    }
    row_scroll.scroll_count = row_scroll.screen_row;
}

void scroll_before_row() {
    if (row_scroll.scroll_state == scroll_hard) {
        ++row_scroll.scroll_count;
        hardware_scroll(row_scroll.scroll_count, row_scroll.bytes_per_row, row_scroll.height,
                        screen.vga_present);
        if (row_scroll.line_200) {
            ++row_scroll.scroll_count;
            hardware_scroll(row_scroll.scroll_count, row_scroll.bytes_per_row, row_scroll.height,
                            screen.vga_present);
        }
    } else if (row_scroll.scroll_state == scroll_soft) {
        if (row_scroll.scroll_count == 0 && row_scroll.scroll_chunk != 0) {
            software_scroll(screen.width, row_scroll.height, row_scroll.scroll_chunk,
                            screen.read_window, screen.write_window, screen.win_size_kb);
        }
        ++row_scroll.scroll_count;
    }
}

uint8_t screen_full(uint16_t chunk_rows) {
    if (settings.scroll_mode == 0) return 1;
    if (settings.scroll_mode == 2) {
        row_scroll.scroll_state = scroll_hard;
        row_scroll.screen_row = 0;
    } else {
        // Two screen rows for each picture row of a 200-line picture.
        row_scroll.scroll_state = scroll_soft;
        uint16_t limit = row_scroll.line_200 ? soft_chunk_rows / 2 : soft_chunk_rows;
        uint16_t rows = chunk_rows < limit ? chunk_rows : limit;
        uint16_t chunk = row_scroll.line_200 ? static_cast<uint16_t>(2 * rows) : rows;
        if (chunk > row_scroll.height) chunk = row_scroll.height;
        row_scroll.scroll_chunk = chunk;
        row_scroll.screen_row = static_cast<uint16_t>(row_scroll.screen_row - chunk);
    }
    row_scroll.scroll_count = 0;
    return 0;
}
