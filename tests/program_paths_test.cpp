// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO and VBELIST on a Linux command line: absolute paths beside the "/"
// option words, Japanese and other host names (converted to code page 932
// for the program, found again on the way back), --help and --version, and
// the format of the PNG snapshots.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"
#include "viewer/tests/usage_bytes.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;
using program_test::RunResult;

const std::string reset_attributes = "\033[0m";

// Names of the host, in UTF-8 unless said otherwise, and their code page
// 932 form as a Japanese DOS holds them.
const std::string photos = "\xE5\x86\x99\xE7\x9C\x9F";  // 写真
const std::string photos_932 = "\x8E\xCA\x90\x5E";
const std::string copy = "\xE5\x86\x99";  // 写
const std::string copy_932 = "\x8E\xCA";
const std::string sunset = "\xE5\xA4\x95\xE6\x97\xA5";  // 夕日
const std::string sunset_932 = "\x97\x5B\x93\xFA";
const std::string not_utf8 = "\xFF\xFE";                   // passed on unchanged
const std::string korean = "\xED\x95\x9C\xEA\xB5\xAD";     // 한국: no such characters in CP932
const std::string emoji = "\xF0\x9F\x98\x80";              // 😀
const std::string wave_dash = "\xE3\x80\x9C\xE6\xB3\xA2";  // 〜波: 〜 goes to 8160h, which
                                                           // comes back as the full-width tilde

struct Colour {
    uint8_t g, r, b;
    uint32_t rgb() const { return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b; }
};
constexpr Colour red{0, 255, 0}, green{255, 0, 0}, blue{0, 0, 255}, yellow{255, 255, 0},
    cyan{255, 0, 255}, magenta{0, 255, 255}, white{255, 255, 255};

// A 32x16 picture at (0, 0) in one colour: palette entry 1.
std::vector<uint8_t> picture(Colour c) {
    magenc::Picture p;
    p.width = 32;
    p.height = 16;
    p.palette.assign(16, {0, 0, 0});
    p.palette[1] = {c.g, c.r, c.b};
    p.pixels.assign(32 * 16, 1);
    return magenc::encode(p);
}

// The colour type and bit depth a PNG file's header gives.
bool png_format(const std::string& path, int* colour_type, int* bit_depth) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, file);
        png_read_info(png, info);
        *colour_type = png_get_color_type(png, info);
        *bit_depth = png_get_bit_depth(png, info);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

