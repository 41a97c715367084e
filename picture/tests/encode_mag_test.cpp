// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder's files are read back by a small decoder written here from
// the format's rules alone, so that a round trip shows the file is laid out
// as a MAG reader expects.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/magenc/magenc.h"

namespace {

// Checks the encoder's MAG files by reading them back with a separate decoder and by comparing
// known bytes. read_mag turns a file into a Decoded and throws when a stream overruns, is not used
// up or is out of place. expect_round_trip holds that result against both the source picture and
// the Layout the encoder reports, so a wrong report fails as well as a wrong file. make_picture
// and fill supply the sources from fixed seeds, which makes a failure repeatable. The remaining
// tests cover header bits, single copy codes, padding, large files and refusals.
struct Decoded {
    std::string text;  // from the signature up to the 1Ah
    size_t header = 0;
    uint8_t machine_type = 0, machine_flags = 0, screen_mode = 0;
    int x_start = 0, y_start = 0, x_end = 0, y_end = 0;
    uint32_t offsets[5] = {};  // flag A, flag B, flag B size, pixels, pixel size
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> pixels;  // x_start..x_end by y_start..y_end
    std::array<uint32_t, 16> code_counts{};
};

// Little-endian, built from the highest byte down: bytes 2c 01 give 0x01, then 0x012c, which is
// 300. Reading past the end throws from at(), which expect_round_trip reports as an unreadable
// file.
uint32_t le(const std::vector<uint8_t>& f, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | f.at(at + i);
    return v;
}

// Reads a MAG file the way a viewer does, with every stream read checked
// against the stream's recorded size; throws on anything malformed.
Decoded read_mag(const std::vector<uint8_t>& f) {
    // Each entry is how many cells to the left and how many rows up the source lies. Entry 0 is
    // never used as a vector, since code 0 means fresh pixel data. The table is written out here
    // and not taken from magenc, so that a wrong entry there shows up as a failure.
    static const int vectors[16][2] = {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1},
                                       {0, 2}, {1, 2}, {2, 2}, {0, 4}, {1, 4}, {2, 4},
                                       {0, 8}, {1, 8}, {2, 8}, {0, 16}};
    Decoded d;
    if (f.size() < 8 || std::string(f.begin(), f.begin() + 8) != "MAKI02  ")
        throw std::runtime_error("no signature");
    // The first 1Ah after the signature ends the text, so a text that held one would cut the
    // header short.
    size_t end = 8;
    while (f.at(end) != 0x1a) ++end;
    d.text.assign(f.begin(), f.begin() + end);
    // The offsets stored in the header count from h, not from the start of the file, which is why
    // h is added to each of them below.
    const size_t h = d.header = end + 1;
    if (f.at(h) != 0) throw std::runtime_error("header start not 0");
    d.machine_type = f.at(h + 1);
    d.machine_flags = f.at(h + 2);
    d.screen_mode = f.at(h + 3);
    // The cast restores the sign: ff ff reads as -1, not 65535.
    d.x_start = int16_t(le(f, h + 4, 2));
    d.y_start = int16_t(le(f, h + 6, 2));
    d.x_end = int16_t(le(f, h + 8, 2));
    d.y_end = int16_t(le(f, h + 10, 2));
    const uint32_t a_off = le(f, h + 12, 4), b_off = le(f, h + 16, 4), b_size = le(f, h + 20, 4);
    const uint32_t p_off = le(f, h + 24, 4), p_size = le(f, h + 28, 4);
    for (int i = 0; i < 5; ++i) d.offsets[i] = le(f, h + 12 + 4 * i, 4);
    const bool c256 = d.screen_mode & 0x80;
    const int entries = c256 ? 256 : 16;
    for (int i = 0; i < entries; ++i)
        d.palette.push_back({f.at(h + 32 + 3 * i), f.at(h + 33 + 3 * i), f.at(h + 34 + 3 * i)});
    // Flag A must follow the 32 header bytes and the palette at once: offset 80 with 16 colours,
    // 800 with 256. The last stream must end exactly at the end of the file.
    if (a_off != 32u + 3 * entries || b_off < a_off || p_off != b_off + b_size ||
        h + p_off + p_size != f.size())
        throw std::runtime_error("streams not laid out one after the other");

