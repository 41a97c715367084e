// SPDX-License-Identifier: GPL-3.0-or-later
// How much of a file its picture can use: files whose decode reads every
// stream to its largest (every flag A bit set, every cell or pixel pair from
// the pixel data), laid out by the formats' rules with each stream in turn
// last in the file.  Their last byte is read (cut it off and the picture is
// damaged), so the header's used_bytes must be the file's length: no less,
// or a reader holding only that much would lose it, and no more, or it
// holds what no decode reads.
#include <gtest/gtest.h>

#include <random>

#include "picture/format.h"
#include "picture/picture.h"

namespace {

namespace f = picture::format;

enum class Last { flag_a, flag_b, pixels };

void put16(std::vector<uint8_t>& file, size_t at, unsigned value) {
    file[at] = uint8_t(value);
    file[at + 1] = uint8_t(value >> 8);
}

void put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    put16(file, at, value & 0xFFFF);
    put16(file, at + 2, value >> 16);
}

std::vector<uint8_t> noise(size_t count) {
    std::mt19937 random{uint32_t(count)};
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = uint8_t(random());
    return bytes;
}

// A MAG picture of width x height at x_start whose flag A bits are all set
// and whose flag B bytes are all 0: every code stays 0, so each cell takes
// 2 bytes of pixel data.  *header_bytes: where the palette ends.
std::vector<uint8_t> mag_every_cell_new(int x_start, int width, int height, bool colours_256,
                                        Last last, size_t* header_bytes) {
    const std::string text = "MAKI02  TEST" + std::string(18, ' ') + "a comment\x1a";
    std::vector<uint8_t> file(text.begin(), text.end());
    const size_t at = file.size();
    const int colours = colours_256 ? 256 : 16;
    file.resize(at + f::mag_header_bytes + 3 * size_t(colours), 0x55);
    *header_bytes = file.size();
    const int pixels = f::mag_flag_pixels(colours_256);
    const int x_end = x_start + width - 1;
    const int flag_bytes = ((x_end | (pixels - 1)) - (x_start & ~(pixels - 1)) + 1) / pixels;
    const size_t bits = size_t(flag_bytes) * height;
    const std::vector<uint8_t> flag_a((bits + 7) / 8, 0xFF), flag_b(bits, 0x00),
        data = noise(4 * bits);
    const std::vector<uint8_t>* streams[3] = {&flag_a, &flag_b, &data};
    // The stream asked for goes last, the others before it in their order.
    const int order[3][3] = {{1, 2, 0}, {0, 2, 1}, {0, 1, 2}};
    uint32_t offset[3] = {};
    for (int i : order[int(last)]) {
        offset[i] = uint32_t(file.size() - at);
        file.insert(file.end(), streams[i]->begin(), streams[i]->end());
    }
    file[at + f::mag_screen_mode_at] = colours_256 ? f::mag_colours_256 : 0;
    put16(file, at + f::mag_x_start_at, unsigned(x_start));
    put16(file, at + f::mag_y_start_at, 0);
    put16(file, at + f::mag_x_end_at, unsigned(x_end));
    put16(file, at + f::mag_y_end_at, unsigned(height - 1));
    put32(file, at + f::mag_flag_a_offset_at, offset[0]);
    put32(file, at + f::mag_flag_b_offset_at, offset[1]);
    put32(file, at + f::mag_pixel_offset_at, offset[2]);
    return file;
}

// An MKI picture whose flag A and flag B bits are all set: every pair takes
// a pixel byte.  The pixel data begins gap bytes after flag B.
std::vector<uint8_t> mki_every_pair_new(size_t gap) {
    std::vector<uint8_t> file(f::mki_flag_a_at, 0x33);
    std::copy_n(f::mki_a_signature, f::signature_bytes, file.begin());
    const size_t flag_b = 2 * 8 * size_t{f::mki_flag_a_bytes};
    file.insert(file.end(), f::mki_flag_a_bytes, 0xFF);
    file.insert(file.end(), flag_b, 0xFF);
    file.insert(file.end(), gap, 0x00);
    const std::vector<uint8_t> data = noise(size_t{f::mki_width} * f::mki_height / 2);
    file.insert(file.end(), data.begin(), data.end());
    file[f::mki_flag_b_size_at] = uint8_t((flag_b + gap) >> 8);
    file[f::mki_flag_b_size_at + 1] = uint8_t(flag_b + gap);
    file[f::mki_extension_flags_at] = 0;
    return file;
}

