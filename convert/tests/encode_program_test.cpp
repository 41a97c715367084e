// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-convert --to mag and --to mki, run as a user runs it: pictures in,
// files out, read back by the picture library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/tests/convert_test_support.h"
#include "picture/picture.h"

namespace {

using namespace convert_test;

// Pictures go in as files, the converter runs on them in a scratch directory, and its output is
// decoded and compared with the source. Tests build a source with pattern or gradient and store it
// through write_png or magenc::encode. They then call convert with that directory as its working
// directory, so names on the command line are relative to it. decode_file reads results back, and
// a decoding error there does not stop the calling test. Status 0 means success, 1 that a file
// failed, 2 that the command line was refused. Several tests run the converter repeatedly on one
// directory, so later runs depend on files left by earlier ones.
picture::Picture decode_file(const std::string& path) {
    const std::string bytes = read_file(path);
    picture::Picture p;
    const picture::Result r =
        picture::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &p);
    EXPECT_TRUE(r) << path << ": " << r.message;
    return p;
}

// An indexed or RGB PNG through libpng's simple API.
void write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
               const std::vector<std::array<uint8_t, 3>>& palette = {}, bool with_alpha = false) {
    // libpng's simple API needs the structure zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    // Declared outside the branch because the write below still reads it. Left empty, it makes
    // that call pass a null colour map, as the RGB formats need.
    std::vector<uint8_t> colormap;
    if (!palette.empty()) {
        // In this format a pixel is one index byte, and the colour map holds three bytes an entry,
        // so 16 colours flatten to 48 bytes.
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = png_uint_32(palette.size());
        for (const auto& c : palette) colormap.insert(colormap.end(), c.begin(), c.end());
    } else {
        image.format = with_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    }
    // A row stride of 0 tells libpng that rows follow each other without padding. A failed ASSERT
    // leaves this helper but not the test that called it.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0,
                                        colormap.empty() ? nullptr : colormap.data()))
        << image.message;
}

// A full-colour gradient: red across, green down, blue both ways.
std::vector<uint8_t> gradient(int width, int height) {
    std::vector<uint8_t> rgb;
    // Both sides must be at least 2, or a division by zero follows. For 96 x 64 the last pixel
    // gets red 95 * 255 / 95 = 255, green 63 * 255 / 63 = 255 and blue 158 * 255 / 158 = 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)),
                                   uint8_t((x + y) * 255 / (width + height - 2))});
    return rgb;
}

