// SPDX-License-Identifier: GPL-3.0-or-later
// Where the decoders' rows land on the screen: the first screen row, the
// hard or soft scroll before each row, the second copy of a 200-line row,
// and the full screen, which stops the picture or scrolls on as the
// scroll_mode setting says.  One picture is shown at a time, so both
// decoders keep their place on the screen in the one record.
#pragma once

#include <cstdint>

enum : uint8_t { scroll_none = 0, scroll_soft = 1, scroll_hard = 2 };

struct RowScroll {
    uint16_t screen_row;  // the screen row that receives the next output row
    uint8_t scroll_state;
    // Hard: rows scrolled since the screen rows last wrapped.  Soft: rows
    // output since the last chunk began.
    uint16_t scroll_count;
    uint16_t scroll_chunk;  // screen rows moved up by the next soft scroll
    uint8_t line_200;       // every picture row fills two screen rows
    uint16_t bytes_per_row;
    uint16_t height;  // the screen's rows, at least 1
};

extern RowScroll row_scroll;

// Sets the record up for a picture whose first row stands at row
// first_row (doubled on the screen for line_200).  While that screen row
// lies below the screen, the scroll state becomes the scroll_mode setting's and
// the screen's height is taken off it.  scroll_count starts at the first
// screen row and scroll_chunk at 0, so a soft scroll entered here moves
// nothing until the screen is full.
void start_row_scroll(uint16_t first_row, uint8_t line_200);

// The hard scroll before a row (once for each screen row it takes) or, at
// the start of a soft chunk, the soft scroll.
void scroll_before_row();

// The screen is full: the scroll_mode setting decides.  0 stops the
// picture (the result is 1); 2 goes on in hard mode from screen row 0; any other
// value goes on in soft mode with a chunk of chunk_rows picture rows, but
// at most 64 screen rows and at most the screen's height, counted in screen
// rows.  0 then.
uint8_t screen_full(uint16_t chunk_rows);

// Shows one picture row: the scroll before it, put_row(row) at screen_row,
// and for line_200 put_row(row) again at the next screen row while that is
// on the screen; then, when the screen is full, screen_full(chunk_rows).
// 1: the picture stops here; 0: go on with the next row.  Inline, so that a
// row with nothing to scroll costs the decoder no more than its own output.
inline uint8_t put_scrolled_row(const uint8_t* row, void (*put_row)(const uint8_t* row),
                                uint16_t chunk_rows) {
    if (row_scroll.scroll_state != scroll_none) scroll_before_row();
    put_row(row);
    ++row_scroll.screen_row;
    // The second copy of a 200-line row is written only while it is on the screen.
    if (row_scroll.line_200 && row_scroll.screen_row < row_scroll.height) {
        put_row(row);
        ++row_scroll.screen_row;
    }
    if (row_scroll.screen_row < row_scroll.height) return 0;
    return screen_full(chunk_rows);
}
