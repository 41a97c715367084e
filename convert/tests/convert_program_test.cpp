// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-convert as a user runs it: pictures in, PNG files out, compared
// pixel by pixel with what the encoder was given.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <set>

#include "convert/tests/convert_test_support.h"

namespace {

using convert_test::convert;
using convert_test::difference;
using convert_test::Png;
using convert_test::read_png;
using convert_test::RunResult;
namespace fs = std::filesystem;

const std::string source_dir = QUELO_SOURCE_DIR;
// The shared pictures beside the source tree (QUELO_SHARED_DIR elsewhere,
// for a work tree of its own).
const std::string shared_dir =
    std::getenv("QUELO_SHARED_DIR") ? std::getenv("QUELO_SHARED_DIR") : source_dir + "/../shared";

std::string mag_file(const std::string& path, const magenc::Picture& p) {
    const std::vector<uint8_t> bytes = magenc::encode(p);
    convert_test::write_file(path, bytes);
    return path;
}

class Convert : public ::testing::Test {
protected:
    void SetUp() override {
        dir = convert_test::fresh_directory(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// Every bundled sample, converted, against the picture its encoder was
// given: make_samples draws each again (every build draws the same bytes)
// with the PNG of what it encoded, and the bundled file is that file.
TEST_F(Convert, EverySampleIsThePictureItWasDrawnAs) {
    const struct {
        const char* name;
        bool line_200;
    } samples[] = {{"sunset.mag", false}, {"spheres.mag", false}, {"bars200.mag", true},
                   {"wide.mag", false},   {"tall.mag", false},    {"night.mki", false},
                   {"tiles.mki", false}};
    std::set<std::string> listed, present;
    for (const auto& s : samples) listed.insert(s.name);
    for (const auto& entry : fs::directory_iterator(source_dir + "/samples"))
        if (entry.path().extension() == ".mag" || entry.path().extension() == ".mki")
            present.insert(entry.path().filename().string());
    EXPECT_EQ(listed, present) << "a sample this test does not know";

    fs::create_directories(at("drawn"));
    fs::create_directories(at("png"));
    const RunResult made = convert_test::run(
        {convert_test::build_path("make_samples"), at("drawn"), "--png", at("png")});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const auto& s : samples) {
        const std::string sample = source_dir + "/samples/" + s.name;
        EXPECT_TRUE(convert_test::read_file(sample) ==
                    convert_test::read_file(at("drawn/") + s.name))
            << "samples/" << s.name << " is not what make_samples draws";
        const RunResult run = convert({"-o", at("out"), sample});
        EXPECT_EQ(run.status, 0) << s.name << ": " << run.err;
        EXPECT_EQ(run.err, "");
        const std::string stem = fs::path(s.name).stem().string();
        Png drawn, converted;
        ASSERT_TRUE(read_png(at("png/") + stem + ".png", &drawn));
        ASSERT_TRUE(read_png(at("out/") + stem + ".png", &converted)) << s.name;
        EXPECT_EQ(difference(converted, drawn.pixels, drawn.width, drawn.height, drawn.palette,
                             s.line_200 ? 2 : 1),
                  "")
            << s.name;
    }
}

// The pictures of an encoder that is not ours, against the PNG of exactly
// what it encoded; the 200-line one both ways.
TEST_F(Convert, IndependentPicturesAreWhatTheirEncoderWasGiven) {
    const std::string folder = shared_dir + "/independent-pictures";
    if (!fs::exists(folder)) GTEST_SKIP() << folder << " is not there";
    const struct {
        const char* name;
        bool line_200;
    } pictures[] = {{"plasma_640x400_16", false},        {"plasma_640x400_256", false},
                    {"blocks_1024x768_256", false},      {"blocks_800x600_16", false},
                    {"plasma_640x200_16_200line", true}, {"blocks_96x1000_16_tall", false}};
    for (const auto& p : pictures) {
        Png expected;
        ASSERT_TRUE(read_png(folder + "/" + p.name + ".png", &expected)) << p.name;
        for (const bool keep_rows : {false, true}) {
            std::vector<std::string> args = {"-o", at(keep_rows ? "kept" : "out"),
                                             folder + "/" + p.name + ".mag"};
            if (keep_rows) args.insert(args.begin(), "--keep-rows");
            const RunResult run = convert(args);
            EXPECT_EQ(run.status, 0) << p.name << ": " << run.err;
            Png png;
            ASSERT_TRUE(read_png(at(keep_rows ? "kept/" : "out/") + p.name + ".png", &png));
            const int repeat = p.line_200 && !keep_rows ? 2 : 1;
            EXPECT_EQ(difference(png, expected.pixels, expected.width, expected.height,
                                 expected.palette, repeat),
                      "")
                << p.name << (keep_rows ? " --keep-rows" : "");
            EXPECT_EQ(png.bit_depth, expected.palette.size() > 16 ? 8 : 4) << p.name;
            EXPECT_EQ(png.has_phys, p.line_200 && keep_rows) << p.name;
            if (png.has_phys) {
                EXPECT_EQ(png.phys_x, 2u);
                EXPECT_EQ(png.phys_y, 1u);
            }
        }
    }
}

// The two real pictures, when they are there, against the viewer's own
// reading of them (its decoders, on the virtual PC): each pixel the colour
// the PC's screen shows, the palette's 8 bits through the DAC's 6.
TEST_F(Convert, RealPicturesAreWhatTheViewerShows) {
    const std::string folder = shared_dir + "/real-pictures";
    if (!fs::exists(folder)) GTEST_SKIP() << folder << " is not there";
    const struct {
        const char* name;
        int width, height;
    } pictures[] = {{"MOYO.MAG", 256, 256}, {"TITLE.MAG", 384, 100}};
    auto shown = [](uint8_t v) { return uint8_t((v >> 2 << 2) | (v >> 6)); };
    for (const auto& p : pictures) {
        const RunResult run = convert({"-o", at("out"), folder + "/" + p.name});
        EXPECT_EQ(run.status, 0) << p.name << ": " << run.err;
        Png png;
        ASSERT_TRUE(read_png(at("out/") + fs::path(p.name).stem().string() + ".png", &png));
        ASSERT_EQ(png.width, p.width);
        ASSERT_EQ(png.height, p.height);
        ASSERT_EQ(png.bit_depth, 4);

        const std::string shots = at(std::string("shots-") + p.name);
        fs::create_directories(shots);
        const RunResult viewer = convert_test::run(
            {convert_test::build_path("quelo"), "-w1", folder + "/" + p.name}, {}, {},
            {"PATH=/usr/bin:/bin", "HOME=/tmp", "QUELO_DISPLAY=png:" + shots});
        ASSERT_EQ(viewer.status, 0) << viewer.err;
        const std::vector<std::string> files = convert_test::directory_files(shots);
        ASSERT_EQ(files.size(), 1u);
        Png screen;
        ASSERT_TRUE(read_png(shots + "/" + files[0], &screen));
        int differences = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const auto colour = png.rgb(x, y);
                const std::array<uint8_t, 3> expected = {shown(colour[0]), shown(colour[1]),
                                                         shown(colour[2])};
                differences += screen.rgb(x, y) != expected;
            }
        EXPECT_EQ(differences, 0) << p.name;
    }
}

// Sizes and positions: widths that are no multiple of 8 (nor of 4), rows
// whose span starts left of the picture, a picture larger than every
// screen, and the 200-line flag, both ways.
TEST_F(Convert, GeometryAndColoursOfEncodedPictures) {
    const struct {
        int width, height, x_start;
        bool colours_256, line_200;
    } cases[] = {
        {1, 1, 0, false, false},      {37, 5, 3, false, false},     {37, 5, 5, true, false},
        {250, 3, 7, true, false},     {13, 7, 0, false, true},      {123, 11, 2, true, true},
        {1024, 1024, 0, true, false}, {1000, 999, 9, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        magenc::Picture p = convert_test::pattern(c.width, c.height, c.colours_256, n);
        p.x_start = int16_t(c.x_start);
        p.line_200 = c.line_200;
        const std::string name = "g" + std::to_string(n++);
        mag_file(at(name + ".mag"), p);
        for (const bool keep_rows : {false, true}) {
            const std::string out = at(keep_rows ? "kept" : "out");
            const RunResult run = keep_rows ? convert({"--keep-rows", "-o", out, at(name + ".mag")})
                                            : convert({"-o", out, at(name + ".mag")});
            EXPECT_EQ(run.status, 0) << run.err;
            Png png;
            ASSERT_TRUE(read_png(out + "/" + name + ".png", &png)) << name;
            EXPECT_EQ(difference(png, p, c.line_200 && !keep_rows ? 2 : 1), "")
                << c.width << "x" << c.height << " at " << c.x_start << (keep_rows ? " kept" : "");
            EXPECT_EQ(png.bit_depth, c.colours_256 ? 8 : 4);
            EXPECT_EQ(png.has_phys, c.line_200 && keep_rows);
            if (png.has_phys) {
                EXPECT_EQ(png.phys_x, 2u);
                EXPECT_EQ(png.phys_y, 1u);
                EXPECT_EQ(png.phys_unit, PNG_RESOLUTION_UNKNOWN);
            }
        }
    }
}

// The user name and the comment (Shift-JIS in the file) in the PNG as
// UTF-8 text, lines ended by LF; an MKI's header text as its comment.
TEST_F(Convert, TextOfTheFileInThePng) {
    // ユーザー, and 日本語の説明 / 2行目 with CR LF
    const std::string user = "\x83\x86\x81\x5b\x83\x55\x81\x5b";
    const std::string comment =
        "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x90\xe0\x96\xbe\r\n  2\x8d\x73\x96\xda";
    magenc::Picture p = convert_test::pattern(40, 8, false);
    p.user = user;
    p.comment = comment;
    mag_file(at("t.mag"), p);
    magenc::Picture bare = convert_test::pattern(40, 8, false);
    bare.user = "";
    mag_file(at("bare.mag"), bare);
    magenc::MkiPicture mki;
    mki.pixels.assign(640 * 400, 3);
    mki.palette = p.palette;
    mki.text = "\x83\x65\x83\x58\x83\x67";  // テスト
    convert_test::write_file(at("m.mki"), magenc::encode_mki(mki));
    ASSERT_EQ(convert({at("t.mag"), at("bare.mag"), at("m.mki")}).status, 0);

    std::string expected_comment = convert_test::utf8_of_cp932(comment);
    expected_comment.replace(expected_comment.find("\r\n"), 2, "\n");
    const struct {
        const char* png;
        std::map<std::string, std::string> texts;
    } cases[] = {
        {"t.png", {{"Author", convert_test::utf8_of_cp932(user)}, {"Comment", expected_comment}}},
        {"bare.png", {}},
        {"m.png", {{"Comment", convert_test::utf8_of_cp932(mki.text)}}},
    };
    for (const auto& c : cases) {
        Png png;
        ASSERT_TRUE(read_png(at(c.png), &png));
        std::map<std::string, std::string> texts;
        for (const auto& [key, text] : png.texts) {
            texts[key] = text.text;
            EXPECT_TRUE(text.international) << key << " is no iTXt";
        }
        EXPECT_EQ(texts, c.texts) << c.png;
    }
}

// A file cut inside its pixel data: the rows it holds, the line that says
// so, exit status 1.  The encoder writes the pixel data of a picture's
// first k rows as the start of the whole picture's, so a cut there keeps
// exactly k rows.
TEST_F(Convert, CutFilesGiveTheRowsTheyHold) {
    const magenc::Picture p = convert_test::pattern(200, 60, false, 3);
    magenc::Layout layout;
    const std::vector<uint8_t> whole = magenc::encode(p, {}, &layout);
    for (const int rows : {1, 17, 59}) {
        magenc::Picture top = p;
        top.height = rows;
        top.pixels.resize(size_t(p.width) * rows);
        magenc::Layout top_layout;
        const std::vector<uint8_t> part = magenc::encode(top, {}, &top_layout);
        const size_t pixels = layout.header + layout.pixel_offset;
        ASSERT_LT(top_layout.pixel_size, layout.pixel_size);
        ASSERT_TRUE(std::equal(part.end() - top_layout.pixel_size, part.end(),
                               whole.begin() + long(pixels)));
        const std::string name = "cut" + std::to_string(rows) + ".mag";
        convert_test::write_file(
            at(name), std::vector<uint8_t>(whole.begin(),
                                           whole.begin() + long(pixels + top_layout.pixel_size)));
        const RunResult run = convert({name}, {}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quelo-convert: " + name + ": damaged, converted what it holds\n");
        Png png;
        ASSERT_TRUE(read_png(at("cut" + std::to_string(rows) + ".png"), &png));
        ASSERT_EQ(png.height, p.height);
        EXPECT_EQ(difference(png, top.pixels, p.width, rows, convert_test::rgb_palette(p.palette))
                      .substr(0, 4),
                  "size")
            << "only the size differs: the rows held are right";
        for (int y = 0; y < rows; ++y)
            ASSERT_TRUE(
                std::equal(png.row(y), png.row(y) + p.width, &p.pixels[size_t(y) * p.width]))
                << "row " << y << " of " << rows;
    }

    magenc::MkiPicture mki;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) mki.pixels.push_back(uint8_t((x / 3 + y / 5 + x * y) % 16));
    mki.palette = p.palette;
    magenc::MkiLayout mki_layout;
    const std::vector<uint8_t> mki_whole = magenc::encode_mki(mki, {}, &mki_layout);
    for (const int rows : {1, 250}) {
        const std::string name = "mki" + std::to_string(rows) + ".mki";
        convert_test::write_file(
            at(name), std::vector<uint8_t>(mki_whole.begin(),
                                           mki_whole.begin() + mki_layout.row_end[rows - 1]));
        const RunResult run = convert({name}, {}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quelo-convert: " + name + ": damaged, converted what it holds\n");
        Png png;
        ASSERT_TRUE(read_png(at("mki" + std::to_string(rows) + ".png"), &png));
        ASSERT_EQ(png.height, 400);
        for (int y = 0; y < rows; ++y)
            ASSERT_TRUE(std::equal(png.row(y), png.row(y) + 640, &mki.pixels[size_t(y) * 640]))
                << "row " << y << " of " << rows;
    }
}

// A file cut inside its header or palette is refused: one line, exit
// status 1, and no file of any name left behind.
TEST_F(Convert, HeaderCutShortLeavesNoFile) {
    const std::vector<uint8_t> whole = magenc::encode(convert_test::pattern(64, 8, true));
    const struct {
        size_t length;
        const char* what;  // the message's start after the name, empty: any
    } cases[] = {{0, "not a MAG or MKI picture"},
                 {7, "not a MAG or MKI picture"},
                 {20, ""},
                 {40, ""},
                 {80 + 3 * 100, ""}};
    for (const auto& c : cases) {
        const std::string d = at("case" + std::to_string(c.length));
        fs::create_directories(d);
        convert_test::write_file(
            d + "/x.mag", std::vector<uint8_t>(whole.begin(), whole.begin() + long(c.length)));
        const RunResult run = convert({"x.mag"}, {}, d);
        EXPECT_EQ(run.status, 1) << c.length;
        EXPECT_EQ(run.err.rfind("quelo-convert: x.mag: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.what), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(convert_test::directory_files(d), std::vector<std::string>{"x.mag"}) << c.length;
    }
}

TEST_F(Convert, AnExistingFileIsLeftUnlessForced) {
    const magenc::Picture p = convert_test::pattern(24, 4, false);
    mag_file(at("a.mag"), p);
    convert_test::write_file(at("a.png"), std::string("precious"));
    const RunResult refused = convert({"a.mag"}, {}, dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quelo-convert: a.mag: a.png exists (use --force)\n");
    EXPECT_EQ(convert_test::read_file(at("a.png")), "precious");
    EXPECT_EQ(convert_test::directory_files(dir), (std::vector<std::string>{"a.mag", "a.png"}));

    const RunResult forced = convert({"--force", "a.mag"}, {}, dir);
    EXPECT_EQ(forced.status, 0) << forced.err;
    Png png;
    ASSERT_TRUE(read_png(at("a.png"), &png));
    EXPECT_EQ(difference(png, p), "");
    EXPECT_EQ(convert_test::directory_files(dir), (std::vector<std::string>{"a.mag", "a.png"}));
}

// Failing files among good ones: a line each, in the files' order however
// many run at once, the good ones converted, exit status 1.
TEST_F(Convert, FailingFilesAmongGoodOnes) {
    std::vector<std::string> args;
    std::string expected_err;
    std::vector<std::pair<std::string, magenc::Picture>> good;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "p" + std::to_string(i / 10) + std::to_string(i % 10);
        if (i % 7 == 3) {
            convert_test::write_file(at(name + ".mag"), std::string("no picture at all"));
            expected_err += "quelo-convert: " + name + ".mag: not a MAG or MKI picture\n";
        } else if (i % 7 == 5) {
            expected_err +=
                "quelo-convert: " + name + ".mag: cannot open: No such file or directory\n";
        } else {
            good.emplace_back(name, convert_test::pattern(30 + i, 6 + i % 4, i % 2 == 0, i));
            mag_file(at(name + ".mag"), good.back().second);
        }
        args.push_back(name + ".mag");
    }
    for (const char* jobs : {"1", "8"}) {
        std::vector<std::string> words = {"-j", jobs, "-o", std::string("out") + jobs};
        words.insert(words.end(), args.begin(), args.end());
        const RunResult run = convert(words, {}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, expected_err) << "-j " << jobs;
        EXPECT_EQ(convert_test::directory_files(at(std::string("out") + jobs)).size(), good.size());
        for (const auto& [name, picture] : good) {
            Png png;
            ASSERT_TRUE(read_png(at(std::string("out") + jobs + "/" + name + ".png"), &png))
                << name;
            EXPECT_EQ(difference(png, picture), "") << name;
        }
    }
}

// Folders: pictures found by their content whatever their names, other
// files passed over in silence, subdirectories with -r, and -o laid out
// as the folder is.
TEST_F(Convert, FoldersArePicturesByContent) {
    fs::create_directories(at("pics/sub"));
    const magenc::Picture a = convert_test::pattern(16, 4, false, 1),
                          b = convert_test::pattern(17, 5, true, 2),
                          c = convert_test::pattern(18, 6, false, 3);
    mag_file(at("pics/a.mag"), a);
    mag_file(at("pics/B.MAG"), b);
    mag_file(at("pics/noext"), c);
    convert_test::write_file(at("pics/readme.txt"), std::string("MAKI0 and text"));
    magenc::MkiPicture mki;
    mki.pixels.assign(640 * 400, 0);
    for (size_t k = 0; k < mki.pixels.size(); k += 7) mki.pixels[k] = uint8_t(k % 16);
    convert_test::write_file(at("pics/sub/d.mki"), magenc::encode_mki(mki));
    convert_test::write_file(at("pics/sub/notes"), std::string(""));

    const std::vector<std::string> flat = {"pics/B.MAG",      "pics/B.png",     "pics/a.mag",
                                           "pics/a.png",      "pics/noext",     "pics/noext.png",
                                           "pics/readme.txt", "pics/sub/d.mki", "pics/sub/notes"};
    RunResult run = convert({"pics"}, {}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(convert_test::directory_files(dir), flat);

    run = convert({"-r", "pics", "-o", "out"}, {}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> with_out = flat;
    for (const char* f : {"out/B.png", "out/a.png", "out/noext.png", "out/sub/d.png"})
        with_out.push_back(f);
    std::sort(with_out.begin(), with_out.end());
    EXPECT_EQ(convert_test::directory_files(dir), with_out);
    const struct {
        const char* png;
        const magenc::Picture* picture;
    } cases[] = {{"out/a.png", &a}, {"out/B.png", &b}, {"out/noext.png", &c}, {"pics/a.png", &a}};
    for (const auto& k : cases) {
        Png png;
        ASSERT_TRUE(read_png(at(k.png), &png));
        EXPECT_EQ(difference(png, *k.picture), "") << k.png;
    }
    Png png;
    ASSERT_TRUE(read_png(at("out/sub/d.png"), &png));
    EXPECT_EQ(
        difference(png, mki.pixels, 640, 400, std::vector<std::array<uint8_t, 3>>(16, {0, 0, 0})),
        "");

    // Again with --force: the PNGs of the first run are replaced.
    run = convert({"--force", "pics"}, {}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // A non-picture named on the command line is not passed over.
    run = convert({"pics/readme.txt"}, {}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelo-convert: pics/readme.txt: not a MAG or MKI picture\n");
}

// Two inputs whose PNG would be the same file: the later one fails, the
// same way on every run.
TEST_F(Convert, TwoPicturesForOnePngTheLaterFails) {
    const magenc::Picture p = convert_test::pattern(16, 4, false, 1);
    mag_file(at("x.mag"), p);
    magenc::MkiPicture mki;
    mki.pixels.assign(640 * 400, 1);
    convert_test::write_file(at("x.mki"), magenc::encode_mki(mki));
    const RunResult run = convert({"x.mag", "x.mki"}, {}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelo-convert: x.mki: x.png is also the PNG of x.mag\n");
    Png png;
    ASSERT_TRUE(read_png(at("x.png"), &png));
    EXPECT_EQ(difference(png, p), "");

    // A file of the run at another's PNG path is not replaced by it, --force
    // or not, however it was named: by the same path, by another path to
    // the same file, as a picture found in a folder, as the input itself
    // under a second name (a hard link).
    const std::string picture_bytes = convert_test::bytes_of(magenc::encode(p));
    const std::vector<std::string> inputs = {"y.mag", "y.png", "z.mag", "z.png"};
    const struct {
        std::vector<std::string> args;
        const char* err;
        std::vector<std::string> written;
    } cases[] = {
        {{"--force", "d/y.mag", "d/y.png"},
         "quelo-convert: d/y.mag: d/y.png is an input of this run, not replaced\n",
         {"y.png.png"}},
        {{"d/y.mag", "./d/y.png"},
         "quelo-convert: d/y.mag: d/y.png (./d/y.png) is an input of this run, not replaced\n",
         {"y.png.png"}},
        {{"-f", "d"},
         "quelo-convert: d/y.mag: d/y.png is an input of this run, not replaced\n"
         "quelo-convert: d/z.mag: d/z.png (d/z.mag) is an input of this run, not replaced\n",
         {"y.png.png", "z.png.png"}},
        {{"-f", "d/z.mag"},
         "quelo-convert: d/z.mag: d/z.png (d/z.mag) is an input of this run, not replaced\n",
         {}},
    };
    for (const auto& c : cases) {
        fs::remove_all(at("d"));
        fs::create_directories(at("d"));
        convert_test::write_file(at("d/y.png"), picture_bytes);
        mag_file(at("d/y.mag"), convert_test::pattern(8, 2, false));
        convert_test::write_file(at("d/z.mag"), picture_bytes);
        fs::create_hard_link(at("d/z.mag"), at("d/z.png"));
        const RunResult forced = convert(c.args, {}, dir);
        EXPECT_EQ(forced.status, 1) << c.args[1];
        EXPECT_EQ(forced.err, c.err);
        EXPECT_EQ(convert_test::read_file(at("d/y.png")), picture_bytes) << c.args[1];
        EXPECT_EQ(convert_test::read_file(at("d/z.png")), picture_bytes) << c.args[1];
        std::vector<std::string> files = inputs;
        files.insert(files.end(), c.written.begin(), c.written.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(convert_test::directory_files(at("d")), files) << c.args[1];
    }
    // Named, it is an input even when it is no picture; found in a folder,
    // such a file is the PNG of an earlier run, replaced with --force.
    fs::create_directories(at("e"));
    mag_file(at("e/o.mag"), p);
    convert_test::write_file(at("e/o.png"), std::string("an earlier PNG"));
    const RunResult named = convert({"-f", "e/o.mag", "e/o.png"}, {}, dir);
    EXPECT_EQ(named.err,
              "quelo-convert: e/o.mag: e/o.png is an input of this run, not replaced\n"
              "quelo-convert: e/o.png: not a MAG or MKI picture\n");
    EXPECT_EQ(convert_test::read_file(at("e/o.png")), "an earlier PNG");
    const RunResult found = convert({"-f", "e"}, {}, dir);
    EXPECT_EQ(found.status, 0) << found.err;
    Png replaced;
    ASSERT_TRUE(read_png(at("e/o.png"), &replaced));
    EXPECT_EQ(difference(replaced, p), "");
}

TEST_F(Convert, StandardInputToStandardOutput) {
    const magenc::Picture p = convert_test::pattern(333, 77, true, 5);
    const RunResult run = convert({"-"}, convert_test::bytes_of(magenc::encode(p)), dir);
    EXPECT_EQ(run.status, 0) << run.err;
    Png png;
    ASSERT_TRUE(convert_test::read_png_bytes(run.out, &png));
    EXPECT_EQ(difference(png, p), "");
    EXPECT_EQ(convert_test::directory_files(dir), std::vector<std::string>{});

    // A pipe named as a file: read once, from its first byte.
    const RunResult named_pipe =
        convert({"-o", "out", "/dev/stdin"}, convert_test::bytes_of(magenc::encode(p)), dir);
    EXPECT_EQ(named_pipe.status, 0) << named_pipe.err;
    Png from_pipe;
    ASSERT_TRUE(read_png(at("out/stdin.png"), &from_pipe));
    EXPECT_EQ(difference(from_pipe, p), "");
    fs::remove_all(at("out"));

    const RunResult wrong = convert({"-"}, "GIF89a...", dir);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "quelo-convert: -: not a MAG or MKI picture\n");
}

// --info: one block a file, what the header says, the texts in UTF-8.
TEST_F(Convert, InfoTellsWhatTheHeaderSays) {
    magenc::Picture p = convert_test::pattern(100, 50, true);
    p.x_start = 8;
    p.y_start = 16;
    p.line_200 = true;
    p.machine = "PC98";
    p.machine_type = 0x12;
    p.machine_flags = 0x34;
    p.user = "\x83\x86\x81\x5b\x83\x55\x81\x5b";
    p.comment = "\x93\xfa\x96\x7b\r\n  \x8c\xea\x1b[2J\r\n";
    mag_file(at("a.mag"), p);
    magenc::MkiPicture mki;
    mki.kind_b = true;
    mki.never_dither = true;
    mki.pixels.assign(640 * 400, 0);
    mki.text = "\x83\x65\x83\x58\x83\x67";
    convert_test::write_file(at("b.mki"), magenc::encode_mki(mki));
    convert_test::write_file(at("c.txt"), std::string("text"));

    const std::string expected =
        "a.mag\n"
        "  format:   MAG\n"
        "  size:     100 x 50 at 8, 16\n"
        "  colours:  256\n"
        "  flags:    200-line (screen mode 81h)\n"
        "  machine:  \"PC98\", type 12h, flags 34h\n"
        "  user:     " +
        convert_test::utf8_of_cp932(p.user) +
        "\n"
        "  comment:  " +
        convert_test::utf8_of_cp932("\x93\xfa\x96\x7b") +
        "\n"
        "            " +
        convert_test::utf8_of_cp932("  \x8c\xea") +
        "^[[2J\n"
        "\n"
        "b.mki\n"
        "  format:   MKI (MAKI01B, rows XOR-ed 4 apart)\n"
        "  size:     640 x 400 at 0, 0\n"
        "  colours:  16\n"
        "  flags:    never dither (extension flags 02h)\n"
        "  comment:  " +
        convert_test::utf8_of_cp932(mki.text) + "\n";
    const RunResult run = convert({"--info", "a.mag", "b.mki", "c.txt"}, {}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "quelo-convert: c.txt: not a MAG or MKI picture\n");
    EXPECT_EQ(convert_test::directory_files(dir),
              (std::vector<std::string>{"a.mag", "b.mki", "c.txt"}));

    // In a folder, the files that are no pictures leave no trace.
    fs::create_directories(at("d"));
    convert_test::write_file(at("d/0-notes"), std::string("notes"));
    fs::copy_file(at("a.mag"), at("d/a.mag"));
    fs::copy_file(at("b.mki"), at("d/b.mki"));
    const RunResult folder = convert({"--info", "d"}, {}, dir);
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(folder.out, "d/" + expected.substr(0, expected.find("\nb.mki\n") + 1) + "d/" +
                              expected.substr(expected.find("\nb.mki\n") + 1));

    const RunResult piped = convert({"--info", "-"}, convert_test::read_file(at("b.mki")), dir);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, "-" + expected.substr(expected.find("\nb.mki\n") + 6));
}

TEST_F(Convert, CommandLine) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out_start;
        const char* err_start;
    } cases[] = {
        {{"--version"}, 0, "quelo-convert " QUELO_VERSION "\n", ""},
        {{"--help"}, 0, "Usage: quelo-convert [OPTION]... FILE...\n", ""},
        {{}, 2, "", "quelo-convert: no files given\n"},
        {{"--bogus", "a.mag"}, 2, "", "quelo-convert: unknown option '--bogus'\n"},
        {{"-x", "a.mag"}, 2, "", "quelo-convert: unknown option '-x'\n"},
        {{"a.mag", "-o"}, 2, "", "quelo-convert: option '-o' needs an argument\n"},
        {{"-j", "0", "a.mag"}, 2, "", "quelo-convert: not a number of jobs: '0'\n"},
        {{"-", "-"}, 2, "", "quelo-convert: standard input ('-') named more than once\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = convert(c.args, {}, dir);
        EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(run.out.substr(0, std::strlen(c.out_start)), c.out_start);
        EXPECT_EQ(run.err.substr(0, std::strlen(c.err_start)), c.err_start);
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
    EXPECT_EQ(convert_test::directory_files(dir), std::vector<std::string>{});
}

// The converter is libpng and the C and C++ runtimes (linked statically,
// or shared): no window, no terminal graphics.
TEST(ConvertProgram, LinksNeitherSdlNorChafa) {
    for (const char* program : {"quelo-convert", "quelo-thumbnailer"}) {
        const RunResult run =
            convert_test::run({"/usr/bin/ldd", convert_test::build_path(program)});
        const std::string said = run.out + run.err;
        EXPECT_TRUE(said.find("libc.so") != std::string::npos ||
                    said.find("not a dynamic executable") != std::string::npos)
            << said;
        EXPECT_EQ(said.find("SDL"), std::string::npos) << said;
        EXPECT_EQ(said.find("chafa"), std::string::npos) << said;
    }
}

// Runs argv with a terminal for its standard input, output and error, typed
// typed into it: what the terminal showed, and the exit status.
std::pair<std::string, int> run_on_terminal(std::vector<std::string> argv,
                                            const std::string& typed = {}) {
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return {"forkpty failed", -1};
    if (pid == 0) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (!typed.empty() && write(terminal, typed.data(), typed.size()) < 0) return {"", -1};
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, size_t(n));
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    return {seen, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// On a terminal a run of many files keeps a count on standard error, and
// clears it at the end.
TEST_F(Convert, ProgressOnATerminal) {
    std::vector<std::string> argv = {convert_test::build_path("quelo-convert"), "-j", "2"};
    for (int i = 0; i < 5; ++i) {
        mag_file(at("p" + std::to_string(i) + ".mag"), convert_test::pattern(20, 4, false, i));
        argv.push_back(at("p" + std::to_string(i) + ".mag"));
    }
    const auto [seen, status] = run_on_terminal(argv);
    EXPECT_EQ(status, 0) << seen;
    EXPECT_NE(seen.find("quelo-convert: 0 of 5 files"), std::string::npos) << seen;
    EXPECT_NE(seen.find("quelo-convert: 5 of 5 files"), std::string::npos) << seen;
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(fs::exists(at("p" + std::to_string(i) + ".png")));
}

// "-" is no picture typed in on a terminal: refused, nothing waited for
// (the end of input typed, Ctrl-D, would end a wait).
TEST_F(Convert, StandardInputOnATerminalIsRefused) {
    const auto [seen, status] =
        run_on_terminal({convert_test::build_path("quelo-convert"), "-"}, "\x04");
    EXPECT_EQ(status, 1) << seen;
    EXPECT_NE(seen.find("quelo-convert: -: standard input is a terminal"), std::string::npos)
        << seen;
    const auto [info_seen, info_status] =
        run_on_terminal({convert_test::build_path("quelo-convert"), "--info", "-"}, "\x04");
    EXPECT_EQ(info_status, 1) << info_seen;
    EXPECT_NE(info_seen.find("quelo-convert: -: standard input is a terminal"), std::string::npos)
        << info_seen;
}

}  // namespace

// Pictures whose PNG paths differ in letter case only (a.mag and A.MAG, a
// folder Sub and a folder sub): where the output folder tells case apart
// each is written; on FAT, which does not, the later of each pair fails,
// naming the earlier, and the earlier's PNG is its own, with --force or
// without, on a first run and on a second.  The rule alone holds on any
// folder: a.mag and A.MAG are never the same file on the way in.
TEST_F(Convert, OutputsThatDifferInCaseOnly) {
    const magenc::Picture pictures[4] = {
        convert_test::pattern(16, 4, false, 1), convert_test::pattern(17, 5, true, 2),
        convert_test::pattern(18, 6, false, 3), convert_test::pattern(19, 7, true, 4)};
    const char* names[4] = {"in/A.MAG", "in/a.mag", "in/Sub/b.mag", "in/sub/b.mag"};
    for (int k = 0; k < 4; ++k) {
        fs::create_directories(fs::path(at(names[k])).parent_path());
        mag_file(at(names[k]), pictures[k]);
    }
    convert_test::FatFolder fat(dir);
    if (!fat.mounted())
        std::printf("no FAT folder, the case-sensitive one only: %s\n", fat.why().c_str());
    const std::string plain = at("plain");
    std::vector<std::string> folders = {plain};
    if (fat.mounted()) folders.push_back(fat.path());
    for (const std::string& folder : folders) {
        const bool folds = folder != plain;
        const std::string out = folder + "/out";
        const std::string conflicts =
            "quelo-convert: in/a.mag: " + out + "/a.png is " + out + "/A.png, the PNG of in/A.MAG" +
            ", in a folder that does not tell upper and lower case apart\n" +
            "quelo-convert: in/sub/b.mag: " + out + "/sub/b.png is " + out +
            "/Sub/b.png, the PNG of in/Sub/b.mag" +
            ", in a folder that does not tell upper and lower case apart\n";
        const struct {
            std::vector<std::string> args;
            std::string err;  // on FAT; where case counts, none on the first run
        } runs[] = {
            {{"-j4", "-r", "-o", out, "in"}, conflicts},
            {{"-j4", "-r", "-o", out, "in"},
             "quelo-convert: in/A.MAG: " + out + "/A.png exists (use --force)\n" +
                 conflicts.substr(0, conflicts.find('\n') + 1) +
                 "quelo-convert: in/Sub/b.mag: " + out + "/Sub/b.png exists (use --force)\n" +
                 conflicts.substr(conflicts.find('\n') + 1)},
            {{"-j4", "-r", "-f", "-o", out, "in"}, conflicts},
        };
        for (size_t r = 0; r < 3; ++r) {
            const RunResult run = convert(runs[r].args, {}, dir);
            std::string expected = runs[r].err;
            if (!folds && r == 0) expected = "";
            if (!folds && r == 1) {
                expected.clear();
                for (const char* name : {"A", "a", "Sub/b", "sub/b"})
                    expected += std::string("quelo-convert: in/") +
                                (name[0] == 'A' ? "A.MAG" : std::string(name) + ".mag") + ": " +
                                out + "/" + name + ".png exists (use --force)\n";
            }
            if (!folds && r == 2) expected = "";
            EXPECT_EQ(run.err, expected) << folder << " run " << r;
            EXPECT_EQ(run.status, expected.empty() ? 0 : 1) << folder << " run " << r;
            const std::vector<std::string> written =
                folds ? std::vector<std::string>{"A.png", "Sub/b.png"}
                      : std::vector<std::string>{"A.png", "Sub/b.png", "a.png", "sub/b.png"};
            EXPECT_EQ(convert_test::directory_files(out), written) << folder << " run " << r;
            const char* pngs[4] = {"A.png", "a.png", "Sub/b.png", "sub/b.png"};
            for (int k = 0; k < 4; ++k) {
                if (folds && k % 2 == 1) continue;
                Png png;
                ASSERT_TRUE(read_png(out + "/" + pngs[k], &png)) << folder << " " << pngs[k];
                EXPECT_EQ(difference(png, pictures[k]), "") << folder << " " << pngs[k];
            }
        }
    }
}

// Runs replacing every PNG of a folder (-j4 --force), each interrupted by
// SIGINT at another moment: no hidden temporary file is ever left, and
// every PNG is whole, the old one or the new.  (Not on FAT through
// fusefat, which loses names of its own when files are renamed over
// others one after another: the unit tests of OutputFile and of the
// temporaries cover the files named from the start there.)
TEST_F(Convert, InterruptedForcedRunsLeaveNoTemporaryFile) {
    const std::vector<std::string> folders = {at("pics")};
    std::vector<magenc::Picture> pictures;
    for (int k = 0; k < 60; ++k) pictures.push_back(convert_test::pattern(120 + k, 60, k % 2, k));
    for (const std::string& folder : folders) {
        fs::create_directories(folder);
        for (int k = 0; k < 60; ++k)
            mag_file(folder + "/p" + std::to_string(100 + k) + ".mag", pictures[size_t(k)]);
    }
    std::mt19937 random(5);
    for (const std::string& folder : folders) {
        ASSERT_EQ(convert({"-j4", folder}).status, 0);
        // A whole run's time, so that the signals fall all over one.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(convert({"-j4", "--force", folder}).status, 0);
        const long whole_us = long(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
        int interrupted = 0;
        for (int r = 0; r < 24; ++r) {
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_RDWR);
                dup2(null, 1);
                dup2(null, 2);
                const std::string program = convert_test::build_path("quelo-convert");
                execl(program.c_str(), program.c_str(), "-j4", "--force", folder.c_str(),
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            usleep(useconds_t(std::uniform_int_distribution<long>(0, whole_us)(random)));
            kill(pid, SIGINT);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << status;
            interrupted += WIFSIGNALED(status);
            std::vector<std::string> hidden;
            for (const std::string& name : convert_test::directory_files(folder))
                if (name[0] == '.') hidden.push_back(name);
            EXPECT_EQ(hidden, std::vector<std::string>{}) << folder << " run " << r;
        }
        EXPECT_GT(interrupted, 0) << folder;
        for (int k = 0; k < 60; ++k) {
            Png png;
            const std::string name = folder + "/p" + std::to_string(100 + k) + ".png";
            ASSERT_TRUE(read_png(name, &png)) << name;
            EXPECT_EQ(difference(png, pictures[size_t(k)]), "") << name;
        }
    }
}
