// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard while a picture is decoded, by either decoder: polled once
// before every row; TAB stops the picture, ESC stops it and ends the slide
// show, any other key (also one of character code 0) is dropped.
#include <gtest/gtest.h>

#include "decode/tests/mki_fixture.h"

namespace mki_test {
namespace {

enum class Format { mag, mki_a, mki_b };

TEST_F(MkiTest, KeysStopThePictureAtTheTopOfARow) {
    struct Case {
        Format format;
        const char* script;
        uint8_t result;
        uint8_t abort;
        int rows_shown;
    };
    const Case cases[] = {
        {Format::mag, "p5:tab", 1, 0, 4},
        {Format::mki_a, "p5:tab", 1, 0, 4},
        {Format::mag, "p5:esc", 1, 1, 4},
        {Format::mki_b, "p6:esc", 1, 1, 5},
        {Format::mag, "p1:tab", 1, 0, 0},
        {Format::mki_a, "p1:tab", 1, 0, 0},
        {Format::mag, "p30:esc", 1, 1, 29},  // before the last of 30 rows
        {Format::mki_a, "p300:esc", 1, 1, 299},
        {Format::mag, "p5:x p9:space", 0, 0, 30},
        {Format::mki_b, "p5:x p9:space p20:up p21:0x00", 0, 0, 400},
        {Format::mag, "p3:enter p7:tab", 1, 0, 6},
        {Format::mki_a, "p3:enter p7:tab", 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.format) << " " << c.script);
        reboot();
        std::string error;
        ASSERT_TRUE(pc::load_key_script(c.script, &error)) << error;
        int rows;
        ScreenImage expected(mode.width, mode.height);
        int shown = c.rows_shown;
        if (c.format == Format::mag) {
            magenc::Picture p = mag_test::test_picture(0, 0, 24, 30);
            rows = p.height;
            EXPECT_EQ(MagTest::decode(p), c.result);
            p.height = shown;
            p.pixels.resize(static_cast<size_t>(24) * shown);
            expected = whole_picture(p, false);
        } else {
            magenc::MkiPicture p = test_mki_picture(c.format == Format::mki_b, 4);
            rows = 400;
            EXPECT_EQ(decode(p), c.result);
            expected = screen_of(p, false, [shown](int r) { return r < shown ? r : -1; });
        }
        EXPECT_EQ(abort_requested, c.abort);
        EXPECT_EQ(pc::keyboard_polls(), static_cast<uint32_t>(c.result ? shown + 1 : rows));
        expect_screen(expected);
    }
}

}  // namespace
}  // namespace mki_test
