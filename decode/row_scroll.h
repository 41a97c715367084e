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
// first_row, doubled for line_200 on the screen.  While that screen row lies
// below the screen, the scroll state becomes the scroll_mode setting's and
// the screen's height is taken off it.  scroll_count starts at the first
// screen row and scroll_chunk at 0, so a soft scroll entered here moves
// nothing until the screen is full.
void start_row_scroll(uint16_t first_row, uint8_t line_200);

// Shows one picture row: the scroll before it, put_row(row) at screen_row,
// and for line_200 put_row(row) again at the next screen row while that is
// on the screen.  When the screen is then full, the scroll_mode setting
// decides: 0 stops the picture; 2 goes on in hard mode from screen row 0;
// any other value goes on in soft mode with a chunk of chunk_rows picture
// rows, at most 64 screen rows and at most the screen's height, counted in
// screen rows.  1: the picture stops here; 0: go on with the next row.
uint8_t put_scrolled_row(const uint8_t* row, void (*put_row)(const uint8_t* row),
                         uint16_t chunk_rows);
