// SPDX-License-Identifier: GPL-3.0-or-later
// The C interface, driven through its C functions only, and the RGB
// conversion of both interfaces.
#include <gtest/gtest.h>

#include <cstring>

#include "picture/picture.h"
#include "picture/quelo_picture.h"
#include "picture/tests/picture_fixture.h"

namespace {

using namespace picture_test;

// The colour the encoder's picture has at (x, y), as red, green, blue.
std::array<uint8_t, 3> colour_at(const magenc::Picture& p, int x, int y) {
    const auto& grb = p.palette[p.pixels[static_cast<size_t>(y) * p.width + x]];
    return {grb[1], grb[0], grb[2]};
}

TEST(CInterface, DecodesInfoIndicesPaletteAndRgb) {
    for (bool line_200 : {false, true}) {
        for (bool colours_256 : {false, true}) {
            SCOPED_TRACE(std::string(line_200 ? "200 lines, " : "") + (colours_256 ? "256" : "16"));
            magenc::Picture p = test_picture(12, 34, 37, 15, colours_256);
            p.line_200 = line_200;
            p.machine = "PC98";
            p.user = "\x83\x86\x81\x5b\x83\x55";             // ユーザ
            p.comment = "\x83\x52\x83\x81\x83\x93\x83\x67";  // コメント
            const std::vector<uint8_t> file = magenc::encode(p);
            ASSERT_EQ(quelo_picture_identify(file.data(), file.size()), 1);

            char error[64] = "unchanged";
            quelo_picture* pic =
                quelo_picture_decode(file.data(), file.size(), 0, error, sizeof error);
            ASSERT_NE(pic, nullptr) << error;
            EXPECT_STREQ(error, "");
            quelo_picture_info info;
            quelo_picture_get_info(pic, &info);
            EXPECT_EQ(info.format, QUELO_PICTURE_MAG);
            EXPECT_EQ(info.width, 37);
            EXPECT_EQ(info.height, 15);
            EXPECT_EQ(info.x_start, 12);
            EXPECT_EQ(info.y_start, 34);
            EXPECT_EQ(info.colours, colours_256 ? 256 : 16);
            EXPECT_EQ(info.line_200, line_200 ? 1 : 0);
            EXPECT_EQ(info.damaged, 0);
            EXPECT_STREQ(info.machine, "PC98");
            EXPECT_STREQ(info.user, p.user.c_str());
            EXPECT_STREQ(info.user_utf8, "ユーザ");
            EXPECT_STREQ(info.comment, p.comment.c_str());
            EXPECT_STREQ(info.comment_utf8, "コメント");
            EXPECT_EQ(0, std::memcmp(quelo_picture_indices(pic), p.pixels.data(), p.pixels.size()));
            const uint8_t* palette = quelo_picture_palette_rgb(pic);
            for (int i = 0; i < info.colours; ++i) {
                EXPECT_EQ(palette[3 * i], p.palette[i][1]);
                EXPECT_EQ(palette[3 * i + 1], p.palette[i][0]);
                EXPECT_EQ(palette[3 * i + 2], p.palette[i][2]);
            }

            for (int doubled : {0, 1}) {
                for (int alpha : {0, 1}) {
                    const int rows = quelo_picture_display_height(pic, doubled);
                    EXPECT_EQ(rows, doubled && line_200 ? 30 : 15);
                    const int bytes = alpha ? 4 : 3;
                    const size_t stride = 37 * bytes + 5;  // rows apart by more than their bytes
                    std::vector<uint8_t> out(stride * rows, 0xEE);
                    quelo_picture_to_rgb(pic, doubled, alpha, out.data(), stride);
                    for (int y = 0; y < rows; ++y) {
                        const int source = rows == 30 ? y / 2 : y;
                        for (int x = 0; x < 37; ++x) {
                            const uint8_t* px = out.data() + y * stride + x * bytes;
                            const auto want = colour_at(p, x, source);
                            ASSERT_EQ((std::array<uint8_t, 3>{px[0], px[1], px[2]}), want)
                                << x << ", " << y;
                            if (alpha) {
                                ASSERT_EQ(px[3], 255);
                            }
                        }
                        for (size_t pad = 37 * bytes; pad < stride; ++pad)
                            ASSERT_EQ(out[y * stride + pad], 0xEE) << "written past the row";
                    }
                }
            }
            quelo_picture_free(pic);
        }
    }
}

TEST(CInterface, ErrorsAndLimit) {
    const std::vector<uint8_t> mki = magenc::encode_mki(test_mki(true));
    char error[80];
    EXPECT_EQ(quelo_picture_decode(mki.data(), mki.size(), 639, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "size beyond the limit: 640 x 400 pixels (at most 639 x 639)");
    quelo_picture* pic = quelo_picture_decode(mki.data(), mki.size(), 640, error, sizeof error);
    ASSERT_NE(pic, nullptr);
    quelo_picture_info info;
    quelo_picture_get_info(pic, &info);
    EXPECT_EQ(info.format, QUELO_PICTURE_MKI_B);
    quelo_picture_free(pic);

    const uint8_t junk[] = "GIF89a...";
    EXPECT_EQ(quelo_picture_identify(junk, sizeof junk), 0);
    char small[8];
    EXPECT_EQ(quelo_picture_decode(junk, sizeof junk, 0, small, sizeof small), nullptr);
    EXPECT_STREQ(small, "not a M");  // cut to the buffer, NUL-terminated
    EXPECT_EQ(quelo_picture_decode(junk, sizeof junk, 0, nullptr, 0), nullptr);
}

TEST(ToRgb, RowsDoubledOnlyWhenAskedAndFlagged) {
    magenc::MkiPicture m = test_mki(false, 3);
    for (bool line_200 : {false, true}) {
        m.line_200 = line_200;
        const picture::Picture got = decode_ok(magenc::encode_mki(m));
        for (bool doubled : {false, true}) {
            std::vector<uint8_t> rgb;
            picture::to_rgb(got, doubled, &rgb);
            const int rows = picture::display_height(got.header, doubled);
            ASSERT_EQ(rows, line_200 && doubled ? 800 : 400);
            ASSERT_EQ(rgb.size(), size_t(640) * 3 * rows);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < 640; x += 7) {
                    const int source = rows == 800 ? y / 2 : y;
                    const auto& grb = m.palette[m.pixels[source * 640 + x]];
                    const uint8_t* px = rgb.data() + (size_t(y) * 640 + x) * 3;
                    ASSERT_EQ((std::array<uint8_t, 3>{px[0], px[1], px[2]}),
                              (std::array<uint8_t, 3>{grb[1], grb[0], grb[2]}))
                        << x << ", " << y;
                }
        }
    }
}

}  // namespace