// What one snapshot shows: its file name, its size and the colour at (0, 0).
struct Shot {
    std::string name;
    int width = 0, height = 0;
    uint32_t colour = 0;
    bool operator==(const Shot&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shot& s) {
    return out << s.name << " " << s.width << "x" << s.height << " " << std::hex << s.colour
               << std::dec;
}
using Shots = std::vector<Shot>;

Shot shot(const std::string& file, Colour c, int width = 640, int height = 480) {
    return {file, width, height, c.rgb()};
}

class ProgramPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory(
            std::string("paths-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        shots = dir + "/shots";
        write("a.mag", red);
        write("b.mag", green);
        write(photos + "/" + copy + "/b.mag", blue);
        write(photos + "/" + sunset + ".mag", yellow);
        write("odd/" + not_utf8 + ".mag", cyan);
        write("odd/" + korean + ".mag", magenta);
        write("odd/" + emoji + ".mag", white);
        write("odd/" + wave_dash + ".mag", red);
        write("bad" + not_utf8 + "/" + copy + ".mag", blue);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write(const std::string& name, Colour c) const {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        std::filesystem::create_directories(p.parent_path());
        std::vector<uint8_t> bytes = picture(c);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Runs QUELO in dir with a key wait after each picture (answered by a
    // space key) and the png front end, one snapshot a picture.
    RunResult quelo(const std::vector<std::string>& args, const Env& more = {}) {
        std::filesystem::remove_all(shots);
        Env env = {{"QUELO_DISPLAY", "png:" + shots}};
        env.insert(env.end(), more.begin(), more.end());
        std::vector<std::string> words = {"-k"};
        words.insert(words.end(), args.begin(), args.end());
        return program_test::run_quelo(words, env, dir);
    }

    // The snapshots of the last run, in order.
    Shots taken() const {
        Shots result;
        if (!std::filesystem::exists(shots)) return result;
        for (const std::string& name : program_test::directory_files(shots)) {
            program_test::Picture p;
            EXPECT_TRUE(program_test::read_png(shots + "/" + name, p)) << name;
            result.push_back(
                {name.substr(5, name.size() - 9), p.width, p.height, p.width > 0 ? p.at(0, 0) : 0});
        }
        return result;
    }

    std::string dir, shots;
};

TEST_F(ProgramPathsTest, AbsolutePathsAreFileSpecifications) {
    struct Case {
        std::vector<std::string> words;
        Shots want;
    };
    const std::vector<Case> cases = {
        {{dir + "/a.mag"}, {shot("a.mag", red)}},
        {{dir + "/A.MAG"}, {shot("a.mag", red)}},  // DOS names are taken in either case
        {{dir + "/*.mag"}, {shot("a.mag", red), shot("b.mag", green)}},
        {{dir + "/?.m*"}, {shot("a.mag", red), shot("b.mag", green)}},
        {{dir + "/b"}, {shot("b.mag", green)}},  // no extension: its picture files
        {{"/" + dir + "/./a.mag"}, {shot("a.mag", red)}},
        {{"-i", dir + "/b.mag", "-i", dir + "/a.mag"}, {shot("b.mag", green), shot("a.mag", red)}},
    };
    for (const Case& c : cases) {
        RunResult r = quelo(c.words);
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(taken(), c.want);
        EXPECT_EQ(r.out.find("does not exist"), std::string::npos) << r.out;
        // The final reset of the attributes is no longer lost to an option word.
        ASSERT_GE(r.out.size(), reset_attributes.size());
        EXPECT_EQ(r.out.substr(r.out.size() - reset_attributes.size()), reset_attributes);
    }
}

TEST_F(ProgramPathsTest, SlashOptionWordsStayOptions) {
    const std::string a = dir + "/a.mag";
    struct Case {
        std::vector<std::string> words;
        Shots want;  // for a picture in greys: its name and size
        bool greys;
        bool reset_at_end;
    };
    const std::vector<Case> cases = {
        {{"/a", a}, {shot("a.mag", red)}, false, false},       // no ANSI sequences
        {{"/r", a}, {shot("a.mag", red)}, false, false},       // screen kept
        {{"/a", "//", a}, {shot("a.mag", red)}, false, true},  // back to the defaults
        {{"/a", "/-", a}, {shot("a.mag", red)}, false, true},  //   likewise
        {{"/#260", a}, {shot("a.mag", red, 1024, 768)}, false, true},
        {{"/e", a}, {shot("a.mag", red, 640, 350)}, false, true},
        {{"/km", a}, {shot("a.mag", red)}, true, true},  // timed wait, 16 greys
        {{"/w20", a}, {shot("a.mag", red)}, false, true},
        // A file of the root directory is not told from an option word:
        // /a.mag is the letters a, m, a and g, and shows nothing.
        {{"/a.mag"}, {}, false, true},
    };
    for (const Case& c : cases) {
        RunResult r = quelo(c.words);
        SCOPED_TRACE(c.words.front());
        EXPECT_EQ(r.status, 0);
        Shots got = taken();
        if (c.greys) {
            // Red in 16 greys is a grey, whatever its level.
            ASSERT_EQ(got.size(), 1u);
            uint32_t colour = got[0].colour;
            EXPECT_EQ(colour >> 16, (colour >> 8) & 0xFF);
            EXPECT_EQ(colour >> 16, colour & 0xFF);
            EXPECT_NE(colour, 0u);
            got[0].colour = red.rgb();
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(r.out.find("does not exist"), std::string::npos) << r.out;
        bool reset = r.out.size() >= reset_attributes.size() &&
                     r.out.substr(r.out.size() - reset_attributes.size()) == reset_attributes;
        EXPECT_EQ(reset, c.reset_at_end) << r.out;
    }
}

TEST_F(ProgramPathsTest, JapaneseNamesReachTheProgramInCodePage932) {
    struct Case {
        std::vector<std::string> words;
        Env env;
        Shots want;
        std::string title;  // the name as the title line shows it
    };
    const std::string b = photos + "/" + copy + "/b.mag";
    const std::string b_932 = photos_932 + "/" + copy_932 + "/b.mag";
    const std::string s = photos + "/" + sunset + ".mag";
    const std::string s_932 = photos_932 + "/" + sunset_932 + ".mag";
    const std::vector<Case> cases = {
        {{b}, {}, {shot("b.mag", blue)}, b_932},
        {{dir + "/" + b}, {}, {shot("b.mag", blue)}, dir + "/" + b_932},
        {{photos + "/" + copy + "/B"}, {}, {shot("b.mag", blue)}, b_932},
        {{s}, {}, {shot(sunset + ".mag", yellow)}, s_932},
        {{photos + "/*.*"}, {}, {shot(sunset + ".mag", yellow)}, s_932},
        {{dir + "/" + photos + "/" + sunset},
         {},
         {shot(sunset + ".mag", yellow)},
         dir + "/" + s_932},
        {{}, {{"QUELO", "-k " + s}}, {shot(sunset + ".mag", yellow)}, s_932},
        // A directory whose name is not UTF-8 holds a file whose name is.
        {{"bad" + not_utf8 + "/*.mag"},
         {},
         {shot(copy + ".mag", blue)},
         "bad" + not_utf8 + "/" + copy_932 + ".mag"},
    };
    for (const Case& c : cases) {
        RunResult r = quelo(c.words, c.env);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(taken(), c.want);
        EXPECT_NE(r.out.find(c.title), std::string::npos) << r.out;
    }
}

TEST_F(ProgramPathsTest, NamesThatDoNotConvertPassUnchangedAndStillOpen) {
    struct Case {
        std::string word;
        Shots want;
    };
    const std::vector<Case> cases = {
        {"odd/" + not_utf8 + ".mag", {shot(not_utf8 + ".mag", cyan)}},
        {"odd/" + korean + ".mag", {shot(korean + ".mag", magenta)}},
        {dir + "/odd/" + emoji + ".mag", {shot(emoji + ".mag", white)}},
        {"odd/" + wave_dash + ".mag", {shot(wave_dash + ".mag", red)}},
        {"odd/" + wave_dash, {shot(wave_dash + ".mag", red)}},
        {"odd/*.mag",
         {shot(wave_dash + ".mag", red), shot(korean + ".mag", magenta),
          shot(emoji + ".mag", white), shot(not_utf8 + ".mag", cyan)}},
    };
    for (const Case& c : cases) {
        RunResult r = quelo({"-i", c.word});
        SCOPED_TRACE(c.word);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(taken(), c.want);
        EXPECT_EQ(r.out, reset_attributes);
    }
}

TEST_F(ProgramPathsTest, SnapshotsOfSixteenColoursAreIndexedFourBitPngs) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-i", "a.mag"}, {"-i", "-#262", "b.mag"}, {"-e", "a.mag"}}) {
        RunResult r = quelo(words);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> files = program_test::directory_files(shots);
        ASSERT_EQ(files.size(), 1u) << words.back();
        int colour_type = -1, bit_depth = -1;
        ASSERT_TRUE(png_format(shots + "/" + files[0], &colour_type, &bit_depth));
        EXPECT_EQ(colour_type, PNG_COLOR_TYPE_PALETTE) << words[1];
        EXPECT_EQ(bit_depth, 4) << words[1];
    }
}

// --help and --version alone are answered before the machine starts (a bad
// host setting does not stop them); anywhere else "--" keeps its meaning.
TEST(ProgramCommandLine, HelpAndVersion) {
    // The usage text with the host's line ends, without the empty line that
    // follows it on the console.
    std::string usage_lines;
    for (char c : usage_bytes)
        if (c != '\r') usage_lines += c;
    ASSERT_EQ(usage_lines.substr(usage_lines.size() - 2), "\n\n");
    usage_lines.pop_back();

    struct Case {
        std::string program;
        std::vector<std::string> args;
        Env env;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"quelo", {"--help"}, {}, usage_lines},
        {"quelo", {"--help"}, {{"QUELO_DISPLAY", "bogus"}}, usage_lines},
        {"quelo", {"--version"}, {}, std::string("quelo ") + QUELO_VERSION + "\n"},
        {"vbelist", {"--version"}, {}, std::string("vbelist ") + QUELO_VERSION + "\n"},
    };
    for (const Case& c : cases) {
        RunResult r = program_test::run(program_test::program_path(c.program), c.args, c.env);
        EXPECT_EQ(r.status, 0) << c.program << " " << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.program << " " << c.args[0];
        EXPECT_EQ(r.err, "");
    }

    RunResult help = program_test::run(program_test::program_path("vbelist"), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("VBELIST: ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Usage:  VBELIST\n"), std::string::npos) << help.out;

    // Not alone: option words of QUELO ("--" resets, then the letters h, e,
    // l, p), and arguments VBELIST ignores.
    Env none = {{"QUELO_DISPLAY", "none"}};
    RunResult options = program_test::run_quelo({"--help", "x.mag"}, none);
    EXPECT_EQ(options.status, 1) << "x.mag is missing";
    EXPECT_EQ(options.out, "file 'x.mag' does not exist!\r\n" + reset_attributes);
    // The letter r of each word keeps the screen at the end: no reset sequence.
    RunResult twice = program_test::run_quelo({"--version", "--version"}, none);
    EXPECT_EQ(twice.status, 0);
    EXPECT_EQ(twice.out, "");
    RunResult listing = program_test::run(program_test::program_path("vbelist"), {"--help", "x"});
    RunResult plain = program_test::run(program_test::program_path("vbelist"), {});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.out, plain.out);
    EXPECT_EQ(listing.out.rfind("Signature = 'VESA'", 0), 0u) << listing.out;
}

}  // namespace

namespace {

// The manual pages name the version the programs print.
TEST(ManPages, TitleLinesNameTheVersion) {
    for (const std::string program : {"quelo", "vbelist"}) {
        std::ifstream in(std::string(QUELO_SOURCE_DIR) + "/man/" + program + ".1");
        std::string title;
        // The title line, after the comment lines that may open the page.
        while (std::getline(in, title) && title.rfind(".\\\"", 0) == 0) {
        }
        ASSERT_FALSE(title.empty()) << program;
        EXPECT_EQ(title.rfind(".TH ", 0), 0u) << title;
        EXPECT_NE(title.find("\"" + program + " " + QUELO_VERSION + "\""), std::string::npos)
            << title;
    }
}

}  // namespace
