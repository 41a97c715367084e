// The GIMP plug-in as GIMP 2.10 runs it: one batch run of GIMP (gimp -i -b,
// a Script-Fu script) with a profile of its own whose plug-in path holds
// the built plug-in, for every case at once, since GIMP starts slowly.
// Each picture is opened with gimp-file-load, its facts and comment
// parasite written out, and the image exported as PNG by GIMP's own PNG
// plug-in; the PNG's palette and indices are then compared with the
// encoder's input or the independent encoder's PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plugins/tests/fixtures.h"
#include "tests/program_runner.h"

namespace {

using Palette = std::vector<std::array<uint8_t, 3>>;

// An indexed PNG: its palette and one index a byte per pixel.
struct Indexed {
    int width = 0, height = 0;
    Palette palette;
    std::vector<uint8_t> indices;
};

// "" when path is an indexed PNG, read into *out; else why not.
std::string read_indexed_png(const std::string& path, Indexed* out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "no file " + path;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string why;
    if (setjmp(png_jmpbuf(png))) {
        why = "libpng could not read " + path;
    } else {
        png_init_io(png, file);
        png_read_info(png, info);
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
            why = "not an indexed PNG";
        } else {
            png_set_packing(png);  // an index a byte
            png_read_update_info(png, info);
            out->width = static_cast<int>(png_get_image_width(png, info));
            out->height = static_cast<int>(png_get_image_height(png, info));
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            out->palette.clear();
            for (int i = 0; i < count; ++i)
                out->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
            out->indices.assign(static_cast<size_t>(out->width) * out->height, 0);
            std::vector<png_bytep> rows;
            for (int y = 0; y < out->height; ++y)
                rows.push_back(out->indices.data() + static_cast<size_t>(y) * out->width);
            png_read_image(png, rows.data());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return why;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string scheme_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// What GIMP must make of a file.
struct Case {
    std::string name;
    std::string path;            // the file GIMP opens
    bool opens = true;           // false: a file GIMP must refuse
    Indexed want;                // the palette and the indices as shown
    bool comment_known = false;  // the encoder's pictures: their comment is known
    std::string comment;         // ... the comment parasite's text ("": none)
    bool damaged = false;        // the file ends before its picture
};

// What one batch run of GIMP gave.
struct Batch {
    std::string dir;
    std::vector<Case> cases;
    program_test::RunResult gimp;
};

Batch* run = nullptr;

std::string result_path(const Case& c, const std::string& what) {
    return run->dir + "/" + c.name + "." + what;
}

// The Script-Fu procedure that opens one file: NAME.result gets "refused"
// or the image's base type, colormap size, width and height; NAME.comment
// the comment parasite's flags and text; NAME.png the image as GIMP
// exports it.
constexpr char probe_procedure[] = R"scm(
(define (probe name out result comment)
  (let* ((loaded (catch #f (gimp-file-load RUN-NONINTERACTIVE name name))))
    (call-with-output-file result
      (lambda (port)
        (if (not loaded)
            (display "refused" port)
            (let* ((image (car loaded))
                   (layer (car (gimp-image-get-active-layer image)))
                   (parasite (catch #f (gimp-image-get-parasite image "gimp-comment"))))
              (display (car (gimp-image-base-type image)) port) (newline port)
              (display (car (gimp-image-get-colormap image)) port) (newline port)
              (display (car (gimp-image-width image)) port) (newline port)
              (display (car (gimp-image-height image)) port) (newline port)
              (if parasite
                  (call-with-output-file comment
                    (lambda (c)
                      (display (cadr (car parasite)) c) (newline c)
                      (display (caddr (car parasite)) c))))
              (file-png-save2 RUN-NONINTERACTIVE image layer out out 0 1 0 0 0 0 0 0 0)
              (gimp-image-delete image)))))))
)scm";

Indexed shown_of(const plugin_test::Case& c) {
    Indexed want;
    want.width = c.shown.width;
    want.height = c.shown.height;
    want.palette = c.palette_rgb;
    want.indices = c.shown_indices;
    return want;
}

std::vector<Case> every_case(const std::string& dir) {
    std::vector<Case> cases;
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir + "/" + name;
        plugin_test::write_file(path, bytes);
        return path;
    };
    const auto& encoder_cases = plugin_test::encoder_cases();
    for (const auto& c : encoder_cases) {
        Case k;
        k.name = c.name;
        k.path = write(c.name + "." + c.extension, c.file);
        k.want = shown_of(c);
        k.comment_known = true;
        k.comment = c.comment_utf8;
        cases.push_back(k);
        // A MAG and an MKI picture under names of no known extension, found
        // by their signatures.
        if (&c == &encoder_cases[1] || &c == &encoder_cases[5]) {
            k.name = "magic_" + c.name;
            k.path = write(k.name, c.file);
            cases.push_back(k);
        }
    }
    for (const auto& c : plugin_test::independent_cases()) {
        Case k;
        k.name = c.name;
        k.path = c.mag_path;
        std::string png = c.mag_path.substr(0, c.mag_path.size() - 4) + ".png";
        Indexed own;
        if (!read_indexed_png(png, &own).empty()) continue;
        k.want = own;
        const int repeat = c.shown.height / own.height;  // the 200-line pictures' rows twice
        k.want.height = c.shown.height;
        k.want.indices.clear();
        for (int y = 0; y < k.want.height; ++y) {
            auto row = own.indices.begin() + static_cast<ptrdiff_t>(y / repeat) * own.width;
            k.want.indices.insert(k.want.indices.end(), row, row + own.width);
        }
        cases.push_back(k);
    }
    for (const auto& bad : plugin_test::bad_cases()) {
        Case k;
        k.name = "bad_" + bad.name;
        k.path = write(k.name + ".mag", bad.file);
        k.opens = false;
        cases.push_back(k);
    }
    // A MAG file cut short after its flags: the rows it holds, then zeros.
    const auto& mag = plugin_test::encoder_cases()[1];
    std::vector<uint8_t> cut(mag.file.begin(), mag.file.begin() + mag.file.size() * 3 / 4);
    Case damaged;
    damaged.name = "damaged";
    damaged.path = write("damaged.mag", cut);
    damaged.want.width = mag.shown.width;
    damaged.want.height = mag.shown.height;
    damaged.damaged = true;
    cases.push_back(damaged);
    return cases;
}

class GimpPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(QUELO_GIMP)) return;
        run = new Batch;
        run->dir = program_test::fresh_directory("gimp-plugin");
        run->cases = every_case(run->dir);
        const std::string profile = run->dir + "/profile";
        std::filesystem::create_directories(profile + "/gradients");
        std::ofstream(profile + "/gimprc")
            << "(plug-in-path "
            << scheme_string(std::string(QUELO_GIMP_PLUGIN_PATH) + ":${gimp_plug_in_dir}/plug-ins")
            << ")\n";
        std::ofstream script(run->dir + "/probe.scm");
        script << probe_procedure;
        for (const Case& c : run->cases)
            script << "(probe " << scheme_string(c.path) << " "
                   << scheme_string(result_path(c, "png")) << " "
                   << scheme_string(result_path(c, "result")) << " "
                   << scheme_string(result_path(c, "comment")) << ")\n";
        script.close();
        std::vector<std::pair<std::string, std::string>> env = {
            {"GIMP2_DIRECTORY", profile},
            {"XDG_CONFIG_HOME", run->dir + "/config"},
            {"XDG_CACHE_HOME", run->dir + "/cache"},
            {"XDG_DATA_HOME", run->dir + "/data"},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
        run->gimp = program_test::run(
            "/usr/bin/timeout",
            {"600", QUELO_GIMP, "-i", "-d", "-f", "-s", "-b",
             "(load " + scheme_string(run->dir + "/probe.scm") + ")", "-b", "(gimp-quit 0)"},
            env);
    }
    static void TearDownTestSuite() {
        if (run != nullptr) std::filesystem::remove_all(run->dir);
        delete run;
        run = nullptr;
    }
    void SetUp() override {
        if (run == nullptr)
            GTEST_SKIP() << "GIMP is not installed (scripts/install-deps.sh installs it)";
        ASSERT_EQ(run->gimp.status, 0) << run->gimp.err;
    }
};

// The lines of a result file: base type, colormap size, width, height.
std::vector<std::string> result_lines(const Case& c) {
    std::vector<std::string> lines;
    std::istringstream in(text_of(result_path(c, "result")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(GimpPlugin, OpensEveryPictureIndexedWithTheFilesOwnPalette) {
    if (plugin_test::independent_cases().empty())
        ADD_FAILURE() << "no independent pictures under ../shared/independent-pictures";
    for (const Case& c : run->cases) {
        if (!c.opens || c.damaged) continue;
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = result_lines(c);
        ASSERT_EQ(lines.size(), 4u) << text_of(result_path(c, "result"));
        EXPECT_EQ(lines[0], "2") << "the base type (2 is indexed)";
        EXPECT_EQ(lines[1], std::to_string(3 * c.want.palette.size())) << "the colormap's bytes";
        EXPECT_EQ(lines[2], std::to_string(c.want.width));
        EXPECT_EQ(lines[3], std::to_string(c.want.height));
        Indexed got;
        ASSERT_EQ(read_indexed_png(result_path(c, "png"), &got), "");
        EXPECT_EQ(got.palette, c.want.palette);
        ASSERT_EQ(got.width, c.want.width);
        ASSERT_EQ(got.height, c.want.height);
        size_t wrong = 0;
        while (wrong < got.indices.size() && got.indices[wrong] == c.want.indices[wrong]) ++wrong;
        EXPECT_EQ(wrong, got.indices.size())
            << "pixel " << wrong % got.width << "," << wrong / got.width << " differs";
    }
}

TEST_F(GimpPlugin, TheCommentBecomesThePersistentGimpCommentParasite) {
    int with_comment = 0, without = 0;
    for (const Case& c : run->cases) {
        if (!c.comment_known) continue;
        SCOPED_TRACE(c.name);
        std::string comment = result_path(c, "comment");
        if (c.comment.empty()) {
            ++without;
            EXPECT_FALSE(std::filesystem::exists(comment)) << text_of(comment);
        } else {
            ++with_comment;
            EXPECT_EQ(text_of(comment), "1\n" + c.comment) << "flags (1: persistent), text";
        }
    }
    EXPECT_GT(with_comment, 0);
    EXPECT_GT(without, 0);
}

TEST_F(GimpPlugin, IsRegisteredByExtensionTypeAndSignature) {
    std::string pluginrc = text_of(run->dir + "/profile/pluginrc");
    size_t at = pluginrc.find("\"file-mag-load\"");
    ASSERT_NE(at, std::string::npos) << "GIMP did not register the plug-in";
    std::string entry = pluginrc.substr(at, pluginrc.find("(proc-def", at + 1) - at);
    EXPECT_NE(entry.find("(extensions \"mag,mki,max\")"), std::string::npos) << entry;
    EXPECT_NE(entry.find("(mime-types \"image/x-mag,image/x-mki\")"), std::string::npos) << entry;
    EXPECT_NE(entry.find("(magics \"0,string,MAKI02\\\\040\\\\040,0,string,MAKI01A\\\\040,0,"
                         "string,MAKI01B\\\\040\")"),
              std::string::npos)
        << entry;
    // Found by the signature alone: the copies of no known extension open.
    int by_signature = 0;
    for (const Case& c : run->cases)
        if (c.name.rfind("magic_", 0) == 0) {
            ++by_signature;
            EXPECT_EQ(result_lines(c).size(), 4u)
                << c.name << ": " << text_of(result_path(c, "result"));
        }
    EXPECT_GT(by_signature, 0);
}

TEST_F(GimpPlugin, RefusesFilesThatHoldNoPictureAndOpensWhatADamagedFileHolds) {
    for (const Case& c : run->cases) {
        SCOPED_TRACE(c.name);
        if (!c.opens) {
            EXPECT_EQ(text_of(result_path(c, "result")), "refused");
        } else if (c.damaged) {
            std::vector<std::string> lines = result_lines(c);
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[2], std::to_string(c.want.width));
            EXPECT_EQ(lines[3], std::to_string(c.want.height));
        }
    }
    EXPECT_NE(run->gimp.err.find("holds no picture that can be opened: not a MAG or MKI picture"),
              std::string::npos)
        << run->gimp.err;
    EXPECT_NE(run->gimp.err.find("ends before its picture does"), std::string::npos)
        << run->gimp.err;
    EXPECT_EQ(run->gimp.err.find("crashed"), std::string::npos) << run->gimp.err;
}

}  // namespace
