// SPDX-License-Identifier: GPL-3.0-or-later
// Opening pictures with the GIMP plug-in: in the one batch run of GIMP
// (gimp_batch.h), each picture is opened with gimp-file-load, its facts and
// comment parasite written out, and the image exported as PNG by GIMP's own
// PNG plug-in; the PNG's palette and indices are then compared with the
// encoder's input or the independent encoder's PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/gimp/tests/gimp_batch.h"
#include "plugins/tests/fixtures.h"

namespace gimp_test {
namespace {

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

std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

std::string result_path(const Case& c, const std::string& what) {
    return batch()->dir + "/" + c.name + "." + what;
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
    void SetUp() override {
        if (batch() == nullptr)
            GTEST_SKIP() << "GIMP is not installed (scripts/install-deps.sh installs it)";
        ASSERT_EQ(batch()->gimp.status, 0) << batch()->gimp.err;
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
    for (const Case& c : cases()) {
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
    if (plugin_test::independent_cases().empty())
        GTEST_SKIP() << "../shared/independent-pictures is not there: only the encoder's pictures "
                        "were read";
}

TEST_F(GimpPlugin, TheCommentBecomesThePersistentGimpCommentParasite) {
    int with_comment = 0, without = 0;
    for (const Case& c : cases()) {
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
    std::string pluginrc = text_of(batch()->dir + "/profile/pluginrc");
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
    for (const Case& c : cases())
        if (c.name.rfind("magic_", 0) == 0) {
            ++by_signature;
            EXPECT_EQ(result_lines(c).size(), 4u)
                << c.name << ": " << text_of(result_path(c, "result"));
        }
    EXPECT_GT(by_signature, 0);
}

TEST_F(GimpPlugin, RefusesFilesThatHoldNoPictureAndOpensWhatADamagedFileHolds) {
    for (const Case& c : cases()) {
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
    EXPECT_NE(
        batch()->gimp.err.find("holds no picture that can be opened: not a MAG or MKI picture"),
        std::string::npos)
        << batch()->gimp.err;
    EXPECT_NE(batch()->gimp.err.find("ends before its picture does"), std::string::npos)
        << batch()->gimp.err;
    EXPECT_EQ(batch()->gimp.err.find("crashed"), std::string::npos) << batch()->gimp.err;
}

}  // namespace

std::string load_part(const std::string& dir) {
    cases() = every_case(dir);
    std::string part = probe_procedure;
    for (const Case& c : cases())
        part += "(probe " + scheme_string(c.path) + " " +
                scheme_string(dir + "/" + c.name + ".png") + " " +
                scheme_string(dir + "/" + c.name + ".result") + " " +
                scheme_string(dir + "/" + c.name + ".comment") + ")\n";
    return part;
}

}  // namespace gimp_test
