// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal front end's questions to the terminal and the answers read
// back from the terminal's input, where typed keys may come between them.
//
// The questions go out in one write, the primary device attributes last:
// every terminal answers that one, and answers come in the order asked, so
// its answer ends the reading.
//
//   CSI 6 n                  cursor position: CSI row ; col R
//   CSI ? 2 ; 1 ; 0 S        XTSMGRAPHICS, the largest sixel image now:
//                            CSI ? 2 ; 0 ; W ; H S (status 0: success)
//   CSI 14 t                 the text area in pixels: CSI 4 ; H ; W t
//   CSI 18 t                 the text area in cells: CSI 8 ; rows ; cols t
//   CSI c                    device attributes: CSI ? 6x ; ... c, 4 for sixels
//
// (xterm answers XTSMGRAPHICS only when the value parameter is there too.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

struct TerminalAnswers {
    bool attributes = false;                    // the device attributes came
    bool sixels = false;                        // and list attribute 4
    int graphic_width = 0, graphic_height = 0;  // the largest sixel image; 0: not said
    int area_width = 0, area_height = 0;        // the text area in pixels; 0: not said
    int area_columns = 0, area_rows = 0;        // the text area in cells; 0: not said
    struct Position {
        int row, column;
        bool operator==(const Position&) const = default;
    };
    std::vector<Position> positions;  // the cursor position reports, in order
};

// Questions: the largest sixel image, the text area in pixels and in cells,
// then the device attributes.
extern const char terminal_questions[];

// Questions that find whether the terminal has an alternate screen: the
// cursor position, asked three times, around two visits to the alternate
// screen (ESC [ ? 1049 h, saving the cursor) that move the cursor to row 1,
// column 1 and to row 2, column 2 and come back (ESC [ ? 1049 l, restoring
// it).  See has_alternate_screen.
extern const char alternate_screen_questions[];

// Reads the answers in bytes; the bytes that are no answer (keys typed
// meanwhile) are appended to rest, in order.  A sequence cut off at the end
// of bytes goes to rest.
void read_answers(std::string_view bytes, TerminalAnswers& answers, std::string& rest);

// Whether bytes hold a whole device attributes answer (the end of the answers).
bool answers_end(std::string_view bytes);

// After alternate_screen_questions: a terminal with an alternate screen
// brings the cursor back each time, so its three reports are the same; one
// without stays where it was moved, so two of them differ (whatever the
// first was).  No reports (no answer): assumed to have one, as nearly all
// terminals do.
bool has_alternate_screen(const TerminalAnswers& answers);

}  // namespace host
