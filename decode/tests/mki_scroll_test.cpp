// SPDX-License-Identifier: GPL-3.0-or-later
// MKI pictures on screens of fewer, as many or more rows, and 200-line
// pictures (each row on two screen rows): the screen rows each picture row
// lands on with the three scroll settings.
#include <gtest/gtest.h>

#include <functional>

#include "decode/tests/mki_fixture.h"

namespace mki_test {
namespace {

struct ScrollCase {
    const char* what;
    mag_test::Mode mode;
    bool line_200;
    uint8_t scroll_mode;
    int rows_decoded;                // keyboard polls
    int start_row;                   // video-memory row the display starts at
    std::function<int(int)> source;  // picture row in video-memory row r, -1 none
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.what;
}

class MkiScrollTest : public MkiTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(MkiScrollTest, RowsLandOnTheirScreenRows) {
    const ScrollCase& c = GetParam();
    set_mode(c.mode);
    settings.scroll_mode = c.scroll_mode;
    magenc::MkiPicture p = test_mki_picture(c.scroll_mode == 2, 5);
    p.line_200 = c.line_200;
    EXPECT_EQ(decode(p), 0);
    EXPECT_EQ(pc::keyboard_polls(), static_cast<uint32_t>(c.rows_decoded));
    expect_screen(screen_of(p, false, c.source));
    EXPECT_EQ(pc::display_start(), c.start_row * (c.mode.width / 8));
    expect_nothing_below_screen();
}

const ScrollCase scroll_cases[] = {
    // 350 rows: rows 0-349 shown, rows 350-399 never read.
    {"350 rows, stop", mode_ega, false, 0, 350, 0, [](int r) { return r; }},
    // After row 349 a chunk of 50: rows 350-399 fill screen rows 300-349.
    {"350 rows, soft", mode_ega, false, 1, 400, 0, [](int r) { return r + 50; }},
    // Row 350 goes to screen row 0 behind a display start of 1, row 399 to
    // screen row 49 behind 50.
    {"350 rows, hard", mode_ega, false, 2, 400, 50, [](int r) { return r < 50 ? r + 350 : r; }},
    // 480 rows and more: nothing fills the screen, nothing scrolls.
    {"480 rows, soft", mode_vga, false, 1, 400, 0, [](int r) { return r < 400 ? r : -1; }},
    {"480 rows, hard", mode_vga, false, 2, 400, 0, [](int r) { return r < 400 ? r : -1; }},
    {"600 rows, hard", mode_800, false, 2, 400, 0, [](int r) { return r < 400 ? r : -1; }},
    // 200 lines: 800 screen rows; on 480 rows the picture stops after row 239.
    {"200 lines, 480 rows, stop", mode_vga, true, 0, 240, 0, [](int r) { return r / 2; }},
    {"200 lines, 350 rows, stop", mode_ega, true, 0, 175, 0, [](int r) { return r / 2; }},
    {"200 lines, 768 rows, stop", mode_1024, true, 0, 384, 0, [](int r) { return r / 2; }},
    // Soft chunks of 64 screen rows (32 picture rows); the screen ends
    // showing screen rows 320-799.
    {"200 lines, 480 rows, soft", mode_vga, true, 1, 400, 0, [](int r) { return (r + 320) / 2; }},
    // After seven chunks of 64 one picture row is left: a chunk of 2 screen
    // rows, so row 399 stands on screen rows 348 and 349.
    {"200 lines, 350 rows, soft", mode_ega, true, 1, 400, 0, [](int r) { return (r + 450) / 2; }},
    {"200 lines, 480 rows, hard", mode_vga, true, 2, 400, 320,
     [](int r) { return r < 320 ? (r + 480) / 2 : r / 2; }},
    {"200 lines, 350 rows, hard", mode_ega, true, 2, 400, 100,
     [](int r) { return r < 100 ? (r + 700) / 2 : (r + 350) / 2; }},
    {"200 lines, 768 rows, hard", mode_1024, true, 2, 400, 32,
     [](int r) { return r < 32 ? (r + 768) / 2 : r / 2; }},
};

INSTANTIATE_TEST_SUITE_P(Scroll, MkiScrollTest, testing::ValuesIn(scroll_cases));

}  // namespace
}  // namespace mki_test
