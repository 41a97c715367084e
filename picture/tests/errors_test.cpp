// SPDX-License-Identifier: GPL-3.0-or-later
// Files that are not pictures, headers cut short, sizes the file cannot
// hold or the limits refuse, and files cut at every length.
#include <gtest/gtest.h>

#include <cstring>

#include "picture/picture.h"
#include "picture/tests/picture_fixture.h"

namespace {

using namespace picture_test;

std::vector<uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

void put16(std::vector<uint8_t>& file, size_t at, int value) {
    file[at] = uint8_t(value);
    file[at + 1] = uint8_t(value >> 8);
}

// A MAG file and the position of its header.
std::vector<uint8_t> small_mag(size_t* header, bool colours_256 = false) {
    magenc::Layout layout;
    auto file = magenc::encode(test_picture(3, 2, 21, 9, colours_256), {}, &layout);
    *header = layout.header;
    return file;
}

TEST(Errors, ReadableRefusals) {
    size_t h = 0;
    const std::vector<uint8_t> mag = small_mag(&h);
    auto with_size = [&](int x_start, int y_start, int x_end, int y_end) {
        std::vector<uint8_t> file = mag;
        put16(file, h + 4, x_start);
        put16(file, h + 6, y_start);
        put16(file, h + 8, x_end);
        put16(file, h + 10, y_end);
        return file;
    };
    std::vector<uint8_t> no_end = mag;
    for (auto& b : no_end)
        if (b == 0x1A) b = ' ';
    std::vector<uint8_t> mki_short = magenc::encode_mki(test_mki(false));
    mki_short.resize(95);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        picture::Error error;
        std::string message;
    };
    const Case cases[] = {
        {"empty", {}, picture::Error::not_a_picture, "not a MAG or MKI picture"},
        {"seven_bytes", bytes_of("MAKI02 "), picture::Error::not_a_picture,
         "not a MAG or MKI picture"},
        {"lower_case", bytes_of("maki02  rest of it\x1a"), picture::Error::not_a_picture,
         "not a MAG or MKI picture"},
        {"png", bytes_of("\x89PNG\r\n\x1a\n...."), picture::Error::not_a_picture,
         "not a MAG or MKI picture"},
        {"signature_only", bytes_of("MAKI02  "), picture::Error::header_cut, "header cut short"},
        {"no_1Ah", no_end, picture::Error::header_cut, "header cut short"},
        {"header_31_bytes", std::vector<uint8_t>(mag.begin(), mag.begin() + long(h) + 31),
         picture::Error::header_cut, "header cut short"},
        {"palette_cut", std::vector<uint8_t>(mag.begin(), mag.begin() + long(h) + 32 + 47),
         picture::Error::header_cut, "header cut short"},
        {"mki_95_bytes", mki_short, picture::Error::header_cut, "header cut short"},
        {"x_end_before_x_start", with_size(10, 0, 9, 5), picture::Error::bad_size,
         "empty or negative size in the header: x 10 to 9, y 0 to 5"},
        {"y_end_before_y_start", with_size(0, 7, 100, 3), picture::Error::bad_size,
         "empty or negative size in the header: x 0 to 100, y 7 to 3"},
        {"too_wide", with_size(-32768, 0, 32767, 0), picture::Error::too_large,
         "size beyond the limit: 65536 x 1 pixels (at most 16384 x 16384)"},
        {"too_tall", with_size(0, 0, 0, 16384), picture::Error::too_large,
         "size beyond the limit: 1 x 16385 pixels (at most 16384 x 16384)"},
        {"file_cannot_hold", with_size(0, 0, 16383, 16383), picture::Error::too_small,
         "size the file cannot hold: 16384 x 16384 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picture::Picture out;
        out.indices.assign(5, 1);  // left empty on an error
        picture::Result r = picture::decode(c.file.data(), c.file.size(), &out);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.message, c.message);
        EXPECT_TRUE(out.indices.empty());
        picture::Header header;
        picture::Result hr = picture::read_header(c.file.data(), c.file.size(), &header);
        EXPECT_EQ(hr.error, c.error);
        EXPECT_EQ(hr.message, c.message);
    }
}

