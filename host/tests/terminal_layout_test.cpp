// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's answers as read among typed keys, the cell size taken from
// them, the picture's size and place, the colours chosen for a terminal by
// TERM and COLORTERM, and the columns of the text under half blocks.
#include "host/terminal_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal_answers.h"

namespace {

using host::CellSize;
using host::TerminalAnswers;

TEST(TerminalAnswers, AnswersAreTakenOutOfTheKeys) {
    struct Case {
        const char* what;
        std::string bytes;
        TerminalAnswers want;
        std::string rest;
    };
    auto answers = [](bool sixels, int gw, int gh, int aw, int ah, int ac, int ar,
                      std::vector<TerminalAnswers::Position> positions) {
        TerminalAnswers a;
        a.attributes = true;
        a.sixels = sixels;
        a.graphic_width = gw;
        a.graphic_height = gh;
        a.area_width = aw;
        a.area_height = ah;
        a.area_columns = ac;
        a.area_rows = ar;
        a.positions = positions;
        return a;
    };
    const Case cases[] = {
        {"xterm as a VT340: no text area (its window operations are off)",
         "\033[5;7R\033[5;7R\033[5;7R\033[?2;0;600;520S\033[?63;1;2;4;6;9;15;16;22;28c",
         answers(true, 600, 520, 0, 0, 0, 0, {{5, 7}, {5, 7}, {5, 7}}), ""},
        {"mlterm: an error for the largest image, the text area said",
         "\033[?1;3;0S\033[4;760;1000t\033[8;40;100t\033[?63;1;2;3;4;6;7;15;18;22;29c",
         answers(true, 0, 0, 1000, 760, 100, 40, {}), ""},
        {"keys before, between and after: arrows, a letter, F5",
         "a\033[A\033[?2;0;800;600S\033[15~b\033[?62;22c\033[B",
         answers(false, 800, 600, 0, 0, 0, 0, {}), "a\033[A\033[15~b\033[B"},
        {"14 is not 4: no sixels", "\033[?62;14;22c", answers(false, 0, 0, 0, 0, 0, 0, {}), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TerminalAnswers got;
        std::string rest;
        host::read_answers(k.bytes, got, rest);
        EXPECT_EQ(got.attributes, k.want.attributes);
        EXPECT_EQ(got.sixels, k.want.sixels);
        EXPECT_EQ(got.graphic_width, k.want.graphic_width);
        EXPECT_EQ(got.graphic_height, k.want.graphic_height);
        EXPECT_EQ(got.area_width, k.want.area_width);
        EXPECT_EQ(got.area_height, k.want.area_height);
        EXPECT_EQ(got.area_columns, k.want.area_columns);
        EXPECT_EQ(got.area_rows, k.want.area_rows);
        EXPECT_EQ(got.positions, k.want.positions);
        EXPECT_EQ(rest, k.rest);
        EXPECT_TRUE(host::answers_end(k.bytes));
    }
}

TEST(TerminalAnswers, TheEndIsAWholeDeviceAttributesAnswer) {
    EXPECT_FALSE(host::answers_end("\033[?2;0;600;520S"));
    EXPECT_FALSE(host::answers_end("\033[?2;0;600;520S\033[?63;1;2;4"));  // cut off
    EXPECT_FALSE(host::answers_end("c"));
    EXPECT_TRUE(host::answers_end("\033[?1;2c"));
    // A sequence cut off at the end is kept for the keys.
    TerminalAnswers got;
    std::string rest;
    host::read_answers("x\033[?63;1", got, rest);
    EXPECT_FALSE(got.attributes);
    EXPECT_EQ(rest, "x\033[?63;1");
}

TEST(TerminalAnswers, AlternateScreenFromTheCursorReports) {
    // The cursor is moved to 1;1 and 2;2 on the alternate screen; a terminal
    // that has one brings it back to where it was each time.
    struct Case {
        std::vector<TerminalAnswers::Position> reports;
        bool alternate;
    };
    const Case cases[] = {
        {{{7, 3}, {7, 3}, {7, 3}}, true},
        {{{1, 1}, {1, 1}, {1, 1}}, true},   // it was at the first cell
        {{{7, 3}, {1, 1}, {2, 2}}, false},  // the moves stayed
        {{{1, 1}, {1, 1}, {2, 2}}, false},  // from the first cell: the second move shows
        {{{2, 2}, {1, 1}, {2, 2}}, false},  // from 2;2: the first move shows
        {{}, true},                         // no reports: taken to have one
    };
    for (const Case& k : cases) {
        TerminalAnswers a;
        a.positions = k.reports;
        EXPECT_EQ(host::has_alternate_screen(a), k.alternate)
            << k.reports.size() << " reports, first " << (k.reports.empty() ? 0 : k.reports[0].row);
    }
}

TEST(TerminalLayout, CellSizeFromTheIoctlElseTheTextArea) {
    TerminalAnswers mlterm;
    mlterm.area_width = 1000;
    mlterm.area_height = 760;
    mlterm.area_columns = 100;
    mlterm.area_rows = 40;
    TerminalAnswers area_only = mlterm;
    area_only.area_columns = area_only.area_rows = 0;
    struct Case {
        const char* what;
        int columns, rows, x_pixels, y_pixels;
        TerminalAnswers answers;
        CellSize want;
    };
    const Case cases[] = {
        {"xterm's ioctl, with its border", 100, 40, 604, 524, {}, {6, 13}},
        {"the ioctl first", 100, 40, 800, 640, mlterm, {8, 16}},
        // Its own cells, where the ioctl's (80 x 30) are not the terminal's.
        {"no ioctl pixels: the text area over its cells", 80, 30, 0, 0, mlterm, {10, 19}},
        {"the text area over the ioctl's cells", 100, 40, 0, 0, area_only, {10, 19}},
        {"nothing said", 100, 40, 0, 0, {}, {0, 0}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(host::cell_size(k.columns, k.rows, k.x_pixels, k.y_pixels, k.answers), k.want)
            << k.what;
    }
}

TEST(TerminalLayout, SixelsFitTheRoomAboveTheLastRow) {
    // Each want worked by hand: the room is the cells less the last row,
    // within the largest image; the height the most whole bands of 6 that
    // the 4:3 shape allows in the room's width and height; the width
    // height x 4 / 3; centred on whole cells (the image's cells from its
    // width and height).
    struct Case {
        const char* what;
        int columns, rows;
        CellSize cell;
        int max_width, max_height, shape_width, shape_height;
        host::SixelPlace want;
    };
    const Case cases[] = {
        // 1000 x 780: the width allows 750 = 125 bands; 38 of 39 rows; 1 + (39 - 38) / 2.
        {"100x40 of 10x20", 100, 40, {10, 20}, 1000, 1000, 640, 480, {1000, 750, 1, 1}},
        // 2000 x 1180 within 1000 x 1000: 750 high; 100 of 200 columns from 51.
        {"200x60, largest 1000x1000", 200, 60, {10, 20}, 1000, 1000, 640, 480, {1000, 750, 11, 51}},
        // 600 x 507: the width allows 450 = 75 bands; 35 rows from 3 = 1 + (39 - 35) / 2.
        {"xterm's 6x13, largest 600x520", 100, 40, {6, 13}, 600, 520, 640, 480, {600, 450, 3, 1}},
        // 630 x 480: the width allows 472, so 468 (78 bands), 624 wide; 90 columns, 32 rows.
        {"90x33 of 7x15", 90, 33, {7, 15}, 0, 0, 640, 480, {624, 468, 1, 1}},
        // Unknown cells are 10x20: 800 x 460 allows 456 (76 bands), 608 wide; 61 columns from 10.
        {"80x24, nothing said", 80, 24, {0, 0}, 0, 0, 640, 480, {608, 456, 1, 10}},
        // 1280x1024 has the shape 5:4: 1000 x 780 allows 780 = 130 bands, 975 wide; 98
        // columns from 2.
        {"5:4", 100, 40, {10, 20}, 0, 0, 1280, 1024, {975, 780, 1, 2}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(host::place_sixels(k.columns, k.rows, k.cell, k.max_width, k.max_height,
                                     k.shape_width, k.shape_height),
                  k.want)
            << k.what;
    }
}

TEST(TerminalLayout, HalfBlocksKeepTheCellsShapeAndLeaveRowsForText) {
    struct Case {
        const char* what;
        int columns, rows;
        CellSize cell;
        int text_lines;
        host::BlockPlace want;
    };
    const Case cases[] = {
        // A cell twice as high as wide: 100 columns are 200 x 4 / 3 / 2 = 37.5 rows, 37.
        {"unknown cells", 100, 40, {0, 0}, 0, {100, 37, 2, 1, 0}},
        // 6x13: 100 x 6 x 3 / (13 x 4) = 34.6 rows, 34.
        {"xterm's 6x13", 100, 40, {6, 13}, 0, {100, 34, 4, 1, 0}},
        // Two lines of text still fit under 37 rows: together centred, 39 of 40 rows.
        {"two lines under", 100, 40, {0, 0}, 2, {100, 37, 1, 1, 2}},
        // Five lines: 35 rows left, 35 x 8 / 3 = 93.3 columns, 93 from 4.
        {"five lines", 100, 40, {0, 0}, 5, {93, 35, 1, 4, 5}},
        // Twenty lines: at most a quarter of the rows, 10; 30 rows, 80 columns from 11.
        {"twenty lines", 100, 40, {0, 0}, 20, {80, 30, 1, 11, 10}},
        // A wide terminal: the height limits: 24 rows, 64 columns from 49.
        {"160x24", 160, 24, {0, 0}, 0, {64, 24, 1, 49, 0}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(host::place_blocks(k.columns, k.rows, k.cell, k.text_lines, 640, 480), k.want)
            << k.what;
    }
}

TEST(TerminalLayout, ColoursByTermAndColorterm) {
    // What the terminals can show, by chafa's database, as chafa's tool has it.
    struct Case {
        std::vector<std::string> environment;
        ChafaCanvasMode want;
    };
    const Case cases[] = {
        {{"TERM=xterm-direct"}, CHAFA_CANVAS_MODE_TRUECOLOR},
        {{"TERM=xterm-256color", "COLORTERM=truecolor"}, CHAFA_CANVAS_MODE_TRUECOLOR},
        {{"TERM=xterm", "COLORTERM=truecolor"}, CHAFA_CANVAS_MODE_TRUECOLOR},
        {{"TERM=screen"}, CHAFA_CANVAS_MODE_INDEXED_240},
        // GNU screen shows no 24-bit colour, whatever COLORTERM the shell inherited.
        {{"TERM=screen", "COLORTERM=truecolor"}, CHAFA_CANVAS_MODE_INDEXED_240},
        {{"TERM=screen-256color"}, CHAFA_CANVAS_MODE_INDEXED_240},
        {{"TERM=tmux-256color"}, CHAFA_CANVAS_MODE_INDEXED_240},
        {{"TERM=xterm"}, CHAFA_CANVAS_MODE_INDEXED_240},
        {{"TERM=linux"}, CHAFA_CANVAS_MODE_INDEXED_16},
        {{"TERM=linux", "COLORTERM=truecolor"}, CHAFA_CANVAS_MODE_INDEXED_16},
    };
    for (const Case& k : cases) {
        std::vector<std::string> strings = k.environment;
        std::vector<char*> envp;
        for (std::string& s : strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
        EXPECT_EQ(host::canvas_mode_for(info), k.want) << k.environment[0];
        chafa_term_info_unref(info);
    }
}

TEST(TerminalLayout, TextCutToColumnsCountsWideCharactersTwice) {
    struct Case {
        const char* text;
        int columns;  // the text's own: cut there it is whole, a column less it is not
        int cut_at;
        const char* cut;
    };
    const Case cases[] = {
        {"MAKI02", 6, 4, "MAKI"},
        {"\xe3\x81\x82\xe3\x81\x84x", 5, 3, "\xe3\x81\x82"},  // two hiragana and x; no half
        {"\xef\xbd\xb1\xef\xbd\xb2", 2, 1, "\xef\xbd\xb1"},   // half-width katakana: one each
        {"", 0, 5, ""},
    };
    for (const Case& k : cases) {
        std::string text = k.text;
        EXPECT_EQ(host::cut_to_columns(text, k.columns), text) << k.text;
        if (k.columns > 0) {
            EXPECT_LT(host::cut_to_columns(text, k.columns - 1).size(), text.size()) << k.text;
        }
        EXPECT_EQ(host::cut_to_columns(text, k.cut_at), k.cut) << k.text;
    }
}

}  // namespace