// Gives a test its own directory, removed afterwards even when an assertion ended the test early.
// Tests that compare the whole directory listing rely on it starting empty.
class EncodeProgram : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override { dir = fresh_directory("encode"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
};

// An indexed PNG of at most 16 (or 256) colours keeps its indices and its
// palette exactly, at the position given.
TEST_F(EncodeProgram, AnIndexedPngKeepsItsIndicesAndPalette) {
    for (bool colours_256 : {false, true}) {
        SCOPED_TRACE(colours_256 ? "256 colours" : "16 colours");
        // A width of 123 is no multiple of 8, so the exact comparison of indices below would also
        // show padding columns that came back as pixels.
        const magenc::Picture p = pattern(123, 45, colours_256, 3);
        write_png(at("in.png"), p.width, p.height, p.pixels, rgb_palette(p.palette));
        const RunResult run = convert({"--to", "mag", "--position=24,8", "in.png"}, {}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const picture::Picture got = decode_file(at("in.mag"));
        EXPECT_EQ(got.header.colours, colours_256 ? 256 : 16);
        EXPECT_EQ(got.header.x_start, 24);
        EXPECT_EQ(got.header.y_start, 8);
        EXPECT_TRUE(got.indices == p.pixels);
        EXPECT_EQ(got.palette, rgb_palette(p.palette));
        // The second round runs without --force and would be refused if the first round's in.mag
        // were still there.
        std::filesystem::remove(at("in.mag"));
    }
}

// Any other picture gets colours chosen for it: of the 4,096 (each channel
// a multiple of 17) by default, as many as asked for, each dither.
TEST_F(EncodeProgram, AFullColourGradientGetsColoursOf4096) {
    write_png(at("g.png"), 96, 64, gradient(96, 64));
    // The options to add, the number of different indices expected in the result, and whether its
    // colours must come from the 4,096.
    struct Case {
        std::vector<std::string> options;
        size_t colours;
        bool of_4096;
    };
    const Case cases[] = {
        {{}, 16, true},
        {{"--dither=none"}, 16, true},
        {{"--dither=ordered"}, 16, true},
        {{"--colours=8"}, 8, true},
        {{"--colours=1"}, 1, true},
        {{"--colours=200", "--palette=full"}, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options[0]);
        // All cases write the same g.mag, so the runs after the first need --force. The options
        // are added behind the file name and must be accepted there too.
        std::vector<std::string> args = {"--to", "mag", "--force", "g.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = convert(args, {}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const picture::Picture got = decode_file(at("g.mag"));
        // The header gives the size of the palette, not the number of colours used: 8 asked for is
        // stored as 16, and 200 as 256.
        EXPECT_EQ(got.header.colours, c.colours <= 16 ? 16 : 256);
        std::vector<bool> used(256, false);
        size_t distinct = 0;
        // An index adds 1 when first met and is then marked, so 3, 3, 5 adds 1, 0, 1 and gives 2.
        // The comma makes the test of used[v] come before the marking.
        for (uint8_t v : got.indices) distinct += !used[v], used[v] = true;
        EXPECT_EQ(distinct, c.colours);  // a smooth gradient takes every colour it is given
        // Palette entries that no pixel uses are left out of this check. Multiples of 17 from 0 to
        // 255 are 16 levels a channel, and 16 * 16 * 16 is 4,096.
        bool multiples = true;
        for (size_t i = 0; i < 256; ++i)
            if (used[i])
                for (uint8_t v : got.palette[i]) multiples = multiples && v % 17 == 0;
        if (c.of_4096) {
            EXPECT_TRUE(multiples);
        }
    }
}

// MAG -> PNG -> MAG keeps the pixels and texts; a MAG or MKI re-encoded
// keeps them too in a file no larger.
TEST_F(EncodeProgram, RoundTripsKeepPixelsAndTexts) {
    // The texts are set as code page 932 bytes, the form the header's user and comment fields are
    // compared in below.
    magenc::Picture p = pattern(200, 100, false, 5);
    p.user = "\x82\xdc\x82\xab";                              // まき
    p.comment = "\x97\x5b\x8f\xc4\x82\xaf\r\n  second line";  // 夕焼け
    write_file(at("a.mag"), magenc::encode(p, {{}, false}));  // every cell from the pixel data
    ASSERT_EQ(convert({"a.mag"}, {}, dir).status, 0);
    // This leg has just the PNG to work from, so the texts have to travel inside it. The output
    // directory keeps the source a.mag from being the target.
    ASSERT_EQ(convert({"--to", "mag", "-o", "back", "a.png"}, {}, dir).status, 0);
    ASSERT_EQ(convert({"--to", "mag", "-o", "again", "a.mag"}, {}, dir).status, 0);
    for (const std::string& path : {at("back/a.mag"), at("again/a.mag")}) {
        SCOPED_TRACE(path);
        const picture::Picture got = decode_file(path);
        EXPECT_TRUE(got.indices == p.pixels);
        EXPECT_EQ(got.header.user, p.user);
        EXPECT_EQ(got.header.comment, p.comment);
        // The comparison is strict: a.mag was encoded without copying cells, so an encoding that
        // finds repeats in the pattern has to come out smaller.
        EXPECT_LT(std::filesystem::file_size(path), std::filesystem::file_size(at("a.mag")));
    }
}

// The first two rounds ask for one kind each and record the file sizes. The third names no kind
// and must give a file as small as the smaller of those, so the order of the rounds matters.
TEST_F(EncodeProgram, MkiOfEitherKindOrTheSmaller) {
    const magenc::Picture p = pattern(640, 400, false, 9);
    write_png(at("m.png"), 640, 400, p.pixels, rgb_palette(p.palette));
    size_t sizes[2] = {};
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> args = {"--to", "mki", "--force", "--comment=夜の街", "m.png"};
        // One letter is upper case and the other lower, so both spellings must be accepted.
        if (k < 2) args.push_back(k == 0 ? "--kind=A" : "--kind=b");
        const RunResult run = convert(args, {}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const picture::Picture got = decode_file(at("m.mki"));
        EXPECT_TRUE(got.indices == p.pixels);
        EXPECT_EQ(got.header.comment_utf8, "夜の街");
        const size_t size = std::filesystem::file_size(at("m.mki"));
        if (k < 2) {
            EXPECT_EQ(got.header.format, k == 0 ? picture::Format::mki_a : picture::Format::mki_b);
            sizes[k] = size;
        } else {
            EXPECT_EQ(size, std::min(sizes[0], sizes[1]));
        }
    }
}

// --line-200 stores every other row; a PNG of pixels twice as tall as
// wide (--keep-rows) is taken as it stands.
TEST_F(EncodeProgram, LinesOf200) {
    // The 50 rows are those stored. Doubled for display they make l.png 100 rows high, while
    // kept/l.png holds 50.
    magenc::Picture p = pattern(64, 50, false, 2);
    p.line_200 = true;
    write_file(at("l.mag"), magenc::encode(p));
    ASSERT_EQ(convert({"l.mag"}, {}, dir).status, 0);  // rows doubled
    ASSERT_EQ(convert({"--keep-rows", "-o", "kept", "l.mag"}, {}, dir).status, 0);
    ASSERT_EQ(convert({"--to", "mag", "--line-200", "-o", "halved", "l.png"}, {}, dir).status, 0);
    // No --line-200 is given here, yet the header must have the flag set: it has to come from the
    // pixel aspect in the PNG. The separate directory keeps this result from meeting halved/l.mag.
    ASSERT_EQ(convert({"--to", "mag", "-o", "halved/kept", "kept/l.png"}, {}, dir).status, 0);
    for (const std::string& path : {at("halved/l.mag"), at("halved/kept/l.mag")}) {
        const picture::Picture got = decode_file(path);
        EXPECT_TRUE(got.header.line_200) << path;
        EXPECT_EQ(got.header.height, 50) << path;
        EXPECT_TRUE(got.indices == p.pixels) << path;
    }
}

// Never over a file without --force, never a partial file, and a batch
// goes on after a file that fails, with status 1.
TEST_F(EncodeProgram, FailuresAmongGoodFiles) {
    const magenc::Picture p = pattern(32, 16, false, 1);
    write_png(at("a.png"), 32, 16, p.pixels, rgb_palette(p.palette));
    write_png(at("c.png"), 32, 16, p.pixels, rgb_palette(p.palette));
    // The explicit length covers the 8 bytes of the PNG signature and 12 bytes of text, so the
    // file starts like a PNG and then holds no proper chunk.
    write_file(at("b.png"), std::string("\x89PNG\r\n\x1a\n-- cut short", 20));
    // Stands where c.png's output would go, so that input fails because of its target although the
    // picture itself is good.
    write_file(at("c.mag"), std::string("keep me"));
    RunResult run = convert({"--to", "mag", "a.png", "b.png", "c.png"}, {}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("quelo-convert: b.png: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quelo-convert: c.png: c.mag exists (use --force)"), std::string::npos)
        << run.err;
    EXPECT_TRUE(decode_file(at("a.mag")).indices == p.pixels);
    EXPECT_EQ(read_file(at("c.mag")), "keep me");
    EXPECT_FALSE(std::filesystem::exists(at("b.mag")));
    // Comparing the whole listing also catches a file left under a name that the checks above do
    // not ask about.
    EXPECT_EQ(directory_files(dir),
              (std::vector<std::string>{"a.mag", "a.png", "b.png", "c.mag", "c.png"}));
    // A chunk that claims more bytes than the file holds (here 1.9 GB) is
    // refused before anything is taken for it.
    std::string png = read_file(at("a.png"));
    // A chunk starts with its length, high byte first, then its type. 70 48 59 73 in hex is
    // 1,883,789,683 bytes.
    const std::string claim = std::string("\x70\x48\x59\x73", 4) + "tEXt";
    // The closing IEND chunk has no data and takes 12 bytes: length, type and checksum. Inserting
    // before it puts the claim where a reader expects the next chunk.
    png.insert(png.size() - 12, claim);
    write_file(at("d.png"), png);
    run = convert({"--to", "mag", "d.png"}, {}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelo-convert: d.png: the PNG file is cut short\n");
    std::filesystem::remove(at("d.png"));
    // A re-encoded picture never replaces itself.
    run = convert({"--to", "mag", "--force", "a.mag"}, {}, dir);
    // The a.mag used here was written by the first run of this test. Its output would have the
    // same name in the same directory, and --force does not lift that refusal.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelo-convert: a.mag: a.mag is an input of this run, not replaced\n");
}

TEST_F(EncodeProgram, TextsTheCodePageLacksAreRefusedByName) {
    const magenc::Picture p = pattern(16, 8, false, 1);
    write_png(at("t.png"), 16, 8, p.pixels, rgb_palette(p.palette));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The comment's first character already has no code there, and the message names it. The user
    // name is 22 ASCII characters of one byte each, 4 over the limit. The last case fails on the
    // picture's size, not on a text.
    const Case cases[] = {
        {{"--to", "mag", "--comment=안녕", "t.png"},
         "quelo-convert: t.png: the comment holds \"안\" (U+C548), which code page 932 lacks\n"},
        {{"--to", "mag", "--user=a name of twenty bytes", "t.png"},
         "quelo-convert: t.png: the user name takes 22 bytes in code page 932, more than the 18 "
         "it has room for\n"},
        {{"--to", "mki", "t.png"},
         "quelo-convert: t.png: an MKI picture is 640 x 400 pixels, not 16 x 8\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = convert(c.args, {}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(directory_files(dir), std::vector<std::string>{"t.png"});
    }
    // Texts that the code page does hold are converted from UTF-8, and the line feed is stored as
    // CR LF: 6 bytes, 2 for the line end, then 6 more.
    const RunResult run =
        convert({"--to", "mag", "--comment=夕焼け\n二行目", "--user=まき", "t.png"}, {}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const picture::Picture got = decode_file(at("t.mag"));
    EXPECT_EQ(got.header.comment, "\x97\x5b\x8f\xc4\x82\xaf\r\n\x93\xf1\x8d\x73\x96\xda");
    EXPECT_EQ(got.header.user_utf8, "まき");
}

// The cases are an unknown format, an encoding option without --to, values that are refused,
// options that do not suit the chosen format, and --info together with --to. No a.png is made, and
// the status must be 2, not the 1 of a file that failed.
TEST_F(EncodeProgram, WrongCommandLines) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--to", "gif", "a.png"},
                                               {"--colours=8", "a.png"},
                                               {"--to", "mag", "--colours=0", "a.png"},
                                               {"--to", "mag", "--dither=random", "a.png"},
                                               {"--to", "mag", "--position=1024,0", "a.png"},
                                               {"--to", "mag", "--kind=A", "a.png"},
                                               {"--to", "mki", "--position=8,0", "a.png"},
                                               {"--to", "mki", "--colours=17", "a.png"},
                                               {"--to", "mag", "--info", "a.png"}}) {
        // The message reads two arguments, so a case added to the list needs at least two.
        EXPECT_EQ(convert(args, {}, dir).status, 2) << args[0] << " " << args[1];
    }
}

}  // namespace
