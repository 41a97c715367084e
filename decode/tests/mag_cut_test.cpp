// Every file cut at every length decodes without reading outside the file
// image (the sanitizer build checks the reads) and ends normally.
#include <gtest/gtest.h>

#include "decode/tests/mag_fixture.h"

namespace mag_test {
namespace {

TEST_F(MagTest, EveryCutOfAFileIsShownSafely) {
    struct Case {
        const char* what;
        magenc::Picture picture;
        uint8_t scroll_mode;
    };
    magenc::Picture line_200 = test_picture(0, 100, 16, 300);
    line_200.line_200 = true;
    const Case cases[] = {
        {"16 colours", test_picture(3, 0, 40, 20), 0},
        {"256 colours", test_picture(5, 2, 21, 12, true), 0},
        {"200 lines, soft scroll", line_200, 1},
        {"tall, hard scroll", test_picture(8, 0, 8, 520), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reboot();
        settings.scroll_mode = c.scroll_mode;
        magenc::Layout layout;
        std::vector<uint8_t> file = magenc::encode(c.picture, {}, &layout);
        for (size_t n = 0; n <= file.size(); ++n) {
            load(std::vector<uint8_t>(file.begin(), file.begin() + n), layout.header);
            ASSERT_EQ(decode_mag(), 0) << "cut at " << n;
        }
        expect_nothing_below_screen();
        if (c.scroll_mode == 0) {
            set_mode(mode_vga);
            load(file);
            EXPECT_EQ(decode_mag(), 0);
            expect_screen(whole_picture(c.picture, c.picture.colours_256));
        }
    }
}

}  // namespace
}  // namespace mag_test
