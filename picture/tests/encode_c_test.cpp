// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder's C interface: a picture given as C data comes back from the
// C decoder; UTF-8 texts are converted or refused by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture/quelo_encode.h"
#include "picture/quelo_picture.h"

namespace {

// Encodes pictures given as plain C data, decodes the resulting files through the C decoder, and
// compares facts, texts, indices and palette with what went in. A second test covers refusals and
// the exact messages they leave. The encoder's file and the decoded picture are owned separately,
// each with its own free function, and the file is released before the picture is examined, so the
// picture must not depend on the file's bytes.
TEST(EncodeC, APictureComesBackThroughTheCDecoder) {
    struct Case {
        int format, width, height, x, y, colours;
    };
    const Case cases[] = {{QUELO_PICTURE_MAG, 37, 11, 5, 9, 16},
                          {QUELO_PICTURE_MAG, 20, 7, 2, 0, 256},
                          {QUELO_PICTURE_MKI_B, 640, 400, 0, 0, 16}};
    for (const Case& c : cases) {
        std::vector<uint8_t> indices(size_t(c.width) * size_t(c.height));
        // The i / 13 term shifts the pattern so that it is not a plain step of 7: with 16 colours,
        // i = 12 gives 4 and i = 13 gives 12, a step of 8.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint8_t((i * 7 + i / 13) % c.colours);
        std::vector<uint8_t> palette(3 * size_t(c.colours));
        for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 29 + 3);
        quelo_encode_input in{};
        in.format = c.format;
        in.width = c.width;
        in.height = c.height;
        in.x_start = c.x;
        in.y_start = c.y;
        in.colours = c.colours;
        in.line_200 = 1;
        in.indices = indices.data();
        in.palette_rgb = palette.data();
        in.palette_entries = c.colours;
        // The user name is left null for MKI, so the encoder has to accept a missing text; the
        // name is checked below for MAG only.
        in.user = c.format == QUELO_PICTURE_MAG ? "まき" : nullptr;
        in.comment = "夕焼け";
        in.texts_utf8 = 1;
        size_t size = 0;
        char error[200] = "x";
        uint8_t* file = quelo_encode(&in, &size, error, sizeof error);
        ASSERT_NE(file, nullptr) << error;
        EXPECT_STREQ(error, "");
        quelo_picture* p = quelo_picture_decode(file, size, 0, error, sizeof error);
        quelo_encode_free(file);
        ASSERT_NE(p, nullptr) << error;
        quelo_picture_info info;
        quelo_picture_get_info(p, &info);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.x_start, c.x);
        EXPECT_EQ(info.y_start, c.y);
        EXPECT_EQ(info.colours, c.colours);
        EXPECT_EQ(info.line_200, 1);
        EXPECT_STREQ(info.comment_utf8, "夕焼け");
        if (c.format == QUELO_PICTURE_MAG) {
            EXPECT_STREQ(info.user_utf8, "まき");
        }
        EXPECT_EQ(std::memcmp(quelo_picture_indices(p), indices.data(), indices.size()), 0);
        EXPECT_EQ(std::memcmp(quelo_picture_palette_rgb(p), palette.data(), palette.size()), 0);
        quelo_picture_free(p);
    }
}

TEST(EncodeC, RefusalsSayWhy) {
    // Seven indices are valid and the last is beyond the 16 colours, whose highest index is 15.
    uint8_t indices[8] = {0, 1, 2, 3, 4, 5, 6, 17};
    // Everything not set below stays zero or null. No palette is given, and the last call still
    // expects a file.
    quelo_encode_input in{};
    in.format = QUELO_PICTURE_MAG;
    in.width = 8;
    in.height = 1;
    in.colours = 16;
    in.indices = indices;
    size_t size = 0;
    char error[200];
    EXPECT_EQ(quelo_encode(&in, &size, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "index 17 in a picture of 16 colours");
    // Mends the index, so that the next refusal can come only from the comment.
    indices[7] = 7;
    in.comment = "한";
    in.texts_utf8 = 1;
    EXPECT_EQ(quelo_encode(&in, &size, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "the comment holds \"한\" (U+D55C), which code page 932 lacks");
    in.texts_utf8 = 0;  // the same bytes taken as code page 932 as they stand
    uint8_t* file = quelo_encode(&in, &size, error, sizeof error);
    EXPECT_NE(file, nullptr) << error;
    quelo_encode_free(file);
}

}  // namespace
