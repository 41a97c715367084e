// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures taller than the screen and 200-line pictures: the screen rows
// each picture row lands on, with the three scroll settings.
#include <gtest/gtest.h>

#include <functional>

#include "decode/tests/mag_fixture.h"
#include "decode/tests/shown_colours.h"

namespace mag_test {
namespace {

// The screen when screen row r shows picture row source(r), or nothing for -1.
ScreenImage screen_of(const magenc::Picture& p, int width, int height,
                      const std::function<int(int)>& source) {
    ScreenImage expected(width, height);
    auto rows = shown_rows(p, false);
    int left = (p.x_start >> 3) * 8;
    for (int r = 0; r < height; ++r) {
        int y = source(r);
        if (y >= 0) expected.put(r, rows[y], left, 0, static_cast<int>(rows[y].size()));
    }
    return expected;
}

struct ScrollCase {
    const char* what;
    int16_t y_start;
    int height;
    bool line_200;
    uint8_t scroll_mode;
    int start_row;                   // video-memory row the display starts at
    std::function<int(int)> source;  // picture row in video-memory row r, -1 none
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.what;
}

class MagScrollTest : public MagTest, public testing::WithParamInterface<ScrollCase> {};

TEST_P(MagScrollTest, RowsLandOnTheirScreenRows) {
    const ScrollCase& c = GetParam();
    settings.scroll_mode = c.scroll_mode;
    magenc::Picture p = test_picture(8, c.y_start, 16, c.height);
    p.line_200 = c.line_200;
    EXPECT_EQ(decode(p), 0);
    expect_screen(screen_of(p, mode.width, mode.height, c.source));
    EXPECT_EQ(pc::display_start(), c.start_row * (mode.width / 8));
    expect_nothing_below_screen();
}

const ScrollCase scroll_cases[] = {
    // 500 rows from the top of a 480-row screen.
    {"stop", 0, 500, false, 0, 0, [](int r) { return r; }},
    // After row 479 the chunk is 21 rows: rows 480-499 fill screen rows
    // 459-478, and row 479 stays cleared.
    {"soft", 0, 500, false, 1, 0, [](int r) { return r < 479 ? r + 21 : -1; }},
    // Rows 480-499 go to screen rows 0-19; the display starts at row 20.
    {"hard", 0, 500, false, 2, 20, [](int r) { return r < 20 ? r + 480 : r; }},
    // 500 rows from y_start 500: the first screen row is 20.
    {"below, stop", 500, 500, false, 0, 0, [](int r) { return r < 20 ? -1 : r - 20; }},
    // Nothing scrolls until row 459 fills screen row 479; then a chunk of 41.
    {"below, soft", 500, 500, false, 1, 0, [](int r) { return r < 479 ? r + 21 : -1; }},
    // Row 0 goes to screen row 20 behind a display start of 21; the last
    // rows wrap to screen rows 0-39.
    {"below, hard", 500, 500, false, 2, 40, [](int r) { return r < 40 ? r + 460 : r - 20; }},
    // A first screen row of 0 in soft mode: nothing is moved before the
    // screen is full.
    {"one screen below, soft", 480, 200, false, 1, 0, [](int r) { return r < 200 ? r : -1; }},
    {"one screen below, hard", 480, 200, false, 2, 200, [](int r) { return r < 200 ? r : -1; }},
    // 200-line pictures: two screen rows per picture row.
    {"200-line", 0, 200, true, 0, 0, [](int r) { return r < 400 ? r / 2 : -1; }},
    {"200-line from y_start 100", 100, 200, true, 0, 0,
     [](int r) { return r < 200 ? -1 : (r - 200) / 2; }},
    // Soft chunks of 64 screen rows and a last one of 58: after 122 rows
    // of scrolling the last row stands on screen rows 476 and 477.
    {"200-line, soft", 0, 300, true, 1, 0, [](int r) { return r < 478 ? (r + 122) / 2 : -1; }},
    {"200-line, hard", 0, 300, true, 2, 120, [](int r) { return r < 120 ? 240 + r / 2 : r / 2; }},
};

INSTANTIATE_TEST_SUITE_P(Scroll, MagScrollTest, testing::ValuesIn(scroll_cases));

// The hard scroll as the monitor shows it: the picture's last 480 rows,
// in order, in the picture's own colours.
TEST_F(MagTest, HardScrollShowsTheLastRowsInOrder) {
    settings.scroll_mode = 2;
    magenc::Picture p = test_picture(0, 0, 16, 500);
    EXPECT_EQ(decode(p), 0);
    pc::Frame frame;
    pc::render(frame);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    for (int line = 0; line < 480; ++line) {
        for (int x = 0; x < 16; ++x) {
            const auto& colour = p.palette[p.pixels[(line + 20) * 16 + x]];
            const uint8_t* got = &frame.rgb[(static_cast<size_t>(line) * 640 + x) * 3];
            ASSERT_EQ((uint32_t{got[0]} << 16) | (got[1] << 8) | got[2],
                      shown_colours::entry(colour))
                << "line " << line << " x " << x;
        }
    }
}

// A 200-line picture on a 350-row screen stops after picture row 174.
TEST_F(MagTest, PictureOf200LinesStopsAtTheBottomOf350Rows) {
    set_mode(mode_ega);
    magenc::Picture p = test_picture(0, 0, 32, 200);
    p.line_200 = true;
    EXPECT_EQ(decode(p), 0);
    expect_screen(screen_of(p, 640, 350, [](int r) { return r / 2; }));
}

// Whatever the screen's height, every row written lies on the screen: a
// 200-line picture on an odd height drops the second copy of the row that
// meets the bottom, and a soft scroll never moves more than the screen.
// The heights are those of two OEM modes a VESA BIOS may list.
TEST_F(MagTest, OutputRowsStayOnTheScreen) {
    struct Case {
        const char* what;
        Mode mode;
        bool line_200;
        uint8_t scroll_mode;
        int rows;
        std::function<int(int)> source;
    };
    const Case cases[] = {
        {"200-line, 479 rows",
         {0x120, 640, 479},
         true,
         0,
         300,
         [](int r) { return r < 479 ? r / 2 : -1; }},
        // Chunks of 40 (the whole screen), 40 and 21 rows.
        {"soft, 40 rows",
         {0x121, 640, 40},
         false,
         1,
         100,
         [](int r) { return r < 39 ? r + 61 : -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reboot("svga-odd");
        set_mode(c.mode);
        settings.scroll_mode = c.scroll_mode;
        magenc::Picture p = test_picture(0, 0, 16, c.rows);
        p.line_200 = c.line_200;
        EXPECT_EQ(decode(p), 0);
        expect_screen(screen_of(p, 640, c.mode.height, c.source));
        expect_nothing_below_screen();
    }
}

// A soft scroll entered at set-up with a first screen row of 0 moves
// nothing before the screen is full, also after a picture that scrolled:
// what stood on the screen stays.
TEST_F(MagTest, SoftScrollFromTheFirstScreenRowMovesNothingAtFirst) {
    settings.scroll_mode = 1;
    EXPECT_EQ(decode(test_picture(0, 0, 16, 500)), 0);
    set_mode(mode_vga);
    pc::set_plane_byte(0, 5 * 80 + 40, 0xFF);  // a mark right of the picture
    magenc::Picture p = test_picture(0, 480, 16, 200);
    EXPECT_EQ(decode(p), 0);
    ScreenImage expected = screen_of(p, 640, 480, [](int r) { return r < 200 ? r : -1; });
    for (int x = 320; x < 328; ++x) expected.at(x, 5) = 1;
    expect_screen(expected);
}

}  // namespace
}  // namespace mag_test