    // 16 colours: 8-pixel groups, a byte holds two pixels. 256 colours:
    // 4-pixel groups, a byte holds one pixel. Either way a group takes one
    // flag byte, that is two cells of two bytes.
    const int group = c256 ? 4 : 8;
    // Widens the columns to whole groups. With 16 colours, columns 13 to 32 become 8 to 39: 4 flag
    // bytes and 16 image bytes a row.
    const int first = d.x_start & -group, last = d.x_end | (group - 1);
    const int flag_bytes = (last - first + 1) / group;
    const int row_bytes = 4 * flag_bytes;
    const int rows = d.y_end - d.y_start + 1;
    // The flag line starts at zero and is kept from row to row, because flag B holds only the
    // changes against the row above.
    std::vector<uint8_t> image(size_t(row_bytes) * rows), flag_line(flag_bytes, 0);
    size_t a = h + a_off, b = h + b_off, p = h + p_off;
    // The mask is set once and not per row: flag A bits run on across row ends, so a row of 4 flag
    // bytes uses half a byte.
    int mask = 0x80;
    for (int y = 0; y < rows; ++y) {
        for (int j = 0; j < flag_bytes; ++j) {
            if (a >= h + b_off) throw std::runtime_error("flag A overrun");
            // A clear bit takes nothing from flag B and leaves this flag byte as it was in the row
            // above.
            if (f[a] & mask) {
                if (b >= h + b_off + b_size) throw std::runtime_error("flag B overrun");
                flag_line[j] ^= f[b++];
            }
            mask >>= 1;
            if (!mask) mask = 0x80, ++a;
            for (int half = 0; half < 2; ++half) {
                // The high half of a flag byte is the left cell, the low half the right one.
                const int code = half ? flag_line[j] & 15 : flag_line[j] >> 4;
                const int c = 2 * j + half;
                uint8_t* dst = &image[size_t(y) * row_bytes + 2 * c];
                ++d.code_counts[code];
                if (code == 0) {
                    if (p + 2 > f.size()) throw std::runtime_error("pixel data overrun");
                    dst[0] = f[p++];
                    dst[1] = f[p++];
                } else {
                    // Code 10 in row 6, cell 3 copies from row 2, cell 2. Every source lies above
                    // or to the left in the same row, so it has already been decoded; one outside
                    // the image is refused.
                    const int sy = y - vectors[code][1], sc = c - vectors[code][0];
                    if (sy < 0 || sc < 0) throw std::runtime_error("copy from outside");
                    const uint8_t* src = &image[size_t(sy) * row_bytes + 2 * sc];
                    dst[0] = src[0];
                    dst[1] = src[1];
                }
            }
        }
    }
    // The bits are rounded up to whole bytes over the whole image: 4 flag bytes by 3 rows are 12
    // bits, or 2 bytes.
    if (b_off - a_off != (size_t(flag_bytes) * rows + 7) / 8)
        throw std::runtime_error("flag A is not one bit per flag byte and row");
    // Flag B may leave one byte over, but only a zero that brings its size to an even number, as
    // the pad_flag_b option writes it.
    if (b != h + b_off + b_size && !(b + 1 == h + b_off + b_size && f[b] == 0 && b_size % 2 == 0))
        throw std::runtime_error("flag B not used up");
    if (p != f.size()) throw std::runtime_error("pixel data not used up");

    // With 16 colours the even column is the high half of the byte. The parity of the offset is
    // that of the column, since first is a multiple of 8.
    const auto pixel = [&](int y, int x) -> uint8_t {
        const int at = x - first;
        const uint8_t* row = &image[size_t(y) * row_bytes];
        return c256 ? row[at] : (at & 1) ? row[at / 2] & 15 : row[at / 2] >> 4;
    };
    // Keeps the picture's own pixels row by row and requires zeros in the columns that were added
    // to fill the groups.
    for (int y = 0; y < rows; ++y)
        for (int x = first; x <= last; ++x) {
            if (x >= d.x_start && x <= d.x_end)
                d.pixels.push_back(pixel(y, x));
            else if (pixel(y, x) != 0)
                throw std::runtime_error("pixel outside the picture is not 0");
        }
    return d;
}

magenc::Picture make_picture(bool c256, int x, int y, int w, int h) {
    magenc::Picture p;
    p.colours_256 = c256;
    p.x_start = int16_t(x);
    p.y_start = int16_t(y);
    p.width = w;
    p.height = h;
    // All pixels start as index 0, and the palette below gives each index a different colour, so
    // swapped entries are noticed.
    p.pixels.resize(size_t(w) * h);
    for (int i = 0; i < (c256 ? 256 : 16); ++i)
        p.palette.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13)});
    return p;
}

