// SPDX-License-Identifier: GPL-3.0-or-later
// The imlib2 loader as imlib2's programs meet it: found through
// IMLIB2_LOADER_PATH beside the system's loaders, by the file's extension or
// its content, loaded at once or first the header and later the pixels, and
// refusing what it must refuse without taking the memory a hostile file asks
// for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Imlib2 without its X11 part, whose macros (None, Bool) GoogleTest's
// names would meet.
#define X_DISPLAY_MISSING
#include <Imlib2.h>

#include "picture/format.h"
#include "plugins/tests/fixtures.h"
#include "plugins/tests/rgb_compare.h"
#include "tests/program_runner.h"

namespace {

using plugin_test::Rgb;

std::string scratch;

// imlib2 reads IMLIB2_LOADER_PATH once, at its first load.
class LoaderPath : public ::testing::Environment {
public:
    void SetUp() override {
        scratch = program_test::fresh_directory("imlib2-loader");
        std::string path = std::string(QUELO_IMLIB2_LOADER_DIR) + ":*";
        setenv("IMLIB2_LOADER_PATH", path.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(scratch); }
};

const auto* const loader_path = ::testing::AddGlobalTestEnvironment(new LoaderPath);

std::string write_case(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = scratch + "/" + name;
    plugin_test::write_file(path, bytes);
    return path;
}

// The image's pixels as RGB; "" or why they are not what a viewer needs
// (an alpha channel, a pixel not opaque).
std::string image_rgb(Imlib_Image image, Rgb* out) {
    imlib_context_set_image(image);
    out->width = imlib_image_get_width();
    out->height = imlib_image_get_height();
    if (imlib_image_has_alpha()) return "the image has an alpha channel";
    const uint32_t* data = imlib_image_get_data_for_reading_only();
    if (data == nullptr) return "no pixels";
    out->pixels.clear();
    for (size_t i = 0; i < static_cast<size_t>(out->width) * out->height; ++i) {
        if (data[i] >> 24 != 0xff) return "pixel " + std::to_string(i) + " is not opaque";
        out->pixels.push_back(static_cast<uint8_t>(data[i] >> 16));
        out->pixels.push_back(static_cast<uint8_t>(data[i] >> 8));
        out->pixels.push_back(static_cast<uint8_t>(data[i]));
    }
    return "";
}

// Loads path the way a program asks: at once, or the header first (the
// size, as feh and nsxiv ask it) and the pixels when they are needed.
std::string load_and_compare(const std::string& path, bool header_first, const Rgb& want) {
    Imlib_Image image = header_first ? imlib_load_image(path.c_str())
                                     : imlib_load_image_immediately_without_cache(path.c_str());
    if (image == nullptr) return "not loaded (error " + std::to_string(imlib_get_error()) + ")";
    imlib_context_set_image(image);
    std::string why;
    if (header_first &&
        (imlib_image_get_width() != want.width || imlib_image_get_height() != want.height))
        why = "the header gives " + std::to_string(imlib_image_get_width()) + " x " +
              std::to_string(imlib_image_get_height());
    Rgb got;
    if (why.empty()) why = image_rgb(image, &got);
    if (why.empty()) why = plugin_test::difference(got, want);
    imlib_context_set_image(image);
    imlib_free_image_and_decache();
    return why;
}

struct Shown {
    std::string name, path;
    Rgb want;
};

std::vector<Shown> every_picture() {
    std::vector<Shown> pictures;
    for (const auto& c : plugin_test::encoder_cases())
        pictures.push_back({c.name, write_case(c.name + "." + c.extension, c.file), c.shown});
    for (const auto& c : plugin_test::independent_cases())
        pictures.push_back({c.name, c.mag_path, c.shown});
    return pictures;
}

TEST(Imlib2Loader, ShowsEveryPictureInFullColourWith200LineRowsTwice) {
    for (const auto& p : every_picture())
        for (bool header_first : {false, true})
            EXPECT_EQ(load_and_compare(p.path, header_first, p.want), "")
                << p.name << (header_first ? ", header first" : ", at once");
    if (plugin_test::independent_cases().empty())
        GTEST_SKIP() << "../shared/independent-pictures is not there: only the encoder's pictures "
                        "were read";
}

TEST(Imlib2Loader, FindsThePictureByItsContentUnderAnyName) {
    const auto& cases = plugin_test::encoder_cases();
    struct Named {
        const plugin_test::Case& c;
        std::string name;
    };
    for (const Named& n : {Named{cases[0], "PICTURE.MAG"}, Named{cases[1], "picture.png"},
                           Named{cases[4], "picture"}, Named{cases[5], "picture.max"}}) {
        std::string dir = scratch + "/named-" + n.c.name;
        std::filesystem::create_directories(dir);
        std::string path = dir + "/" + n.name;
        plugin_test::write_file(path, n.c.file);
        EXPECT_EQ(load_and_compare(path, true, n.c.shown), "") << n.name;
    }
}

// A MAG file of the first encoder case whose header claims another size;
// the file holds too little for it (damaged), but enough not to be refused
// as too small.
std::vector<uint8_t> claiming(int width, int height, bool line_200) {
    std::vector<uint8_t> file = plugin_test::encoder_cases()[0].file;
    namespace f = picture::format;
    size_t at = 0;
    while (file[at] != f::text_end) ++at;
    ++at;
    auto put16 = [&](int field, int value) {
        file[at + field] = static_cast<uint8_t>(value);
        file[at + field + 1] = static_cast<uint8_t>(value >> 8);
    };
    put16(f::mag_x_start_at, 0);
    put16(f::mag_y_start_at, 0);
    put16(f::mag_x_end_at, width - 1);
    put16(f::mag_y_end_at, height - 1);
    file[at + f::mag_screen_mode_at] = line_200 ? f::mag_line_200 : 0;
    return file;
}

TEST(Imlib2Loader, TakesPicturesUpTo8192PixelsASideShownAndRefusesLarger) {
    struct Claim {
        int width, height;
        bool line_200, taken;
    };
    for (const Claim& c :
         {Claim{8192, 1, false, true}, Claim{8193, 1, false, false}, Claim{8, 8192, false, true},
          Claim{8, 8193, false, false}, Claim{8, 4096, true, true}, Claim{8, 4097, true, false},
          Claim{8, 16384, true, false}}) {
        std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) +
                           (c.line_200 ? ", 200 lines" : "");
        std::string path = write_case("claim.mag", claiming(c.width, c.height, c.line_200));
        int error = 0;
        Imlib_Image image = imlib_load_image_with_errno_return(path.c_str(), &error);
        if (!c.taken) {
            EXPECT_EQ(image, nullptr) << what;
            EXPECT_NE(error, 0) << what;
        } else {
            ASSERT_NE(image, nullptr) << what << ": error " << error;
            imlib_context_set_image(image);
            EXPECT_EQ(imlib_image_get_width(), c.width) << what;
            EXPECT_EQ(imlib_image_get_height(), c.height * (c.line_200 ? 2 : 1)) << what;
            EXPECT_NE(imlib_image_get_data_for_reading_only(), nullptr) << what;
        }
        if (image != nullptr) {
            imlib_context_set_image(image);
            imlib_free_image_and_decache();
        }
    }
}

TEST(Imlib2Loader, RefusesFilesThatHoldNoPicture) {
    for (const auto& bad : plugin_test::bad_cases()) {
        std::string path = write_case(bad.name + ".mag", bad.file);
        int error = 0;
        Imlib_Image image = imlib_load_image_with_errno_return(path.c_str(), &error);
        EXPECT_EQ(image, nullptr) << bad.name;
        EXPECT_NE(error, 0) << bad.name;
        if (image != nullptr) {
            imlib_context_set_image(image);
            imlib_free_image_and_decache();
        }
    }
}

// A sparse file of 2 GiB: the bytes given, then a hole.
std::string sparse_file(const std::string& name, const std::vector<uint8_t>& head) {
    std::string path = write_case(name, head);
    EXPECT_EQ(truncate(path.c_str(), off_t{1} << 31), 0) << path;
    return path;
}

struct ChildLoad {
    int status = -1;           // 0 loaded, 1 refused
    long peak_memory_kb = -1;  // the child's largest resident size
};

// Loads path, pixels and all, in a child process of its own, whose peak
// memory tells what the load took.
ChildLoad load_in_child(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        Imlib_Image image = imlib_load_image_immediately_without_cache(path.c_str());
        if (image == nullptr) _exit(1);
        imlib_context_set_image(image);
        _exit(imlib_image_get_data_for_reading_only() != nullptr ? 0 : 1);
    }
    ChildLoad result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
        result.peak_memory_kb = usage.ru_maxrss;
    }
    return result;
}

TEST(Imlib2Loader, SparseFilesOfGigabytesTakeNoMoreMemoryThanTheirPicture) {
    const auto& small = plugin_test::encoder_cases()[0];
    std::vector<uint8_t> signature(picture::format::mag_signature,
                                   picture::format::mag_signature + 8);
    std::vector<uint8_t> huge_claim = claiming(16384, 16384, false);
    struct Sparse {
        std::string name;
        std::vector<uint8_t> head;
        int status;
    };
    for (const Sparse& s : {Sparse{"signature_then_nothing", signature, 1},
                            Sparse{"claims_16384_square", huge_claim, 1},
                            Sparse{"small_picture_then_nothing", small.file, 0}}) {
        std::string path = sparse_file(s.name + ".mag", s.head);
        ChildLoad load = load_in_child(path);
        EXPECT_EQ(load.status, s.status) << s.name;
        EXPECT_GT(load.peak_memory_kb, 0) << s.name;
        EXPECT_LT(load.peak_memory_kb, 192 * 1024) << s.name << ": peak memory in KiB";
        std::filesystem::remove(path);
    }
}

}  // namespace