// The limits are the caller's: the same file passes or is refused by them.
TEST(Limits, SettableOnBothSides) {
    size_t h = 0;
    const std::vector<uint8_t> mag = small_mag(&h);  // 21 x 9
    const std::vector<uint8_t> mki = magenc::encode_mki(test_mki(false));
    struct Case {
        const std::vector<uint8_t>* file;
        int max_width, max_height;
        bool passes;
    };
    for (const Case& c :
         {Case{&mag, 21, 9, true}, Case{&mag, 20, 9, false}, Case{&mag, 21, 8, false},
          Case{&mki, 640, 400, true}, Case{&mki, 639, 4000, false}, Case{&mki, 4000, 399, false}}) {
        picture::Limits limits;
        limits.max_width = c.max_width;
        limits.max_height = c.max_height;
        picture::Picture out;
        picture::Result r = picture::decode(c.file->data(), c.file->size(), &out, limits);
        EXPECT_EQ(bool(r), c.passes) << c.max_width << " x " << c.max_height << ": " << r.message;
        if (!c.passes) {
            EXPECT_EQ(r.error, picture::Error::too_large);
        }
    }
}

// The plausibility rule at its edge: a file holding a sixteenth of the
// flag A its size needs is decoded (damaged), one byte less is refused.
TEST(Limits, FileMustHoldASixteenthOfFlagA) {
    for (bool colours_256 : {false, true}) {
        SCOPED_TRACE(colours_256 ? "256 colours" : "16 colours");
        size_t h = 0;
        std::vector<uint8_t> file = small_mag(&h, colours_256);
        // 1024 wide from x 0: 128 flag bytes a row (256 for 256 colours),
        // 16 (32) bytes of flag A a row.
        const int flag_a_per_row = colours_256 ? 32 : 16;
        put16(file, h + 4, 0);
        put16(file, h + 8, 1023);
        put16(file, h + 6, 0);
        const size_t size = file.size();
        // rows whose flag A is just 16 x size bytes
        const int rows = static_cast<int>(16 * size / flag_a_per_row);
        for (int extra : {0, 1}) {
            const int height = rows + extra;
            put16(file, h + 10, height - 1);
            picture::Picture out;
            picture::Result r = picture::decode(file.data(), file.size(), &out);
            if (16 * size >= size_t(flag_a_per_row) * height) {
                EXPECT_TRUE(r) << r.message;
                EXPECT_TRUE(out.damaged);
                EXPECT_EQ(out.indices.size(), size_t(1024) * height);
            } else {
                EXPECT_EQ(r.error, picture::Error::too_small) << height;
            }
        }
    }
}

// The same MAG file with its streams in another order: flag B, the pixel
// data, then flag A (the header's offsets say where each lies; flag A runs
// up to flag B in the encoder's order).
std::vector<uint8_t> flag_a_last(const std::vector<uint8_t>& file) {
    const size_t h = std::string(file.begin(), file.end()).find('\x1a') + 1;
    auto get = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | file[h + at + size_t(i)];
        return size_t(v);
    };
    auto put = [](std::vector<uint8_t>& f, size_t at, size_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    const size_t a = get(12), b = get(16), b_size = get(20), p = get(24), p_size = get(28);
    std::vector<uint8_t> out(file.begin(), file.begin() + long(h + a));
    out.insert(out.end(), file.begin() + long(h + b), file.begin() + long(h + b + b_size));
    out.insert(out.end(), file.begin() + long(h + p), file.begin() + long(h + p + p_size));
    out.insert(out.end(), file.begin() + long(h + a), file.begin() + long(h + b));
    put(out, h + 16, a);
    put(out, h + 24, a + b_size);
    put(out, h + 12, a + b_size + p_size);
    return out;
}