// Random pixels in short runs, with whole stretches repeated from rows
// above, so that both fresh cells and many kinds of copy occur.
void fill(magenc::Picture& p, unsigned seed) {
    std::mt19937 rng(seed);
    const int colours = p.colours_256 ? 256 : 16;
    for (int y = 0; y < p.height; ++y) {
        uint8_t* row = &p.pixels[size_t(y) * p.width];
        // One row in four, on average, repeats an earlier row whole.
        const int mode = int(rng() % 4);
        if (y > 0 && mode == 0) {
            // Reaches up to 16 rows back, as far as the longest copy vector, but never above the
            // first row: in row 3 it picks 1 to 3. The test for y > 0 also keeps the modulus from
            // being zero.
            const int dy = 1 + int(rng() % std::min(y, 16));
            std::copy_n(row - size_t(dy) * p.width, p.width, row);
            continue;
        }
        for (int x = 0; x < p.width;) {
            const uint8_t v = uint8_t(rng() % colours);
            // Runs are 1 to 9 pixels long and are cut at the end of the row.
            for (int n = 1 + int(rng() % 9); n > 0 && x < p.width; --n) row[x++] = v;
        }
    }
}

void expect_round_trip(const magenc::Picture& p, const magenc::Options& options = {}) {
    magenc::Layout layout;
    const std::vector<uint8_t> file = magenc::encode(p, options, &layout);
    Decoded d;
    try {
        d = read_mag(file);
    } catch (const std::exception& e) {
        // FAIL returns from this function, so a half-filled result is not compared.
        FAIL() << "unreadable file: " << e.what();
    }
    EXPECT_EQ(d.x_start, p.x_start);
    EXPECT_EQ(d.y_start, p.y_start);
    EXPECT_EQ(d.x_end, p.x_start + p.width - 1);
    EXPECT_EQ(d.y_end, p.y_start + p.height - 1);
    // Only the 256-colour and 200-line bits are compared here; the other mode bits are masked out.
    EXPECT_EQ(d.screen_mode & 0x81, (p.colours_256 ? 0x80 : 0) | (p.line_200 ? 1 : 0));
    EXPECT_EQ(d.header, layout.header);
    EXPECT_EQ(d.code_counts, layout.code_counts);
    EXPECT_EQ(d.offsets[0], layout.flag_a_offset);
    EXPECT_EQ(d.offsets[1], layout.flag_b_offset);
    EXPECT_EQ(d.offsets[2], layout.flag_b_size);
    EXPECT_EQ(d.offsets[3], layout.pixel_offset);
    EXPECT_EQ(d.offsets[4], layout.pixel_size);
    ASSERT_EQ(d.pixels.size(), p.pixels.size());
    EXPECT_TRUE(d.pixels == p.pixels) << "pixels differ after the round trip";
    EXPECT_EQ(d.palette, p.palette);
}

struct Shape {
    bool c256;
    int x, y, w, h;
};

class RoundTrip : public testing::TestWithParam<Shape> {};

TEST_P(RoundTrip, DecodesToThePicture) {
    const Shape s = GetParam();
    magenc::Picture p = make_picture(s.c256, s.x, s.y, s.w, s.h);
    // The seed follows from the shape, so each shape gets the same pixels on every run.
    fill(p, unsigned(s.x * 7919 + s.w * 31 + s.h));
    expect_round_trip(p);
}

// Besides full screens, the shapes include starts inside a group, a single pixel, a picture within
// one group (columns 13 to 15), pictures that end at column 1023, and one of 17 rows, the fewest
// in which a copy from 16 rows up can occur.
INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip,
                         testing::Values(Shape{false, 0, 0, 640, 400}, Shape{false, 13, 7, 20, 5},
                                         Shape{false, 13, 0, 3, 2}, Shape{false, 0, 0, 1, 1},
                                         Shape{false, 0, 0, 32, 3},  // 4 flag A bits a row
                                         Shape{false, 0, 0, 1024, 1024},
                                         Shape{false, 1017, 1020, 7, 4},
                                         Shape{true, 0, 0, 640, 480}, Shape{true, 4, 0, 8, 3},
                                         Shape{true, 13, 2, 10, 6}, Shape{true, 6, 0, 1, 17},
                                         Shape{true, 1021, 0, 3, 2},
                                         Shape{true, 0, 0, 1024, 1024}));