struct Case {
    const char* name;
    std::vector<uint8_t> file;
    size_t header_bytes;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    const struct {
        const char* name;
        int x_start, width, height;
        bool colours_256;
        Last last;
    } mags[] = {
        {"mag16_flag_a_last", 3, 37, 11, false, Last::flag_a},
        {"mag16_flag_b_last", 0, 64, 9, false, Last::flag_b},
        {"mag16_pixels_last", 13, 50, 7, false, Last::pixels},
        {"mag256_flag_a_last", 1, 21, 13, true, Last::flag_a},
        {"mag256_flag_b_last", 6, 30, 5, true, Last::flag_b},
        {"mag256_pixels_last", 0, 640, 3, true, Last::pixels},
    };
    for (const auto& m : mags) {
        Case c{m.name, {}, 0};
        c.file = mag_every_cell_new(m.x_start, m.width, m.height, m.colours_256, m.last,
                                    &c.header_bytes);
        out.push_back(std::move(c));
    }
    out.push_back({"mki", mki_every_pair_new(0), size_t{f::mki_flag_a_at}});
    out.push_back({"mki_pixels_after_a_gap", mki_every_pair_new(777), size_t{f::mki_flag_a_at}});
    return out;
}

TEST(Extent, UsedBytesEndWhereTheDecodeStopsReading) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        picture::Picture whole, cut;
        ASSERT_TRUE(picture::decode(c.file.data(), c.file.size(), &whole));
        EXPECT_FALSE(whole.damaged);
        ASSERT_TRUE(picture::decode(c.file.data(), c.file.size() - 1, &cut));
        EXPECT_TRUE(cut.damaged) << "the last byte is read";
        EXPECT_EQ(whole.header.used_bytes, c.file.size());
        EXPECT_EQ(whole.header.header_bytes, c.header_bytes);

        // The header alone tells both, as read_header does with the rest
        // still to come.
        picture::Header header;
        ASSERT_TRUE(picture::read_header(c.file.data(), c.file.size(), &header));
        EXPECT_EQ(header.used_bytes, c.file.size());
        EXPECT_EQ(header.header_bytes, c.header_bytes);
    }
}

// No picture within the limits needs more than largest_file_bytes, and the
// widest of them, starting where its rows span the most flag bytes, needs
// all of it.
TEST(Extent, LargestFileIsTheWidestPictureWithEveryStreamAtItsLargest) {
    const picture::Limits limits{29, 6};
    bool one_needs_all = false;
    for (bool colours_256 : {false, true}) {
        for (int x_start = 0; x_start < 8; ++x_start) {
            size_t header_bytes = 0;
            const std::vector<uint8_t> file =
                mag_every_cell_new(x_start, limits.max_width, limits.max_height, colours_256,
                                   Last::pixels, &header_bytes);
            picture::Header header;
            ASSERT_TRUE(picture::read_header(file.data(), file.size(), &header, limits));
            const uint64_t largest = picture::largest_file_bytes(header_bytes, limits);
            EXPECT_LE(header.used_bytes, largest) << colours_256 << " " << x_start;
            one_needs_all = one_needs_all || header.used_bytes == largest;
        }
    }
    EXPECT_TRUE(one_needs_all);
    // The default limits: 16384 x 16384 in 256 colours spans 4097 flag
    // bytes a row.
    const uint64_t bits = 4097ull * 16384;
    EXPECT_EQ(picture::largest_file_bytes(1000), 1000 + (bits + 7) / 8 + bits + 4 * bits);
}

}  // namespace
