// file_extent(): the bytes of a file its picture can use, against files
// whose streams are consumed to the last byte the format lets them take.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "picture/format.h"
#include "picture/picture.h"
#include "picture/tests/picture_fixture.h"

namespace {

namespace f = picture::format;

void put16(std::vector<uint8_t>* file, size_t at, int value) {
    (*file)[at] = uint8_t(value);
    (*file)[at + 1] = uint8_t(value >> 8);
}
void put32(std::vector<uint8_t>* file, size_t at, uint32_t value) {
    put16(file, at, int(value & 0xFFFF));
    put16(file, at + 2, int(value >> 16));
}

// A MAG file that takes the most its size allows of every stream: each
// flag A bit set (a flag B byte for every flag byte of every row), each
// flag B byte 0 (the flag line stays 0: every cell from the pixel data),
// the pixel data random.  order: the streams as they follow the palette,
// "A", "B" and "P" in any order.
std::vector<uint8_t> greedy_mag(int x_start, int width, int height, bool colours_256,
                                const char* order, uint32_t seed, size_t* palette_end = nullptr) {
    const int group = f::mag_flag_pixels(colours_256);
    const int x_end = x_start + width - 1;
    const uint64_t flag_bytes =
        uint64_t(((x_end | (group - 1)) - (x_start & ~(group - 1)) + 1) / group);
    const uint64_t flags = flag_bytes * uint64_t(height);
    std::mt19937 random(seed);
    std::vector<uint8_t> flag_a((flags + 7) / 8, 0xFF), flag_b(flags, 0), pixels(4 * flags);
    for (uint8_t& b : pixels) b = uint8_t(random());

    std::vector<uint8_t> file;
    const std::string text = std::string(f::mag_signature) + "QLO quelo             comment";
    file.assign(text.begin(), text.end());
    file.push_back(f::text_end);
    const size_t header = file.size();
    const int colours = colours_256 ? 256 : 16;
    file.resize(header + f::mag_header_bytes + 3 * size_t(colours));
    for (size_t k = header + f::mag_header_bytes; k < file.size(); ++k) file[k] = uint8_t(k * 7);
    file[header + f::mag_screen_mode_at] = colours_256 ? f::mag_colours_256 : 0;
    put16(&file, header + f::mag_x_start_at, x_start);
    put16(&file, header + f::mag_y_start_at, 0);
    put16(&file, header + f::mag_x_end_at, x_end);
    put16(&file, header + f::mag_y_end_at, height - 1);
    if (palette_end) *palette_end = file.size();
    for (const char* s = order; *s; ++s) {
        const std::vector<uint8_t>& stream = *s == 'A' ? flag_a : *s == 'B' ? flag_b : pixels;
        const uint32_t offset = uint32_t(file.size() - header);
        if (*s == 'A') put32(&file, header + f::mag_flag_a_offset_at, offset);
        if (*s == 'B') {
            put32(&file, header + f::mag_flag_b_offset_at, offset);
            put32(&file, header + f::mag_flag_b_size_at, uint32_t(stream.size()));
        }
        if (*s == 'P') {
            put32(&file, header + f::mag_pixel_offset_at, offset);
            put32(&file, header + f::mag_pixel_size_at, uint32_t(stream.size()));
        }
        file.insert(file.end(), stream.begin(), stream.end());
    }
    return file;
}

// The file decodes as it does whole (with bytes after it) when cut at
// `used`, and damaged when cut a byte before.
void expect_used_exactly(const std::vector<uint8_t>& file, const char* what) {
    picture::Extent extent;
    const picture::Result r = picture::file_extent(file.data(), file.size(), &extent);
    ASSERT_TRUE(r) << what << ": " << r.message;
    EXPECT_EQ(extent.used, file.size()) << what;

    std::vector<uint8_t> longer = file;
    for (int k = 0; k < 1000; ++k) longer.push_back(uint8_t(k * 13 + 1));
    const picture::Picture whole = picture_test::decode_ok(longer);
    EXPECT_FALSE(whole.damaged) << what;
    const picture::Picture cut = picture_test::decode_ok(
        std::vector<uint8_t>(longer.begin(), longer.begin() + ptrdiff_t(extent.used)));
    EXPECT_EQ(cut.indices, whole.indices) << what;
    EXPECT_FALSE(cut.damaged) << what;
    const picture::Picture short_by_one = picture_test::decode_ok(
        std::vector<uint8_t>(longer.begin(), longer.begin() + ptrdiff_t(extent.used) - 1));
    EXPECT_TRUE(short_by_one.damaged) << what;
    EXPECT_EQ(extent.memory, whole.indices.capacity()) << what;
}

TEST(FileExtent, MagStreamsTakenToTheirMostInAnyOrder) {
    const struct {
        int x_start, width, height;
        bool colours_256;
        const char* order;
    } cases[] = {
        {0, 64, 5, false, "ABP"}, {3, 61, 7, true, "PBA"}, {5, 30, 9, false, "APB"},
        {1, 1, 1, true, "BAP"},   {7, 2, 3, false, "PAB"}, {2, 9, 4, true, "BPA"},
    };
    uint32_t seed = 1;
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 (c.colours_256 ? " 256 " : " 16 ") + c.order;
        expect_used_exactly(
            greedy_mag(c.x_start, c.width, c.height, c.colours_256, c.order, seed++), what.c_str());
    }
}