TEST(Encoder, WritesTheExactBytesOfASmallPicture) {
    magenc::Picture p = make_picture(false, 0, 0, 8, 2);
    p.pixels = {1, 2, 3, 4, 1, 2, 3, 4, 5, 5, 5, 5, 1, 2, 3, 4};
    p.comment = "hi";
    p.palette.assign(16, {0, 0, 0});
    p.palette[1] = {10, 20, 30};
    magenc::Layout layout;
    const std::vector<uint8_t> file = magenc::encode(p, {}, &layout);

    // Row 0: a fresh cell, then a copy of the cell to its left (code 1):
    // FlagLine 01h. Row 1: a fresh cell, then a copy of the cell above
    // (code 4): FlagLine 04h, XOR 05h. Both flag A bits are set.
    std::string expected_text = "MAKI02  QLO quelo             hi\x1a";
    std::vector<uint8_t> expected(expected_text.begin(), expected_text.end());
    // x_end is 7 and y_end 1. Flag A is at 32 + 48 = 80 and takes one byte, flag B is at 81 with 2
    // bytes, and the pixels are at 83 with 4.
    const uint8_t header[32] = {0,  0, 0, 0, 0, 0, 0, 0, 7,  0, 1, 0, 80, 0, 0, 0,
                                81, 0, 0, 0, 2, 0, 0, 0, 83, 0, 0, 0, 4,  0, 0, 0};
    expected.insert(expected.end(), header, header + 32);
    std::vector<uint8_t> palette(48, 0);
    // Entry 1 begins at byte 3, and its three values keep the order they have in the picture's
    // palette.
    palette[3] = 10, palette[4] = 20, palette[5] = 30;
    expected.insert(expected.end(), palette.begin(), palette.end());
    // c0 holds the two flag A bits, 01 and 05 are flag B, and the four bytes left are the fresh
    // cells of the two rows.
    for (uint8_t v : {0xc0, 0x01, 0x05, 0x12, 0x34, 0x55, 0x55}) expected.push_back(v);
    EXPECT_EQ(file, expected);
    // Signature 8, machine 4, user 18 and comment 2 make 32 bytes, and the 1Ah is the 33rd.
    EXPECT_EQ(layout.header, 33u);
    EXPECT_EQ(layout.flag_a_offset, 80u);
    EXPECT_EQ(layout.flag_b_offset, 81u);
    EXPECT_EQ(layout.flag_b_size, 2u);
    EXPECT_EQ(layout.pixel_offset, 83u);
    EXPECT_EQ(layout.pixel_size, 4u);
}

TEST(Encoder, WritesTheTextAndModeBits) {
    magenc::Picture p = make_picture(true, 0, 0, 4, 1);
    p.line_200 = p.digital_8 = true;
    p.machine = "PC";
    p.machine_type = 0x12;
    p.machine_flags = 0x34;
    p.user = "a user name longer than eighteen";
    p.comment = "\x83\x54\x83\x93\r\n  two";
    const Decoded d = read_mag(magenc::encode(p));
    // The machine name is padded to 4 bytes and the user name cut to 18, which ends it after
    // "longer"; the comment follows with its line break and spaces intact.
    EXPECT_EQ(d.text, "MAKI02  PC  a user name longer\x83\x54\x83\x93\r\n  two");
    EXPECT_EQ(d.screen_mode, 0x87);
    EXPECT_EQ(d.machine_type, 0x12);
    EXPECT_EQ(d.machine_flags, 0x34);
}