// Every cut of small files, at every length: an error for a header cut
// short, else the rows the file holds, damaged, and never a read outside
// the image (the sanitizer build checks that).  The cut file sits at the
// end of a block of its own length.
TEST(Cuts, EveryLength) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    magenc::Options padded;
    padded.pad_flag_b = true;
    magenc::Options no_copies;
    no_copies.codes = {};
    std::vector<Case> cases = {
        {"mag_16", magenc::encode(test_picture(5, 1, 27, 11, false))},
        {"mag_256", magenc::encode(test_picture(6, 0, 19, 13, true))},
        {"mag_16_padded", magenc::encode(test_picture(0, 0, 40, 6, false, 3), padded)},
        // No copies: flag A all clear, its 44 bits in 6 bytes, the last one
        // (4 bits) at the file's end, so that a cut of it changes no code.
        {"mag_16_flag_a_last",
         flag_a_last(magenc::encode(test_picture(5, 1, 27, 11, false, 1, {}), no_copies))},
    };
    for (bool kind_b : {false, true}) {
        magenc::MkiPicture m;
        m.kind_b = kind_b;
        m.pixels.assign(640 * 400, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 40; ++x) m.pixels[y * 640 + 300 + x] = uint8_t((x ^ y) & 15);
        cases.push_back({kind_b ? "mki_b" : "mki_a", magenc::encode_mki(m)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picture::Picture whole;
        ASSERT_TRUE(picture::decode(c.file.data(), c.file.size(), &whole));
        ASSERT_FALSE(whole.damaged);
        const size_t header_end = c.file[5] == '2'
                                      ? std::string(c.file.begin(), c.file.end()).find('\x1a') + 1 +
                                            32 + 3 * size_t(whole.header.colours)
                                      : 96;
        for (size_t length = 0; length < c.file.size(); ++length) {
            std::vector<uint8_t> cut(c.file.begin(), c.file.begin() + long(length));
            cut.shrink_to_fit();
            picture::Picture out;
            picture::Result r = picture::decode(cut.data(), cut.size(), &out);
            if (length < 8) {
                ASSERT_EQ(r.error, picture::Error::not_a_picture) << length;
            } else if (length < header_end) {
                ASSERT_EQ(r.error, picture::Error::header_cut) << length;
            } else {
                ASSERT_TRUE(r) << length << ": " << r.message;
                // Every byte an encoder writes is read: a cut file is damaged.
                ASSERT_TRUE(out.damaged) << length;
                ASSERT_EQ(out.indices.size(), whole.indices.size());
                ASSERT_EQ(out.palette, whole.palette);
            }
        }
    }
}

// A damaged MKI picture keeps the rows it holds: those before the cut.
TEST(Cuts, RowsBeforeTheCutStay) {
    magenc::MkiLayout layout;
    const magenc::MkiPicture m = test_mki(false, 9);
    const std::vector<uint8_t> file = magenc::encode_mki(m, {}, &layout);
    const int whole_rows = 150;
    std::vector<uint8_t> cut(file.begin(), file.begin() + layout.row_end[whole_rows - 1]);
    picture::Picture out;
    ASSERT_TRUE(picture::decode(cut.data(), cut.size(), &out));
    EXPECT_TRUE(out.damaged);
    const std::vector<uint8_t> kept(m.pixels.begin(), m.pixels.begin() + 640 * whole_rows);
    EXPECT_TRUE(same_indices(
        std::vector<uint8_t>(out.indices.begin(), out.indices.begin() + 640 * whole_rows), kept,
        640));
}

}  // namespace

namespace {

// A header refused for its size still tells what it says, for a reader of
// facts that shows them.
TEST(Errors, RefusedHeaderStillTellsItsSize) {
    size_t h = 0;
    std::vector<uint8_t> file = small_mag(&h, true);
    struct Case {
        int x_start, y_start, x_end, y_end;
        picture::Error error;
    };
    for (const Case& c : {Case{-32768, 0, 32767, 9, picture::Error::too_large},
                          Case{0, 0, 16383, 16383, picture::Error::too_small},
                          Case{50, 40, 10, 99, picture::Error::bad_size}}) {
        put16(file, h + 4, c.x_start);
        put16(file, h + 6, c.y_start);
        put16(file, h + 8, c.x_end);
        put16(file, h + 10, c.y_end);
        picture::Header header;
        picture::Result r = picture::read_header(file.data(), file.size(), &header);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(header.width, c.x_end - c.x_start + 1);
        EXPECT_EQ(header.height, c.y_end - c.y_start + 1);
        EXPECT_EQ(header.x_start, c.x_start);
        EXPECT_EQ(header.colours, 256);
        EXPECT_EQ(header.user, "quelo");
    }
}

}  // namespace
