// The keyboard while a MAG picture is decoded: polled once before every
// row; TAB stops the picture, ESC stops it and ends the slide show, any
// other key is dropped.
#include <gtest/gtest.h>

#include "decode/tests/mag_fixture.h"

namespace mag_test {
namespace {

TEST_F(MagTest, KeysStopThePictureAtTheTopOfARow) {
    struct Case {
        const char* script;
        uint8_t result;
        uint8_t abort;
        int rows_shown;
    };
    const Case cases[] = {
        {"p5:tab", 1, 0, 4},   {"p5:esc", 1, 1, 4},         {"p1:tab", 1, 0, 0},
        {"p30:esc", 1, 1, 29}, {"p5:x p9:space", 0, 0, 30}, {"p3:enter p7:tab", 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        reboot();
        std::string error;
        ASSERT_TRUE(pc::load_key_script(c.script, &error)) << error;
        magenc::Picture p = test_picture(0, 0, 24, 30);
        EXPECT_EQ(decode(p), c.result);
        EXPECT_EQ(abort_requested, c.abort);
        EXPECT_EQ(pc::keyboard_polls(), static_cast<uint32_t>(c.result ? c.rows_shown + 1 : 30));
        magenc::Picture shown = p;
        shown.height = c.rows_shown;
        shown.pixels.resize(static_cast<size_t>(24) * c.rows_shown);
        expect_screen(whole_picture(shown, false));
    }
}

}  // namespace
}  // namespace mag_test
