// SPDX-License-Identifier: GPL-3.0-or-later
// A file read piece by piece: whatever the pieces, the picture of the whole
// file, with no more held than the picture can use; streams that hold no
// picture refused as soon as that is known.
#include "plugins/common/picture_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/picture.h"
#include "tools/magenc/magenc.h"

namespace {

std::vector<uint8_t> mag_file(int width, int height, const std::string& comment = "a comment") {
    magenc::Picture p;
    p.width = width;
    p.height = height;
    p.palette.assign(16, {10, 20, 30});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(uint8_t((x / 3 + y * 7 + x * y) % 16));
    p.comment = comment;
    return magenc::encode(p);
}

std::vector<uint8_t> mki_file() {
    magenc::MkiPicture p;
    p.palette.assign(16, {1, 2, 3});
    for (int i = 0; i < magenc::mki_width * magenc::mki_height; ++i)
        p.pixels.push_back(uint8_t((i * 7 + i / 640) % 16));
    return magenc::encode_mki(p);
}

// Fed in pieces of piece bytes (the last one shorter); false when refused.
bool feed(plugin::PictureBytes& bytes, const std::vector<uint8_t>& file, size_t piece,
          size_t* most_held = nullptr) {
    for (size_t at = 0; at < file.size(); at += piece) {
        if (!bytes.add(file.data() + at, std::min(piece, file.size() - at))) return false;
        if (most_held != nullptr) *most_held = std::max(*most_held, bytes.held());
    }
    return true;
}

TEST(PictureBytes, AnyPiecesGiveThePictureOfTheWholeFileHoldingNoMoreThanItUses) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // A 1024 x 1024 picture: its header is in (at 256 bytes, a byte at a
    // time) long before a sixteenth of its flag A (1 KB) is.
    const Case cases[] = {{"mag", mag_file(37, 23)},
                          {"mag_header_before_a_sixteenth_of_flag_a", mag_file(1024, 1024, "")},
                          {"mki", mki_file()}};
    for (const Case& c : cases) {
        picture::Picture expected;
        ASSERT_TRUE(picture::decode(c.file.data(), c.file.size(), &expected)) << c.name;
        // Bytes after the picture, past the most it can use.
        std::vector<uint8_t> padded = c.file;
        padded.resize(expected.header.used_bytes + 300000, 0x5A);
        for (size_t piece : {size_t{1}, size_t{7}, size_t{4093}, padded.size()}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            plugin::PictureBytes bytes;
            size_t most_held = 0;
            ASSERT_TRUE(feed(bytes, padded, piece, &most_held)) << bytes.error().message;
            ASSERT_NE(bytes.header(), nullptr);
            EXPECT_EQ(bytes.header()->width, expected.header.width);
            EXPECT_TRUE(bytes.complete());
            EXPECT_LE(most_held, std::max<uint64_t>(bytes.header()->used_bytes, 8));
            picture::Picture got;
            ASSERT_TRUE(bytes.decode(&got));
            EXPECT_EQ(got.indices, expected.indices);
            EXPECT_EQ(got.header.comment, expected.header.comment);
            EXPECT_EQ(bytes.held(), 0u) << "let go after the decode";
        }
    }
}

TEST(PictureBytes, RefusedAsSoonAsNoPictureCanFollow) {
    const picture::Limits limits{64, 64};
    const std::vector<uint8_t> mag = mag_file(40, 30);
    picture::Header header;
    ASSERT_TRUE(picture::read_header(mag.data(), mag.size(), &header, limits));
    const uint64_t largest = picture::largest_file_bytes(header.header_bytes, limits);
    const uint64_t largest_data = picture::largest_file_bytes(0, limits);

    std::vector<uint8_t> too_long = mag;
    too_long.resize(largest + 1, 0);
    std::vector<uint8_t> just_long_enough = mag;
    just_long_enough.resize(largest, 0);
    std::vector<uint8_t> endless_text = {'M', 'A', 'K', 'I', '0', '2', ' ', ' '};
    endless_text.resize(largest_data + 100, 'x');
    std::vector<uint8_t> mag_too_wide = mag_file(65, 3);

    const struct {
        const char* name;
        std::vector<uint8_t> file;
        uint64_t expected_length;  // 0: not told
        picture::Error error;      // none: taken
        size_t refused_by;         // the bytes fed when it is refused
    } cases[] = {
        {"png",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0},
         0,
         picture::Error::not_a_picture,
         8},
        {"longer_than_any_picture", too_long, 0, picture::Error::too_large, too_long.size()},
        {"as_long_as_the_largest_picture", just_long_enough, 0, picture::Error::none, 0},
        {"told_longer_than_any_picture", mag, largest + 1, picture::Error::too_large,
         size_t(header.header_bytes) * 2},
        {"told_as_long_as_the_largest", mag, largest, picture::Error::none, 0},
        {"text_longer_than_any_picture", endless_text, 0, picture::Error::too_large,
         endless_text.size()},
        {"beyond_the_limits", mag_too_wide, 0, picture::Error::too_large,
         size_t(header.header_bytes) * 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plugin::PictureBytes bytes(limits);
        if (c.expected_length != 0) bytes.expect_length(c.expected_length);
        size_t fed = 0;
        bool taken = true;
        for (; taken && fed < c.file.size(); fed += 1) taken = bytes.add(c.file.data() + fed, 1);
        if (c.error == picture::Error::none) {
            EXPECT_TRUE(taken) << bytes.error().message;
            continue;
        }
        EXPECT_FALSE(taken);
        EXPECT_EQ(bytes.error().error, c.error) << bytes.error().message;
        EXPECT_LE(fed, c.refused_by);
        EXPECT_EQ(bytes.held(), 0u);
        picture::Picture p;
        EXPECT_EQ(bytes.decode(&p).error, c.error);
        EXPECT_FALSE(bytes.add(mag.data(), 8)) << "refused for good";
    }
}

}  // namespace
