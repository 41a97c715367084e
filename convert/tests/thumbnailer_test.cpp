// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-thumbnailer as the desktop's thumbnail services run it: pixels
// against an area average of the encoder's input computed here, the keys
// of the thumbnail convention, and a run inside a sandbox like GNOME's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <regex>

#include "convert/tests/convert_test_support.h"

namespace {

using convert_test::Png;
using convert_test::read_png;
using convert_test::RunResult;
namespace fs = std::filesystem;

const std::string source_dir = QUELO_SOURCE_DIR;

RunResult thumbnail(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {convert_test::build_path("quelo-thumbnailer")};
    argv.insert(argv.end(), args.begin(), args.end());
    return convert_test::run(argv);
}

// The picture as shown (palette applied, 200-line rows twice) scaled to
// new_width x new_height by averaging the area each new pixel covers.
std::vector<double> expected_thumbnail(const magenc::Picture& p, int new_width, int new_height) {
    const int rows = p.line_200 ? 2 * p.height : p.height;
    const double sx = double(p.width) / new_width, sy = double(rows) / new_height;
    std::vector<double> out(size_t(new_width) * new_height * 3);
    for (int j = 0; j < new_height; ++j)
        for (int i = 0; i < new_width; ++i) {
            double* o = &out[(size_t(j) * new_width + i) * 3];
            for (int y = int(j * sy); y < rows && y < (j + 1) * sy; ++y) {
                const double oy = std::min((j + 1) * sy, y + 1.0) - std::max(j * sy, double(y));
                for (int x = int(i * sx); x < p.width && x < (i + 1) * sx; ++x) {
                    const double ox = std::min((i + 1) * sx, x + 1.0) - std::max(i * sx, double(x));
                    const auto& grb =
                        p.palette[p.pixels[size_t(p.line_200 ? y / 2 : y) * p.width + x]];
                    const double weight = ox * oy / (sx * sy);
                    o[0] += weight * grb[1];
                    o[1] += weight * grb[0];
                    o[2] += weight * grb[2];
                }
            }
        }
    return out;
}

// Empty when png is the RGB thumbnail of p at new_width x new_height, each
// value the area average rounded.
std::string thumbnail_difference(const Png& png, const magenc::Picture& p, int new_width,
                                 int new_height) {
    if (png.colour_type != PNG_COLOR_TYPE_RGB || png.bit_depth != 8) return "not 8-bit RGB";
    if (png.width != new_width || png.height != new_height)
        return "size " + std::to_string(png.width) + "x" + std::to_string(png.height) +
               ", expected " + std::to_string(new_width) + "x" + std::to_string(new_height);
    const std::vector<double> expected = expected_thumbnail(p, new_width, new_height);
    for (size_t k = 0; k < expected.size(); ++k)
        if (std::fabs(png.pixels[k] - expected[k]) > 0.5 + 1e-6)
            return "value " + std::to_string(k) + " is " + std::to_string(png.pixels[k]) +
                   ", the average " + std::to_string(expected[k]);
    return "";
}

class Thumbnailer : public ::testing::Test {
protected:
    void SetUp() override {
        dir = convert_test::fresh_directory(
            std::string("thumb-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(Thumbnailer, AreaAverageLongerSideAtMostTheSizeNeverEnlarged) {
    const struct {
        int width, height;
        bool colours_256, line_200;
        int size, new_width, new_height;
    } cases[] = {
        {640, 400, false, false, 256, 256, 160}, {640, 400, true, false, 128, 128, 80},
        {640, 200, false, true, 256, 256, 160},  {96, 1000, false, false, 256, 25, 256},
        {333, 77, true, false, 100, 100, 23},    {40, 30, false, false, 256, 40, 30},
        {200, 100, false, true, 200, 200, 200},  {1024, 1024, true, false, 256, 256, 256},
    };
    int n = 0;
    for (const auto& c : cases) {
        magenc::Picture p = convert_test::pattern(c.width, c.height, c.colours_256, n);
        p.line_200 = c.line_200;
        const std::string name = "t" + std::to_string(n++);
        convert_test::write_file(at(name + ".mag"), magenc::encode(p));
        const RunResult run =
            thumbnail({"-s", std::to_string(c.size), at(name + ".mag"), at(name + ".png")});
        EXPECT_EQ(run.status, 0) << run.err;
        Png png;
        ASSERT_TRUE(read_png(at(name + ".png"), &png)) << name;
        EXPECT_EQ(thumbnail_difference(png, p, c.new_width, c.new_height), "")
            << c.width << "x" << c.height << " in " << c.size;
        EXPECT_EQ(png.texts["Thumb::Image::Width"].text, std::to_string(c.width));
        EXPECT_EQ(png.texts["Thumb::Image::Height"].text,
                  std::to_string(c.line_200 ? 2 * c.height : c.height));
    }
}

TEST_F(Thumbnailer, KeysOfTheThumbnailConvention) {
    const magenc::Picture p = convert_test::pattern(300, 200, false);
    const std::string input = at("a b\xe6\x97\xa5.mag");  // a space and 日
    const std::vector<uint8_t> mag = magenc::encode(p);
    convert_test::write_file(input, mag);
    magenc::MkiPicture mki;
    mki.pixels.assign(640 * 400, 5);
    const std::vector<uint8_t> mki_file = magenc::encode_mki(mki);
    convert_test::write_file(at("m"), mki_file);
    // Modified long before their status changed (as unpacked files are):
    // the modification time is the one that counts.
    for (const auto& [path, seconds] : {std::pair{input, 1000000000L}, {at("m"), 1234567890L}}) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    const struct {
        std::vector<std::string> args;
        std::string uri, mtime, size, type, width, height;
    } cases[] = {
        {{"-s", "64", input, at("1.png")},
         "file://" + dir + "/a%20b%E6%97%A5.mag",
         "1000000000",
         std::to_string(mag.size()),
         "image/x-mag",
         "300",
         "200"},
        {{"-u", "file:///home/someone/pictures/a.mag", "-s", "64", input, at("2.png")},
         "file:///home/someone/pictures/a.mag",
         "1000000000",
         std::to_string(mag.size()),
         "image/x-mag",
         "300",
         "200"},
        {{at("m"), at("3.png")},
         "file://" + dir + "/m",
         "1234567890",
         std::to_string(mki_file.size()),
         "image/x-mki",
         "640",
         "400"},
    };
    for (const auto& c : cases) {
        const RunResult run = thumbnail(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        Png png;
        ASSERT_TRUE(read_png(c.args.back(), &png));
        EXPECT_EQ(png.texts["Thumb::URI"].text, c.uri);
        EXPECT_EQ(png.texts["Thumb::MTime"].text, c.mtime);
        EXPECT_EQ(png.texts["Thumb::Size"].text, c.size);
        EXPECT_EQ(png.texts["Thumb::Mimetype"].text, c.type);
        EXPECT_EQ(png.texts["Thumb::Image::Width"].text, c.width);
        EXPECT_EQ(png.texts["Thumb::Image::Height"].text, c.height);
        EXPECT_EQ(png.texts["Software"].text, "quelo-thumbnailer " QUELO_VERSION);
        for (const auto& [key, text] : png.texts) EXPECT_FALSE(text.international) << key;
    }
    Png mki_png;
    ASSERT_TRUE(read_png(at("3.png"), &mki_png));
    EXPECT_EQ(mki_png.width, 256) << "the default size";
}

// No picture: a non-zero exit and no file; a damaged one: what it holds.
TEST_F(Thumbnailer, NoPictureNoFileDamagedWhatItHolds) {
    convert_test::write_file(at("text"), std::string("hello, world"));
    const RunResult refused = thumbnail({"-s", "128", at("text"), at("text.png")});
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.err, "quelo-thumbnailer: " + at("text") + ": not a MAG or MKI picture\n");
    EXPECT_EQ(convert_test::directory_files(dir), std::vector<std::string>{"text"});

    const RunResult missing = thumbnail({"-s", "128", at("none.mag"), at("none.png")});
    EXPECT_NE(missing.status, 0);
    EXPECT_FALSE(fs::exists(at("none.png")));

    const magenc::Picture p = convert_test::pattern(160, 100, false, 4);
    magenc::Layout layout;
    std::vector<uint8_t> file = magenc::encode(p, {}, &layout);
    file.resize(layout.header + layout.pixel_offset + layout.pixel_size / 2);
    convert_test::write_file(at("cut.mag"), file);
    const RunResult damaged = thumbnail({"-s", "128", at("cut.mag"), at("cut.png")});
    EXPECT_EQ(damaged.status, 0) << damaged.err;
    Png png;
    ASSERT_TRUE(read_png(at("cut.png"), &png));
    EXPECT_EQ(png.width, 128);
    EXPECT_EQ(png.height, 80);
    // The top rows, before the cut, are the picture's.
    magenc::Picture top = p;
    top.height = 20;
    top.pixels.resize(160 * 20);
    Png top_png = png;
    top_png.height = 16;
    top_png.pixels.resize(128 * 16 * 3);
    EXPECT_EQ(thumbnail_difference(top_png, top, 128, 16), "");

    const RunResult nowhere = thumbnail({at("cut.mag"), at("no/such/dir.png")});
    EXPECT_NE(nowhere.status, 0);
}

// As tumbler runs a thumbnailer: it makes the output file, holds it open,
// and reads the thumbnail back through its own descriptor.  The file is
// written into, never replaced by another, and cut to the thumbnail's
// length (it held more before).
TEST_F(Thumbnailer, WritesIntoTheOutputFileItselfAsTumblerHoldsIt) {
    const magenc::Picture p = convert_test::pattern(320, 200, true, 3);
    convert_test::write_file(at("a.mag"), magenc::encode(p));
    const int held = open(at("out.png").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    const std::string before(200000, 'x');
    ASSERT_EQ(write(held, before.data(), before.size()), ssize_t(before.size()));
    struct stat held_info, path_info;
    const RunResult run = thumbnail({"-s", "128", at("a.mag"), at("out.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(fstat(held, &held_info), 0);
    ASSERT_EQ(stat(at("out.png").c_str(), &path_info), 0);
    EXPECT_EQ(held_info.st_ino, path_info.st_ino);
    std::string bytes(size_t(held_info.st_size), '\0');
    ASSERT_EQ(pread(held, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    close(held);
    Png png;
    ASSERT_TRUE(convert_test::read_png_bytes(bytes, &png));
    EXPECT_EQ(thumbnail_difference(png, p, 128, 80), "");
    // Nothing of what it held after the PNG's last chunk (IEND and its CRC).
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("IEND\xAE\x42\x60\x82", 8));
    EXPECT_EQ(convert_test::directory_files(dir), (std::vector<std::string>{"a.mag", "out.png"}));
}

// A thumbnail that cannot be written whole (here a file size limit, as a
// full disk would) leaves no part of it: an output file made for it is
// removed, one that was there (held open, as tumbler does) left empty.
TEST_F(Thumbnailer, AWriteThatFailsLeavesNoPartOfTheThumbnail) {
    const magenc::Picture p = convert_test::pattern(320, 200, true, 3);
    convert_test::write_file(at("a.mag"), magenc::encode(p));
    for (const bool there : {false, true}) {
        if (there) convert_test::write_file(at("out.png"), std::string(5000, 'x'));
        const RunResult run =
            convert_test::run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2 && exec \"$0\" \"$@\"",
                               convert_test::build_path("quelo-thumbnailer"), "-s", "256",
                               at("a.mag"), at("out.png")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "quelo-thumbnailer: " + at("out.png") + ": cannot write: File too large\n");
        EXPECT_EQ(fs::exists(at("out.png")), there);
        if (there) {
            EXPECT_EQ(fs::file_size(at("out.png")), 0u);
        }
    }
}

// Through tumbler itself (Xfce's thumbnail service, which Thunar asks):
// tumblerd on a bus of its own, with quelo.thumbnailer as installed (the
// program by its path here), asked for the "normal" thumbnail of a
// picture, writes it into its cache.
TEST_F(Thumbnailer, ThroughTumblerAsThunarAsksForIt) {
    std::string tumblerd;
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd",
          "/usr/lib/aarch64-linux-gnu/tumbler-1/tumblerd", "/usr/lib/tumbler-1/tumblerd"})
        if (access(candidate, X_OK) == 0) tumblerd = candidate;
    if (tumblerd.empty() || access("/usr/bin/dbus-run-session", X_OK) != 0 ||
        access("/usr/bin/gdbus", X_OK) != 0)
        GTEST_SKIP() << "tumblerd, dbus-run-session or gdbus is missing (packages tumbler, "
                        "dbus-daemon and libglib2.0-bin; scripts/install-deps.sh installs them)";
    const magenc::Picture p = convert_test::pattern(640, 400, false, 8);
    fs::create_directories(at("pics"));
    convert_test::write_file(at("pics/moyo.mag"), magenc::encode(p));
    fs::create_directories(at("data/thumbnailers"));
    std::string entry = convert_test::read_file(source_dir + "/convert/quelo.thumbnailer");
    for (size_t k; (k = entry.find("=quelo-thumbnailer")) != std::string::npos;)
        entry.replace(k + 1, std::strlen("quelo-thumbnailer"),
                      convert_test::build_path("quelo-thumbnailer"));
    convert_test::write_file(at("data/thumbnailers/quelo.thumbnailer"), entry);
    const std::string uri = "file://" + at("pics/moyo.mag");
    const std::string bus =
        "--dest org.freedesktop.thumbnails.Thumbnailer1 --object-path "
        "/org/freedesktop/thumbnails/Thumbnailer1";
    const std::string script =
        "\"$0\" & tumbler=$!\n"
        "for i in $(seq 200); do gdbus call --session --dest org.freedesktop.DBus "
        "--object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner "
        "org.freedesktop.thumbnails.Thumbnailer1 | grep -q true && break; sleep 0.1; done\n"
        "gdbus call --session " +
        bus +
        " --method org.freedesktop.thumbnails.Thumbnailer1.Queue "
        "\"['" +
        uri +
        "']\" \"['image/x-mag']\" normal default 0 >/dev/null\n"
        "for i in $(seq 200); do ls \"$XDG_CACHE_HOME\"/thumbnails/normal/*.png >/dev/null 2>&1 "
        "&& break; sleep 0.1; done\n"
        "sleep 0.2; kill $tumbler; wait\n";
    const RunResult run = convert_test::run(
        {"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script, tumblerd}, {}, dir,
        {"PATH=/usr/bin:/bin", "HOME=" + dir, "XDG_DATA_DIRS=" + at("data") + ":/usr/share",
         "XDG_DATA_HOME=" + at("data"), "XDG_CACHE_HOME=" + at("cache")});
    std::vector<std::string> thumbnails;
    if (fs::exists(at("cache/thumbnails/normal")))
        thumbnails = convert_test::directory_files(at("cache/thumbnails/normal"));
    ASSERT_EQ(thumbnails.size(), 1u) << run.err;
    Png png;
    ASSERT_TRUE(read_png(at("cache/thumbnails/normal/") + thumbnails[0], &png));
    // tumbler saves the thumbnail again as it read it, with an alpha
    // channel (left out in reading).
    EXPECT_TRUE(png.colour_type == PNG_COLOR_TYPE_RGB || png.colour_type == PNG_COLOR_TYPE_RGBA);
    png.colour_type = PNG_COLOR_TYPE_RGB;
    EXPECT_EQ(thumbnail_difference(png, p, 128, 80), "");
    EXPECT_EQ(png.texts["Thumb::URI"].text, uri);
}

// The Exec line of quelo.thumbnailer, its %-fields filled in.
std::vector<std::string> exec_line(const std::map<char, std::string>& fields) {
    const std::string entry = convert_test::read_file(source_dir + "/convert/quelo.thumbnailer");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(entry, match, std::regex("\nExec=([^\n]*)\n")));
    std::vector<std::string> words;
    std::string line = match[1];
    for (size_t at = 0; at < line.size();) {
        const size_t end = std::min(line.find(' ', at), line.size());
        std::string word = line.substr(at, end - at);
        if (word.size() == 2 && word[0] == '%') word = fields.at(word[1]);
        words.push_back(word);
        at = end + 1;
    }
    return words;
}

// Whether bwrap can make a sandbox here.
bool bwrap_runs() {
    if (!fs::exists("/usr/bin/bwrap")) return false;
    return convert_test::run({"/usr/bin/bwrap", "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib",
                              "/lib", "--symlink", "usr/lib64", "/lib64", "--unshare-all",
                              "/usr/bin/true"})
               .status == 0;
}

// Run as GNOME's file manager runs a thumbnailer: only /usr, read-only (the
// program bound into it as an installed one), no network, no home, no
// display, the input under a temporary name of another extension, the
// output into a directory of its own.
TEST_F(Thumbnailer, InsideTheDesktopsSandboxAsTheEntrySays) {
    const magenc::Picture p = convert_test::pattern(640, 200, true, 9);
    magenc::Picture shown = p;
    shown.line_200 = true;
    convert_test::write_file(at("bars.mag"), magenc::encode(shown));
    fs::create_directories(at("out"));
    const struct {
        const char* inside;  // the input's name inside
    } cases[] = {{"/tmp/gnome-desktop-file-to-thumbnail.xyz"}, {"/tmp/gnome-desktop-file"}};
    ASSERT_TRUE(bwrap_runs())
        << "bwrap cannot make a sandbox here (scripts/install-deps.sh installs bubblewrap)";
    for (const auto& c : cases) {
        fs::remove(at("out/thumb.png"));
        const std::vector<std::string> command = exec_line({{'s', "128"},
                                                            {'u', "file:///home/someone/bars.mag"},
                                                            {'i', c.inside},
                                                            {'o', "/tmp/out/thumb.png"}});
        ASSERT_EQ(command[0], "quelo-thumbnailer");
        std::vector<std::string> argv = {"/usr/bin/bwrap",
                                         "--ro-bind",
                                         "/usr",
                                         "/usr",
                                         "--tmpfs",
                                         "/usr/local",
                                         "--ro-bind",
                                         convert_test::build_path("quelo-thumbnailer"),
                                         "/usr/local/bin/quelo-thumbnailer",
                                         "--symlink",
                                         "usr/lib",
                                         "/lib",
                                         "--symlink",
                                         "usr/lib64",
                                         "/lib64",
                                         "--symlink",
                                         "usr/bin",
                                         "/bin",
                                         "--ro-bind-try",
                                         "/etc/ld.so.cache",
                                         "/etc/ld.so.cache",
                                         "--proc",
                                         "/proc",
                                         "--dev",
                                         "/dev",
                                         "--ro-bind",
                                         at("bars.mag"),
                                         c.inside,
                                         "--bind",
                                         at("out"),
                                         "/tmp/out",
                                         "--chdir",
                                         "/",
                                         "--unshare-all",
                                         "--die-with-parent",
                                         "--clearenv",
                                         "--setenv",
                                         "PATH",
                                         "/usr/local/bin:/usr/bin:/bin"};
        argv.insert(argv.end(), command.begin(), command.end());
        const RunResult run = convert_test::run(argv, {}, {}, {"PATH=/usr/bin:/bin"});
        EXPECT_EQ(run.status, 0) << run.err;
        Png png;
        ASSERT_TRUE(read_png(at("out/thumb.png"), &png)) << c.inside;
        EXPECT_EQ(thumbnail_difference(png, shown, 128, 80), "") << c.inside;
        EXPECT_EQ(png.texts["Thumb::URI"].text, "file:///home/someone/bars.mag");
        EXPECT_EQ(convert_test::directory_files(at("out")), std::vector<std::string>{"thumb.png"});
    }
}

}  // namespace
