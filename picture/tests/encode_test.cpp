// SPDX-License-Identifier: GPL-3.0-or-later
// The library's encoder: its files are the smallest the format allows (held
// against an exhaustive search over the copy codes of tiny pictures), and
// random pictures of every kind come back whole from both of the project's
// readings, the library's and the viewer's on the virtual PC.
#include "picture/encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "picture/format.h"
#include "picture/tests/picture_fixture.h"
#include "picture/tests/viewer_screen.h"

namespace {

using picture::Format;

// Pixels in short runs, with stretches repeated from rows above and from
// the left, so that many kinds of copy match; colours: how many are used.
void fill(picture::Picture& p, std::mt19937& rng, int colours) {
    const int w = p.header.width;
    p.indices.assign(size_t(w) * size_t(p.header.height), 0);
    for (int y = 0; y < p.header.height; ++y) {
        uint8_t* row = p.indices.data() + size_t(y) * size_t(w);
        const int mode = int(rng() % 4);
        if (y > 0 && mode == 0) {
            const int dy = 1 + int(rng() % unsigned(std::min(y, 17)));
            std::copy_n(row - size_t(dy) * size_t(w), w, row);
            continue;
        }
        for (int x = 0; x < w;) {
            const uint8_t v = uint8_t(rng() % unsigned(colours));
            for (int n = 1 + int(rng() % 6); n > 0 && x < w; --n) row[x++] = v;
        }
    }
}

picture::Picture mag_picture(int x, int y, int w, int h, int colours) {
    picture::Picture p;
    p.header.format = Format::mag;
    p.header.x_start = x;
    p.header.y_start = y;
    p.header.width = w;
    p.header.height = h;
    p.header.colours = colours;
    for (int i = 0; i < colours; ++i)
        p.palette.push_back({uint8_t(i * 37 + 11), uint8_t(i * 73 + 5), uint8_t(i * 151 + 90)});
    return p;
}

std::vector<uint8_t> encoded(const picture::Picture& p, const picture::EncodeOptions& o = {}) {
    std::vector<uint8_t> file;
    const picture::Result r = picture::encode(p, &file, o);
    EXPECT_TRUE(r) << r.message;
    return file;
}

// ---- The smallest file, against an exhaustive search ----

// The cells of a picture's rows as the format lays them out: 16 colours in
// flag bytes of 8 pixels, 256 colours of 4; two cells of 2 bytes a flag
// byte; span pixels outside the picture 0.
struct Cells {
    int flag_bytes = 0, rows = 0;
    std::vector<uint32_t> value;  // the cell's two bytes, rows * 2 * flag_bytes
    uint32_t at(int y, int c) const {
        return value[size_t(y) * 2 * size_t(flag_bytes) + size_t(c)];
    }
};

Cells cells_of(const picture::Picture& p) {
    const picture::Header& h = p.header;
    const int group = h.colours == 256 ? 4 : 8, cell_pixels = group / 2;
    const int first = h.x_start & ~(group - 1), last = (h.x_start + h.width - 1) | (group - 1);
    Cells c;
    c.flag_bytes = (last - first + 1) / group;
    c.rows = h.height;
    c.value.assign(size_t(c.rows) * 2 * size_t(c.flag_bytes), 0);
    for (int y = 0; y < h.height; ++y)
        for (int x = first; x <= last; ++x) {
            const int inside = x >= h.x_start && x < h.x_start + h.width;
            const uint32_t v =
                inside ? p.indices[size_t(y) * size_t(h.width) + size_t(x - h.x_start)] : 0;
            const int s = x - first;
            uint32_t& cell =
                c.value[size_t(y) * 2 * size_t(c.flag_bytes) + size_t(s / cell_pixels)];
            cell = cell << (h.colours == 256 ? 8 : 4) | v;
        }
    return c;
}

// The codes that may stand for cell (y, c): 0, and each copy code whose
// source lies in the picture and holds the same two bytes.
std::vector<int> codes_for(const Cells& cells, int y, int c) {
    std::vector<int> codes = {0};
    for (int v = 1; v < 16; ++v) {
        const int dx = picture::format::copy_vectors[size_t(v)][0];
        const int dy = picture::format::copy_vectors[size_t(v)][1];
        if (y >= dy && c >= dx && cells.at(y - dy, c - dx) == cells.at(y, c)) codes.push_back(v);
    }
    return codes;
}

// The fewest bytes of flag B and pixel data any choice of codes gives: every
// choice is tried.  A cell of code 0 costs its 2 bytes of pixel data, a
// flag byte a flag B byte when it differs from the one above (0 above the
// first row).  Returns -1 when there are more than limit choices.
long cheapest_by_search(const Cells& cells, long limit) {
    const int per_row = 2 * cells.flag_bytes;
    std::vector<std::vector<int>> options;
    double choices = 1;
    for (int y = 0; y < cells.rows; ++y)
        for (int c = 0; c < per_row; ++c) {
            options.push_back(codes_for(cells, y, c));
            choices *= double(options.back().size());
        }
    if (choices > double(limit)) return -1;
    std::vector<int> chosen(options.size());
    long best = -1;
    std::function<void(size_t)> walk = [&](size_t i) {
        if (i == options.size()) {
            long cost = 0;
            for (size_t k = 0; k < chosen.size(); ++k) cost += chosen[k] == 0 ? 2 : 0;
            for (int y = 0; y < cells.rows; ++y)
                for (int j = 0; j < cells.flag_bytes; ++j) {
                    const size_t at = size_t(y) * size_t(per_row) + 2 * size_t(j);
                    const int byte = chosen[at] << 4 | chosen[at + 1];
                    const int above = y == 0 ? 0
                                             : chosen[at - size_t(per_row)] << 4 |
                                                   chosen[at + 1 - size_t(per_row)];
                    cost += byte != above;
                }
            if (best < 0 || cost < best) best = cost;
            return;
        }
        for (int code : options[i]) {
            chosen[i] = code;
            walk(i + 1);
        }
    };
    walk(0);
    return best;
}

// The bytes of flag B and pixel data of a file, from its header.
long streams_of(const std::vector<uint8_t>& file) {
    const size_t header = size_t(std::find(file.begin(), file.end(), 0x1A) - file.begin()) + 1;
    auto le32 = [&](size_t at) {
        return long(file[at]) | long(file[at + 1]) << 8 | long(file[at + 2]) << 16 |
               long(file[at + 3]) << 24;
    };
    const long flag_b_size = le32(header + 20), pixel_size = le32(header + 28);
    EXPECT_EQ(long(file.size()), long(header) + le32(header + 24) + pixel_size);
    return flag_b_size + pixel_size;
}

TEST(SmallestFile, NoChoiceOfCodesGivesASmallerFile) {
    struct Shape {
        int colours, x, w, h, used_colours;
    };
    // Tiny pictures of 16 and 256 colours, on and off the grid of flag
    // bytes, with few colours so that many codes match.
    const Shape shapes[] = {{16, 0, 8, 5, 2},  {16, 0, 8, 6, 3},  {16, 3, 7, 4, 2},
                            {16, 0, 16, 3, 2}, {16, 5, 9, 3, 2},  {256, 0, 4, 6, 2},
                            {256, 0, 8, 3, 2}, {256, 2, 5, 4, 2}, {16, 0, 8, 18, 1},
                            {256, 1, 2, 17, 1}};
    std::mt19937 rng(7);
    int searched = 0;
    for (const Shape& s : shapes) {
        for (int k = 0; k < 40; ++k) {
            picture::Picture p = mag_picture(s.x, 0, s.w, s.h, s.colours);
            fill(p, rng, s.used_colours);
            const long best = cheapest_by_search(cells_of(p), 2'000'000);
            if (best < 0) continue;  // too many choices to try them all
            ++searched;
            const std::vector<uint8_t> file = encoded(p);
            SCOPED_TRACE(std::to_string(s.colours) + " colours, " + std::to_string(s.w) + " x " +
                         std::to_string(s.h) + " at x " + std::to_string(s.x) + ", picture " +
                         std::to_string(k));
            ASSERT_EQ(streams_of(file), best);
            const picture::Picture back = picture_test::decode_ok(file);
            ASSERT_TRUE(back.indices == p.indices);
        }
    }
    EXPECT_GT(searched, 250);
}

// With some codes left out, the file is the smallest those codes allow,
// and a code left out never appears.
TEST(SmallestFile, OnlyTheAllowedCodes) {
    std::mt19937 rng(11);
    for (uint16_t allowed : {uint16_t(0), uint16_t(1u << 1), uint16_t(1u << 4 | 1u << 6),
                             uint16_t(0xFFFE & ~(1u << 1 | 1u << 4))}) {
        picture::EncodeOptions o;
        o.mag_codes = allowed;
        for (int k = 0; k < 20; ++k) {
            picture::Picture p = mag_picture(0, 0, 8, 5, 16);
            fill(p, rng, 2);
            picture::EncodeLayout layout;
            std::vector<uint8_t> file;
            ASSERT_TRUE(picture::encode(p, &file, o, &layout));
            for (int v = 1; v < 16; ++v) {
                if ((allowed & (1u << v)) == 0) {
                    EXPECT_EQ(layout.code_counts[size_t(v)], 0u) << v;
                }
            }
            ASSERT_TRUE(picture_test::decode_ok(file).indices == p.indices);
        }
    }
}

// ---- Round trips through both readings ----

std::string random_text(std::mt19937& rng, size_t most) {
    // Printable ASCII, Shift-JIS pairs, CR LF; never 00h or 1Ah.
    static const char* pieces[] = {"a", "Z", " ", "\r\n", "\x83\x54", "\x82\xa0", "\x8c\xce", "7"};
    std::string text;
    const size_t n = rng() % (most + 1);
    while (text.size() < n) {
        const std::string piece = pieces[rng() % 8];
        if (text.size() + piece.size() > n) break;
        text += piece;
    }
    return text;
}

// decode(encode(p)) is p, field by field.
void expect_same_picture(const picture::Picture& got, const picture::Picture& want) {
    const picture::Header &g = got.header, &w = want.header;
    EXPECT_EQ(g.format, w.format);
    EXPECT_EQ(g.width, w.width);
    EXPECT_EQ(g.height, w.height);
    EXPECT_EQ(g.x_start, w.x_start);
    EXPECT_EQ(g.y_start, w.y_start);
    EXPECT_EQ(g.colours, w.colours);
    EXPECT_EQ(g.line_200, w.line_200);
    EXPECT_EQ(g.digital_8, w.digital_8);
    EXPECT_EQ(g.never_dither, w.never_dither);
    EXPECT_EQ(g.machine_type, w.machine_type);
    EXPECT_EQ(g.machine_flags, w.machine_flags);
    EXPECT_EQ(g.screen_mode, w.screen_mode);
    EXPECT_EQ(g.machine, w.machine);
    EXPECT_EQ(g.user, w.user);
    EXPECT_EQ(g.comment, w.comment);
    EXPECT_EQ(got.palette, want.palette);
    EXPECT_FALSE(got.damaged);
    EXPECT_TRUE(picture_test::same_indices(got.indices, want.indices, w.width));
}

// Returns whether the viewer's reading was compared too (the picture fits
// its screen).
bool expect_both_readings(const std::vector<uint8_t>& file, const picture::Picture& want) {
    const picture::Picture got = picture_test::decode_ok(file);
    expect_same_picture(got, want);
    if (!viewer_screen::fits(got.header, true)) return false;
    EXPECT_TRUE(viewer_screen::show(file.data(), file.size()));
    EXPECT_EQ(viewer_screen::compare(got), "");
    return true;
}

TEST(RoundTrip, RandomMagPicturesComeBackFromBothReadings) {
    std::mt19937 rng(2026);
    int on_screen = 0;
    for (int k = 0; k < 120; ++k) {
        const int colours = rng() % 2 ? 256 : 16;
        // Sizes from one pixel to the largest; most small, some whole screens.
        const int w = k % 17 == 0 ? 1024 : 1 + int(rng() % (k % 5 == 0 ? 700 : 40));
        const int h = k % 23 == 0 ? 1024 : 1 + int(rng() % (k % 7 == 0 ? 500 : 40));
        const int x = int(rng() % unsigned(1025 - w)), y = int(rng() % unsigned(1025 - h));
        picture::Picture p = mag_picture(x, y, w, h, colours);
        fill(p, rng, int(1 + rng() % unsigned(colours)));
        picture::Header& hd = p.header;
        hd.line_200 = rng() % 2;
        hd.digital_8 = rng() % 2;
        hd.machine_type = uint8_t(rng());
        hd.machine_flags = uint8_t(rng());
        // The screen mode's bits without a flag of their own (3-6) are kept.
        hd.screen_mode = uint8_t((rng() & 0x78) | (hd.line_200 ? 1 : 0) | (hd.digital_8 ? 6 : 0) |
                                 (colours == 256 ? 0x80 : 0));
        hd.machine = std::string("PC98").substr(0, rng() % 5);
        hd.machine.resize(4, ' ');  // the reader gives the 4 bytes as they stand
        hd.user = random_text(rng, 18);
        while (!hd.user.empty() && hd.user.back() == ' ') hd.user.pop_back();
        hd.comment = random_text(rng, 300);
        SCOPED_TRACE("picture " + std::to_string(k) + ": " + std::to_string(colours) +
                     " colours, " + std::to_string(w) + " x " + std::to_string(h) + " at (" +
                     std::to_string(x) + ", " + std::to_string(y) + ")");
        on_screen += expect_both_readings(encoded(p), p);
    }
    EXPECT_GT(on_screen, 80);
}

TEST(RoundTrip, RandomMkiPicturesComeBackFromBothReadings) {
    std::mt19937 rng(98);
    for (int k = 0; k < 12; ++k) {
        picture::Picture p;
        picture::Header& h = p.header;
        h.format = k % 2 ? Format::mki_b : Format::mki_a;
        h.width = 640;
        h.height = 400;
        h.line_200 = rng() % 2;
        h.never_dither = rng() % 2;
        h.screen_mode = uint8_t((h.line_200 ? 1 : 0) | (h.never_dither ? 2 : 0));
        h.comment = random_text(rng, picture::mki_text_bytes);
        for (int i = 0; i < 16; ++i)
            p.palette.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
        fill(p, rng, int(1 + rng() % 16));
        SCOPED_TRACE("MKI picture " + std::to_string(k));
        EXPECT_TRUE(expect_both_readings(encoded(p), p));
    }
}

// ---- What the encoder refuses ----

TEST(Refused, PicturesNoFormatHolds) {
    struct Case {
        const char* what;
        std::function<void(picture::Picture&)> spoil;
    };
    const Case cases[] = {
        {"left of the screen", [](picture::Picture& p) { p.header.x_start = -8; }},
        {"above the screen", [](picture::Picture& p) { p.header.y_start = -1; }},
        {"x_end 1024", [](picture::Picture& p) { p.header.x_start = 1024 - 7; }},
        {"y_end 1024", [](picture::Picture& p) { p.header.y_start = 1024 - 3; }},
        {"empty", [](picture::Picture& p) { p.header.width = 0, p.indices.clear(); }},
        {"an index beyond 16 colours", [](picture::Picture& p) { p.indices[5] = 16; }},
        {"too few indices", [](picture::Picture& p) { p.indices.pop_back(); }},
        {"17 palette entries", [](picture::Picture& p) { p.palette.resize(17); }},
        {"32 colours", [](picture::Picture& p) { p.header.colours = 32; }},
        {"a machine code of 5 bytes", [](picture::Picture& p) { p.header.machine = "PC98x"; }},
        {"a user name of 19 bytes",
         [](picture::Picture& p) { p.header.user = std::string(19, 'u'); }},
        {"a 1Ah in the comment", [](picture::Picture& p) { p.header.comment = "a\x1a"; }},
        {"a 00h in the user name",
         [](picture::Picture& p) { p.header.user = std::string("a\0b", 3); }},
        {"an MKI picture of 640 x 399",
         [](picture::Picture& p) {
             p.header.format = Format::mki_a;
             p.header.width = 640, p.header.height = 399;
             p.indices.assign(640 * 399, 0);
         }},
        {"an MKI header text of 24 bytes",
         [](picture::Picture& p) {
             p.header.format = Format::mki_b;
             p.header.width = 640, p.header.height = 400;
             p.indices.assign(640 * 400, 0);
             p.header.comment = std::string(24, 't');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        picture::Picture p = mag_picture(0, 0, 8, 4, 16);
        p.indices.assign(32, 1);
        ASSERT_TRUE(!encoded(p).empty());
        c.spoil(p);
        std::vector<uint8_t> file = {1, 2, 3};
        const picture::Result r = picture::encode(p, &file);
        EXPECT_EQ(r.error, picture::Error::bad_picture);
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(file.empty());
    }
}

}  // namespace
