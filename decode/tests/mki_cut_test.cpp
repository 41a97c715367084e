// SPDX-License-Identifier: GPL-3.0-or-later
// Short and damaged MKI files: every read stays within the file image (the
// sanitizer build checks the reads), and bytes past its end read as 0, so
// a row whose pixel bytes are missing repeats the row d above, as a row
// without pixel bytes does.  Every cut of a file shows what the format
// gives for its bytes and zeros after them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "decode/tests/mki_fixture.h"

namespace mki_test {
namespace {

// A small file with bytes late in each stream: colour 0 but for bands in
// the first d rows, which the rows below repeat, and a few units whose
// values change from row to row in rows 100-111, 200 and 399.
magenc::MkiPicture sparse_picture(bool kind_b) {
    magenc::MkiPicture p = test_mki_picture(kind_b);
    std::fill(p.pixels.begin(), p.pixels.end(), 0);
    const int d = kind_b ? 4 : 2;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; x += 40)
            p.pixels[y * 640 + x] = static_cast<uint8_t>(1 + (y % d) * 3);
    auto noisy = [&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            p.pixels[y * 640 + x] = static_cast<uint8_t>((y * 5 + x * 3) & 15);
    };
    for (int y = 100; y < 112; ++y) noisy(y, 80, 104);
    noisy(200, 600, 640);
    noisy(399, 0, 16);
    return p;
}

// An MKI file read as the format lays it out, every byte at or past the end
// of bytes taken as 0: its 400 rows of colour codes.
struct CutPicture {
    std::vector<std::vector<uint8_t>> rows;
};

CutPicture read_cut(const std::vector<uint8_t>& bytes, bool kind_b) {
    auto byte = [&bytes](size_t at) -> uint8_t { return at < bytes.size() ? bytes[at] : 0; };
    CutPicture cut;
    size_t flag_a = 96, flag_b = 1096, pixel = 1096 + (byte(32) << 8 | byte(33));
    const int d = kind_b ? 4 : 2;
    cut.rows.assign(400, std::vector<uint8_t>(640, 0));
    for (int group = 0; group < 100; ++group) {
        uint8_t nibbles[4][80] = {};
        for (int u = 0; u < 80; ++u) {
            if ((byte(flag_a + u / 8) & (0x80 >> (u % 8))) == 0) continue;
            uint8_t b1 = byte(flag_b++), b2 = byte(flag_b++);
            nibbles[0][u] = b1 >> 4;
            nibbles[1][u] = b1 & 0x0F;
            nibbles[2][u] = b2 >> 4;
            nibbles[3][u] = b2 & 0x0F;
        }
        flag_a += 10;
        for (int r = 0; r < 4; ++r) {
            int y = 4 * group + r;
            std::vector<uint8_t>& row = cut.rows[y];
            for (int u = 0; u < 80; ++u)
                for (int p = 0; p < 4; ++p) {
                    uint8_t value = (nibbles[r][u] & (8 >> p)) ? byte(pixel++) : 0;
                    int x = 8 * u + 2 * p;
                    row[x] = value >> 4;
                    row[x + 1] = value & 0x0F;
                    if (y >= d) {
                        row[x] ^= cut.rows[y - d][x];
                        row[x + 1] ^= cut.rows[y - d][x + 1];
                    }
                }
        }
    }
    return cut;
}

TEST_F(MkiTest, EveryCutOfAFileShowsWhatItHolds) {
    struct Case {
        const char* what;
        bool kind_b;
        bool line_200;
        mag_test::Mode mode;
        uint8_t scroll_mode;
        std::function<int(int)> source;  // picture row in video-memory row r, -1 none
        size_t every;                    // the screen compared after every n-th cut
    };
    const Case cases[] = {
        {"A, 480 rows", false, false, mode_vga, 0, [](int r) { return r < 400 ? r : -1; }, 1},
        // Row 350 goes to screen row 0, row 399 to screen row 49.
        {"B, 350 rows, hard scroll", true, false, mode_ega, 2,
         [](int r) { return r < 50 ? r + 350 : r; }, 1},
        // The 200-line cases, whose cuts read the file as the others do,
        // are compared after every third cut.  Chunks of 64 screen rows
        // and a last one of 2.
        {"A, 200 lines, 350 rows, soft scroll", false, true, mode_ega, 1,
         [](int r) { return (r + 450) / 2; }, 3},
        {"B, 200 lines, 600 rows", true, true, mode_800, 0, [](int r) { return r / 2; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reboot();
        set_mode(c.mode);
        settings.scroll_mode = c.scroll_mode;
        magenc::MkiPicture p = sparse_picture(c.kind_b);
        p.line_200 = c.line_200;
        std::vector<uint8_t> file = magenc::encode_mki(p);
        ASSERT_LT(file.size(), 1800u);
        for (size_t n = 0; n <= file.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "cut at " << n);
            std::vector<uint8_t> cut(file.begin(), file.begin() + n);
            if (n >= 8) cut[6] = c.kind_b ? 'B' : 'A';
            // Before the first flag B byte every unit's flag nibbles are 0
            // and the screen is colour 0 throughout: a sample of those cuts
            // is compared.
            bool compare = (n >= 1096 && n % c.every == 0) || n % 25 == 0 || n == file.size();
            if (compare) set_mode(c.mode);  // a cleared screen
            ASSERT_EQ(decode_file(cut), 0);
            if (!compare) continue;
            CutPicture model = read_cut(cut, c.kind_b);
            expect_screen(screen_of(model.rows, c.source));
            if (HasFailure()) return;
        }
        expect_nothing_below_screen();
    }
}

// Cut after the pixel bytes of row k: rows 0 to k as the picture has them,
// then each row repeats the row d above (colour 0 in the first d rows).
TEST_F(MkiTest, RowsAfterTheEndOfThePixelDataRepeat) {
    for (bool kind_b : {false, true}) {
        const int d = kind_b ? 4 : 2;
        for (int k : {-1, 0, 1, 2, 3, 150, 398}) {
            SCOPED_TRACE(testing::Message() << (kind_b ? "B" : "A") << " cut after row " << k);
            reboot();
            magenc::MkiPicture p = test_mki_picture(kind_b, 9);
            magenc::MkiLayout layout;
            std::vector<uint8_t> file = magenc::encode_mki(p, {}, &layout);
            size_t end = k < 0 ? layout.pixel_offset : layout.row_end[k];
            EXPECT_EQ(decode_file(std::vector<uint8_t>(file.begin(), file.begin() + end)), 0);
            std::vector<int> source(400);
            for (int i = 0; i < 400; ++i) source[i] = i <= k ? i : i < d ? -1 : source[i - d];
            expect_screen(screen_of(p, false, [&](int r) { return r < 400 ? source[r] : -1; }));
        }
    }
}

// Cut inside flag B: the missing flag bytes are 0, and the pixel data,
// which would begin after the whole flag B, lies past the end: colour 0
// throughout.  A flag B size past the end of the file does the same.
TEST_F(MkiTest, CutInsideFlagBShowsColour0) {
    for (bool kind_b : {false, true}) {
        magenc::MkiPicture p = test_mki_picture(kind_b, 10);
        magenc::MkiLayout layout;
        std::vector<uint8_t> file = magenc::encode_mki(p, {}, &layout);
        ASSERT_GT(layout.flag_b_size, 100u);
        for (size_t end : {size_t{1096}, size_t{1097}, size_t{1096} + layout.flag_b_size / 2,
                           size_t{layout.pixel_offset}}) {
            SCOPED_TRACE(testing::Message() << (kind_b ? "B" : "A") << " cut at " << end);
            reboot();
            EXPECT_EQ(decode_file(std::vector<uint8_t>(file.begin(), file.begin() + end)), 0);
            expect_screen(ScreenImage(640, 480));
        }
        reboot();
        std::vector<uint8_t> wrong_size(file.begin(), file.begin() + layout.pixel_offset + 30000);
        wrong_size[32] = 0xFF;
        ASSERT_LT(wrong_size.size(), 1096u + 0xFF00) << "the pixel data would begin inside";
        EXPECT_EQ(decode_file(wrong_size), 0);
        expect_screen(ScreenImage(640, 480));
    }
}

}  // namespace
}  // namespace mki_test