TEST(FileExtent, MkiEveryPairFromThePixelData) {
    magenc::MkiOptions options;
    options.every_pair = true;
    const std::vector<uint8_t> file = magenc::encode_mki(picture_test::test_mki(true), options);
    ASSERT_EQ(file.size(), 145096u);
    expect_used_exactly(file, "MKI");
}

// The largest picture the limits allow, its streams back to back, fills
// the largest file exactly; any other picture's largest file has the same
// room after its own header.
TEST(FileExtent, LargestFileIsTheLargestPictureOfTheLimits) {
    const picture::Limits limits{40, 6};
    size_t header_end = 0;
    const std::vector<uint8_t> largest = greedy_mag(1, 40, 6, true, "ABP", 3, &header_end);
    const uint64_t room = largest.size() - header_end;
    const struct {
        int x_start, width, height;
        bool colours_256;
    } cases[] = {{1, 40, 6, true}, {0, 8, 2, true}, {7, 40, 6, false}, {0, 1, 1, false}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> file =
            greedy_mag(c.x_start, c.width, c.height, c.colours_256, "PBA", 4, &header_end);
        picture::Extent extent;
        ASSERT_TRUE(picture::file_extent(file.data(), file.size(), &extent, limits));
        EXPECT_EQ(extent.largest, header_end + room) << c.width << "x" << c.height;
    }
    picture::Extent extent;
    const std::vector<uint8_t> mki = magenc::encode_mki(picture_test::test_mki(false));
    ASSERT_TRUE(picture::file_extent(mki.data(), mki.size(), &extent));
    // The pixel data at the furthest the header can place it, all of it.
    EXPECT_EQ(extent.largest, 96u + 1000u + 0xFFFFu + 128000u);
}

TEST(FileExtent, HeaderFirstAndRefusalsOfTheHeader) {
    const std::vector<uint8_t> file = greedy_mag(0, 640, 400, false, "ABP", 6);
    const size_t palette_end = file.size() - (4000 + 32000 + 128000);
    picture::Extent extent;
    // Every prefix short of the palette's end asks for more.
    for (size_t cut : {size_t(8), size_t(40), palette_end - 1})
        EXPECT_EQ(picture::file_extent(file.data(), cut, &extent).error, picture::Error::header_cut)
            << cut;
    // From the palette's end on, the whole extent, however little of the
    // streams is there.
    ASSERT_TRUE(picture::file_extent(file.data(), palette_end, &extent));
    EXPECT_EQ(extent.used, file.size());
    EXPECT_EQ(picture::file_extent(file.data(), palette_end, &extent, {639, 400}).error,
              picture::Error::too_large);
    const uint8_t text[] = "not a picture";
    EXPECT_EQ(picture::file_extent(text, sizeof text, &extent).error,
              picture::Error::not_a_picture);
}

}  // namespace
