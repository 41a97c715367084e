// The keyboard while an MKI picture is decoded: polled once before every
// row; TAB stops the picture, ESC stops it and ends the slide show, any
// other key (also one of character code 0) is dropped.
#include <gtest/gtest.h>

#include "decode/tests/mki_fixture.h"

namespace mki_test {
namespace {

TEST_F(MkiTest, KeysStopThePictureAtTheTopOfARow) {
    struct Case {
        const char* script;
        bool kind_b;
        uint8_t result;
        uint8_t abort;
        int rows_shown;
    };
    const Case cases[] = {
        {"p5:tab", false, 1, 0, 4},
        {"p6:esc", true, 1, 1, 5},
        {"p1:tab", false, 1, 0, 0},
        {"p300:esc", false, 1, 1, 299},
        {"p5:x p9:space p20:up p21:0x00", true, 0, 0, 400},
        {"p3:enter p7:tab", false, 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        reboot();
        std::string error;
        ASSERT_TRUE(pc::load_key_script(c.script, &error)) << error;
        magenc::MkiPicture p = test_mki_picture(c.kind_b, 4);
        EXPECT_EQ(decode(p), c.result);
        EXPECT_EQ(abort_requested, c.abort);
        EXPECT_EQ(pc::keyboard_polls(), static_cast<uint32_t>(c.result ? c.rows_shown + 1 : 400));
        int shown = c.rows_shown;
        expect_screen(screen_of(p, false, [shown](int r) { return r < shown ? r : -1; }));
    }
}

}  // namespace
}  // namespace mki_test
