// SPDX-License-Identifier: GPL-3.0-or-later
// ImageMagick 6 with the delegates: convert and identify run for real,
// finding the build tree's delegates.xml through MAGICK_CONFIGURE_PATH (as
// a user does for an install under another prefix than /usr), and the
// packaged place checked to be one where ImageMagick looks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "plugins/tests/fixtures.h"
#include "plugins/tests/rgb_compare.h"
#include "tests/program_runner.h"

namespace {

using plugin_test::Rgb;
using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string convert = QUELO_IMAGEMAGICK_CONVERT;
const std::string identify = QUELO_IMAGEMAGICK_IDENTIFY;

class ImageMagickDelegate : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(convert) || !std::filesystem::exists(identify))
            GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps.sh installs it)";
        dir_ = program_test::fresh_directory("imagemagick");
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    Environment environment() const {
        // (quelo-convert of the sanitizer build is run by ImageMagick, not
        // by the tests.)
        return {{"MAGICK_CONFIGURE_PATH", QUELO_IMAGEMAGICK_DELEGATES},
                {"MAGICK_TEMPORARY_PATH", dir_},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    }

    program_test::RunResult magick(const std::string& program,
                                   const std::vector<std::string>& args) const {
        return program_test::run(program, args, environment(), dir_);
    }

    // "" when convert turned the file at path into a PNG of want.
    std::string converts(const std::string& path, const Rgb& want) const {
        std::string png = dir_ + "/out.png";
        std::filesystem::remove(png);
        program_test::RunResult r = magick(convert, {path, png});
        if (r.status != 0) return "convert's status " + std::to_string(r.status) + ": " + r.err;
        Rgb got;
        if (!plugin_test::read_png_rgb(png, &got)) return "no PNG written";
        return plugin_test::difference(got, want);
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::string path = dir_ + "/" + name;
        plugin_test::write_file(path, bytes);
        return path;
    }

    std::string dir_;
};

TEST_F(ImageMagickDelegate, ConvertsEveryPictureToPngAsThePcShowedIt) {
    for (const auto& c : plugin_test::encoder_cases())
        EXPECT_EQ(converts(write(c.name + "." + c.extension, c.file), c.shown), "") << c.name;
    for (const auto& c : plugin_test::independent_cases())
        EXPECT_EQ(converts(c.mag_path, c.shown), "") << c.name;
    // Upper-case extensions, as DOS wrote them, and the MSX's .max.
    const auto& mag = plugin_test::encoder_cases()[0];
    EXPECT_EQ(converts(write("UPPER.MAG", mag.file), mag.shown), "");
    EXPECT_EQ(converts(write("msx.max", mag.file), mag.shown), "");
    if (plugin_test::independent_cases().empty())
        GTEST_SKIP() << "../shared/independent-pictures is not there: only the encoder's pictures "
                        "were read";
}

// (ImageMagick 6 reads no iTXt chunk of a PNG, so the comment, which
// quelo-convert writes there in UTF-8, does not reach it.)
TEST_F(ImageMagickDelegate, IdentifyTellsTheNameAndTheSizeAsShown) {
    for (const auto& c : plugin_test::encoder_cases()) {
        std::string path = write(c.name + "." + c.extension, c.file);
        std::string size = std::to_string(c.shown.width) + "x" + std::to_string(c.shown.height);
        program_test::RunResult r = magick(identify, {path});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out.rfind(path + " PNG " + size + " " + size + "+0+0 ", 0), 0u) << r.out;
    }
}

TEST_F(ImageMagickDelegate, HostileFileNamesReachNoShell) {
    const auto& c = plugin_test::encoder_cases()[1];
    const std::string planted = dir_ + "/planted";
    for (const char* name :
         {"a $(touch planted).mag", "a `touch planted`.mag", "a\"; touch planted; \".mag",
          "a'; touch planted; '.mag", "a\ntouch planted\n.mag", "a|touch planted.mag",
          "a & touch planted &.mag", "夕焼け 湖.mag"}) {
        EXPECT_EQ(converts(write(name, c.file), c.shown), "") << name;
        EXPECT_FALSE(std::filesystem::exists(planted)) << name << " ran a command";
        std::filesystem::remove(planted);
    }
}

TEST_F(ImageMagickDelegate, ADamagedPictureGivesItsRowsAndANonPictureAnError) {
    const auto& c = plugin_test::encoder_cases()[1];
    std::vector<uint8_t> cut(c.file.begin(), c.file.begin() + c.file.size() * 3 / 4);
    std::string png = dir_ + "/out.png";
    program_test::RunResult r = magick(convert, {write("cut.mag", cut), png});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    Rgb got;
    ASSERT_TRUE(plugin_test::read_png_rgb(png, &got));
    EXPECT_EQ(got.width, c.shown.width);
    EXPECT_EQ(got.height, c.shown.height);

    for (const auto& bad : plugin_test::bad_cases()) {
        std::filesystem::remove(png);
        r = magick(convert, {write("bad.mag", bad.file), png});
        EXPECT_NE(r.status, 0) << bad.name;
        EXPECT_FALSE(std::filesystem::exists(png)) << bad.name;
    }
    // quelo-convert's message tells why.
    EXPECT_NE(r.err.find("quelo-convert: -:"), std::string::npos) << r.err;
}

TEST_F(ImageMagickDelegate, ThePackagedFileLiesWhereImageMagickLooks) {
    // The package installs under /usr; ImageMagick lists the files it
    // looks for when asked to tell how it configures itself.
    std::string packaged = QUELO_IMAGEMAGICK_DELEGATES_DIR;
    if (packaged.front() != '/') packaged = "/usr/" + packaged;
    packaged += "/delegates.xml";
    program_test::RunResult r =
        program_test::run(convert, {"-debug", "configure", "-list", "delegate"}, {}, dir_);
    EXPECT_NE(r.err.find("Searching for configure file: \"" + packaged + "\""), std::string::npos)
        << r.err;
}

}  // namespace
