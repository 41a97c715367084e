// SPDX-License-Identifier: GPL-3.0-or-later
// Every file cut at every length: the decoder reads nothing outside the file
// image (the sanitizer build checks the reads) and shows what the format
// gives when every byte past the cut reads as 0.
#include <gtest/gtest.h>

#include <functional>

#include "decode/tests/mag_fixture.h"

namespace mag_test {
namespace {

// A MAG file read as the format lays it out, every byte at or past the end
// of bytes taken as 0: the header's position fields and the rows of palette
// indices over whole units of 8 pixels, as the screen shows them.
struct CutPicture {
    int16_t x_start = 0, y_start = 0;
    std::vector<std::vector<uint8_t>> rows;
};

CutPicture read_cut(const std::vector<uint8_t>& bytes, uint32_t header) {
    auto byte = [&bytes](uint64_t at) -> uint8_t { return at < bytes.size() ? bytes[at] : 0; };
    auto field = [&](int at, int count) {
        uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = (value << 8) | byte(uint64_t{header} + at + i);
        return value;
    };
    CutPicture cut;
    bool colours_256 = (byte(header + 3) & 0x80) != 0;
    cut.x_start = static_cast<int16_t>(field(4, 2));
    cut.y_start = static_cast<int16_t>(field(6, 2));
    int x_end = static_cast<int16_t>(field(8, 2));
    int y_end = static_cast<int16_t>(field(10, 2));
    int pixels_a_flag = colours_256 ? 4 : 8;
    int flag_bytes = x_end / pixels_a_flag - cut.x_start / pixels_a_flag + 1;
    int units = (x_end >> 3) - (cut.x_start >> 3) + 1;
    // Positions out of range show nothing ("disp size error").
    if (cut.x_start < 0 || x_end >= 1024 || cut.y_start < 0 || y_end >= 1024) return cut;
    if (x_end < cut.x_start || flag_bytes <= 0 || units <= 0) return cut;
    int lead = colours_256 ? cut.x_start & 4 : 0;
    uint64_t flag_a = uint64_t{header} + field(12, 4);
    uint64_t flag_b = uint64_t{header} + field(16, 4);
    uint64_t pixel = uint64_t{header} + field(24, 4);

    std::vector<std::array<uint8_t, 3>> palette(colours_256 ? 256 : 16);
    for (size_t i = 0; i < palette.size(); ++i)
        for (int c = 0; c < 3; ++c) palette[i][c] = byte(header + 32 + 3 * i + c);
    DitherModel model(palette);

    std::vector<uint8_t> codes(flag_bytes, 0);  // two copy codes a byte
    std::vector<std::vector<uint8_t>> decoded;  // 4 bytes a flag byte
    uint64_t bit = 0;
    for (int y = 0; y <= y_end - cut.y_start; ++y) {
        std::vector<uint8_t> row(4 * flag_bytes, 0);
        for (int j = 0; j < flag_bytes; ++j, ++bit) {
            if (byte(flag_a + bit / 8) & (0x80 >> (bit % 8))) codes[j] ^= byte(flag_b++);
            for (int half = 0; half < 2; ++half) {
                int v = half == 0 ? codes[j] >> 4 : codes[j] & 0x0F;
                int cell = 2 * j + half;
                int dx = magenc::copy_vectors[v][0], dy = magenc::copy_vectors[v][1];
                for (int k = 0; k < 2; ++k) {
                    if (v == 0)
                        row[2 * cell + k] = byte(pixel++);
                    else if (y >= dy && cell >= dx)
                        row[2 * cell + k] = (dy == 0 ? row : decoded[y - dy])[2 * (cell - dx) + k];
                }
            }
        }
        decoded.push_back(row);
        std::vector<uint8_t> indices(8 * units, 0);
        for (size_t i = 0; i < row.size(); ++i) {
            if (colours_256) {
                indices[lead + i] = row[i];
            } else {
                indices[2 * i] = row[i] >> 4;
                indices[2 * i + 1] = row[i] & 0x0F;
            }
        }
        if (colours_256) indices = model.row(indices, 8 * units - 1);
        cut.rows.push_back(indices);
    }
    return cut;
}

TEST_F(MagTest, EveryCutOfAFileShowsWhatItHolds) {
    struct Case {
        const char* what;
        magenc::Picture picture;
        uint8_t scroll_mode;
        // Screen row r shows picture row source(r), -1 none; empty: the rows
        // from y_start down, as a picture the screen holds.
        std::function<int(int)> source;
    };
    magenc::Picture line_200 = test_picture(0, 0, 16, 300);
    line_200.line_200 = true;
    const Case cases[] = {
        {"16 colours", test_picture(3, 0, 40, 20), 0, {}},
        {"256 colours", test_picture(5, 2, 21, 12, true), 0, {}},
        // Soft chunks of 64 screen rows and a last one of 58.
        {"200 lines, soft scroll", line_200, 1, [](int r) { return r < 478 ? (r + 122) / 2 : -1; }},
        // Rows 480-519 go to video-memory rows 0-39.
        {"tall, hard scroll", test_picture(8, 0, 8, 520), 2,
         [](int r) { return r < 40 ? r + 480 : r; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reboot();
        settings.scroll_mode = c.scroll_mode;
        magenc::Layout layout;
        std::vector<uint8_t> file = magenc::encode(c.picture, {}, &layout);
        for (size_t n = 0; n <= file.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "cut at " << n);
            std::vector<uint8_t> bytes(file.begin(), file.begin() + n);
            set_mode(mode_vga);
            load(bytes, layout.header);
            ASSERT_EQ(decode_mag(), 0);
            // A scrolled picture's rows land where its whole header puts them.
            if (c.source && n < layout.header + 32) continue;
            CutPicture cut = read_cut(bytes, layout.header);
            std::function<int(int)> source = c.source;
            if (!source) source = [&cut](int r) { return r - cut.y_start; };
            ScreenImage expected(mode.width, mode.height);
            for (int r = 0; r < mode.height; ++r) {
                int y = source(r);
                if (y >= 0 && y < static_cast<int>(cut.rows.size()))
                    expected.put(r, cut.rows[y], (cut.x_start >> 3) * 8, 0,
                                 static_cast<int>(cut.rows[y].size()));
            }
            expect_screen(expected, 64);
            if (HasFailure()) return;
        }
        expect_nothing_below_screen();
        // The whole file shows the picture the encoder was given.
        if (c.scroll_mode == 0) expect_screen(whole_picture(c.picture, c.picture.colours_256));
    }
}

}  // namespace
}  // namespace mag_test