TEST(Encoder, UsesEachCopyCodeAndDecodesIt) {
    for (int code = 1; code <= 15; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        for (bool c256 : {false, true}) {
            magenc::Picture p = make_picture(c256, c256 ? 4 : 13, 0, 60, 40);
            std::mt19937 rng{unsigned(code)};
            const int colours = c256 ? 256 : 16, per_cell = c256 ? 2 : 4;
            for (auto& v : p.pixels) v = uint8_t(rng() % colours);
            // Make every other cell (by the file's cell grid) equal to its
            // source for this code.
            const int dx = magenc::copy_vectors[code][0], dy = magenc::copy_vectors[code][1];
            const int first = p.x_start & (c256 ? 3 : 7);  // pixels of the span before x_start
            uint32_t forced = 0;
            // Goes top down and left to right, so that a source which is itself a forced cell
            // already has its final pixels. In another order a later write could undo a match.
            // Starting at dy and dx + 1 keeps the source inside the image.
            for (int y = dy; y < p.height; ++y)
                for (int c = dx + 1; (c + 1) * per_cell <= first + p.width; c += 2) {
                    // A source cell that begins before x_start has pixels the picture does not
                    // store. With 16 colours first is 5, so cell 1, which begins at pixel 4, is
                    // passed over.
                    if ((c - dx) * per_cell < first) continue;
                    for (int k = 0; k < per_cell; ++k) {
                        // Turns a position in the cell grid into a picture column: cell 4, k = 0
                        // with 16 colours is 16 - 5 = 11.
                        const int x = c * per_cell + k - first;
                        p.pixels[size_t(y) * p.width + x] =
                            p.pixels[size_t(y - dy) * p.width + x - dx * per_cell];
                    }
                    ++forced;
                }
            ASSERT_GT(forced, 0u);
            magenc::Options only;
            // With a single code allowed, a forced match cannot be written as some other copy.
            only.codes = {code};
            magenc::Layout layout;
            magenc::encode(p, only, &layout);
            // At least, not exactly: cells that were not forced can match their source by chance.
            EXPECT_GE(layout.code_counts[code], forced);
            expect_round_trip(p, only);
            expect_round_trip(p);
        }
    }
}

TEST(Encoder, PadsFlagBToAnEvenLength) {
    magenc::Picture p = make_picture(false, 0, 0, 8, 1);
    p.pixels = {1, 2, 3, 4, 1, 2, 3, 4};  // one flag B byte
    magenc::Layout plain, padded;
    magenc::encode(p, {}, &plain);
    magenc::Options pad;
    pad.pad_flag_b = true;
    const std::vector<uint8_t> file = magenc::encode(p, pad, &padded);
    EXPECT_EQ(plain.flag_b_size, 1u);
    EXPECT_EQ(padded.flag_b_size, 2u);
    // The padding counts as part of flag B, so the pixel data moves along by one byte and no gap
    // is left between the streams.
    EXPECT_EQ(padded.pixel_offset, padded.flag_b_offset + 2);
    EXPECT_EQ(file[padded.header + padded.flag_b_offset + 1], 0);
    expect_round_trip(p, pad);
}

TEST(Encoder, WritesFilesLargerThan64K) {
    magenc::Picture p = make_picture(true, 0, 0, 1024, 1024);
    fill(p, 5);
    magenc::Layout layout;
    const std::vector<uint8_t> file = magenc::encode(p, {}, &layout);
    // Flag A alone takes 256 x 1024 / 8 = 32768 bytes here, and flag B carries the offset past
    // what 16 bits can hold.
    EXPECT_GT(layout.pixel_offset, 65536u);
    EXPECT_GT(file.size(), 3u * 65536);
    EXPECT_TRUE(read_mag(file).pixels == p.pixels);
}

TEST(Encoder, RefusesPicturesItCannotWrite) {
    std::vector<magenc::Picture> bad;
    bad.push_back(make_picture(false, 32767, 0, 2, 1));  // x_end beyond 16 bits
    bad.push_back(make_picture(false, 0, 0, 8, 2));
    // One pixel short of width times height.
    bad.back().pixels.pop_back();
    bad.push_back(make_picture(false, 0, 0, 8, 1));
    // 16 is the first index that 16 colours do not have.
    bad.back().pixels[3] = 16;
    bad.push_back(make_picture(false, 0, 0, 8, 1));
    bad.back().palette.resize(17);
    bad.push_back(make_picture(false, 0, 0, 8, 1));
    // A 1Ah inside the comment would end the text early for a reader.
    bad.back().comment = "a\x1a";
    for (const auto& p : bad) EXPECT_THROW(magenc::encode(p), std::invalid_argument);
    magenc::Options zero;
    // Code 0 stands for fresh pixels and names no copy, so it is refused even next to a valid
    // code.
    zero.codes = {1, 0};
    EXPECT_THROW(magenc::encode(make_picture(false, 0, 0, 8, 1), zero), std::invalid_argument);
}

}  // namespace
