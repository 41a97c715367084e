// SPDX-License-Identifier: GPL-3.0-or-later
// feh and nsxiv, run for real on a private X server with the loader found
// through IMLIB2_LOADER_PATH: each picture must stand whole, pixel for
// pixel, in the program's window, and nsxiv's thumbnails must show each
// picture at the shape the PC's screen gave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "plugins/tests/fixtures.h"
#include "plugins/tests/rgb_compare.h"
#include "tests/program_runner.h"
#include "tests/x_server.h"
#include "tools/magenc/magenc.h"

namespace {

using plugin_test::Rgb;
using window_test::XServer;

using Environment = std::vector<std::pair<std::string, std::string>>;

struct Viewer {
    std::string name;
    std::string path;
};

// "" when the program is there, else why the test cannot run.
std::string missing(const Viewer& viewer) {
    if (std::filesystem::exists(viewer.path)) return "";
    return viewer.name + " is not installed (scripts/install-deps.sh installs it)";
}

const Viewer feh{"feh", QUELO_FEH};
const Viewer nsxiv{"nsxiv", QUELO_NSXIV};

class Imlib2Viewers : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = program_test::fresh_directory("imlib2-viewers");
        ASSERT_TRUE(x_.start()) << "Xvfb did not start";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The programs see the loader, the X server, and folders of their own
    // for settings and caches.
    Environment environment() const {
        Environment env = {{"DISPLAY", x_.name()},
                           {"IMLIB2_LOADER_PATH", std::string(QUELO_IMLIB2_LOADER_DIR) + ":*"},
                           {"XDG_CONFIG_HOME", dir_ + "/config"},
                           {"XDG_CACHE_HOME", dir_ + "/cache"}};
        if (*QUELO_SANITIZER_PRELOAD) {
            env.push_back({"LD_PRELOAD", QUELO_SANITIZER_PRELOAD});
            env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
        }
        return env;
    }

    // The window's contents once it holds want whole (or the last look).
    std::string shows(const Viewer& viewer, const std::vector<std::string>& args, const Rgb& want) {
        window_test::Background program(args, environment(), dir_, viewer.path);
        Window w = 0;
        if (!window_test::wait_until([&] { return (w = x_.find_window(viewer.name)) != 0; }, 15))
            return viewer.name + " opened no window: " + program.err();
        Rgb got;
        int x0 = 0, y0 = 0;
        bool found = window_test::wait_until(
            [&] { return grab(w, &got) && plugin_test::find_inside(got, want, &x0, &y0); }, 10);
        return found ? ""
                     : "the window (" + std::to_string(got.width) + " x " +
                           std::to_string(got.height) + ") never showed the picture; " +
                           program.err();
    }

    bool grab(Window w, Rgb* out) const {
        program_test::Picture shot;
        if (!x_.grab(w, shot)) return false;
        out->width = shot.width;
        out->height = shot.height;
        out->pixels = std::move(shot.rgb);
        return true;
    }

    std::string dir_;
    XServer x_;
};

struct Shown {
    std::string name, path;
    Rgb want;
};

std::vector<Shown> every_picture(const std::string& dir) {
    std::vector<Shown> pictures;
    for (const auto& c : plugin_test::encoder_cases()) {
        std::string path = dir + "/" + c.name + "." + c.extension;
        plugin_test::write_file(path, c.file);
        pictures.push_back({c.name, path, c.shown});
    }
    for (const auto& c : plugin_test::independent_cases())
        pictures.push_back({c.name, c.mag_path, c.shown});
    return pictures;
}

TEST_F(Imlib2Viewers, FehShowsEveryPicture) {
    if (std::string why = missing(feh); !why.empty()) GTEST_SKIP() << why;
    for (const auto& p : every_picture(dir_)) EXPECT_EQ(shows(feh, {p.path}, p.want), "") << p.name;
}

TEST_F(Imlib2Viewers, NsxivShowsEveryPicture) {
    if (std::string why = missing(nsxiv); !why.empty()) GTEST_SKIP() << why;
    for (const auto& p : every_picture(dir_))
        EXPECT_EQ(shows(nsxiv, {"-b", "-Z", "-p", "-g", "1100x1050+0+0", p.path}, p.want), "")
            << p.name;
}

// A picture of two colours of its own, the left half and the right half,
// for finding its thumbnail among others.
struct Halves {
    std::string name;
    std::vector<uint8_t> file;
    std::array<uint8_t, 3> left, right;  // red, green, blue
    int shown_width, shown_height;
};

Halves mag_halves(const std::string& name, int width, int height, bool colours_256, bool line_200,
                  std::array<uint8_t, 3> left, std::array<uint8_t, 3> right) {
    magenc::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.colours_256 = colours_256;
    picture.line_200 = line_200;
    picture.palette.assign(colours_256 ? 256 : 16, {0, 0, 0});
    picture.palette[3] = {left[1], left[0], left[2]};  // green, red, blue
    picture.palette[9] = {right[1], right[0], right[2]};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.pixels.push_back(x < width / 2 ? 3 : 9);
    return {name + ".mag", magenc::encode(picture),    left, right,
            width,         height * (line_200 ? 2 : 1)};
}

Halves mki_halves(const std::string& name, bool line_200, std::array<uint8_t, 3> left,
                  std::array<uint8_t, 3> right) {
    magenc::MkiPicture picture;
    picture.line_200 = line_200;
    picture.palette.assign(16, {0, 0, 0});
    picture.palette[5] = {left[1], left[0], left[2]};
    picture.palette[12] = {right[1], right[0], right[2]};
    for (int y = 0; y < magenc::mki_height; ++y)
        for (int x = 0; x < magenc::mki_width; ++x)
            picture.pixels.push_back(x < magenc::mki_width / 2 ? 5 : 12);
    return {name + ".mki", magenc::encode_mki(picture), left,
            right,         magenc::mki_width,           magenc::mki_height * (line_200 ? 2 : 1)};
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The pixels of the colour, give or take the rounding of imlib2's scaling
// (the thumbnails' colours may come out one less).
Box box_of(const Rgb& shot, const std::array<uint8_t, 3>& colour) {
    Box box;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = plugin_test::pixel(shot, x, y);
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - colour[c]) <= 2;
            if (!near) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

// "" when the thumbnail of h stands in the shot: its left half beside its
// right half, the two together of the picture's shape as shown (scaling
// may blur a pixel at each edge).
std::string thumbnail_of(const Rgb& shot, const Halves& h) {
    Box left = box_of(shot, h.left), right = box_of(shot, h.right);
    if (left.empty() || right.empty()) return "no thumbnail in its colours";
    if (left.right >= right.left || std::abs(left.top - right.top) > 1 ||
        std::abs(left.bottom - right.bottom) > 1)
        return "the halves are not side by side";
    const int width = right.right - left.left + 1, height = left.height();
    const double want = static_cast<double>(h.shown_width) / h.shown_height;
    const double got = static_cast<double>(width) / height;
    if (width < 16 || std::abs(got - want) > 3.0 / std::min(width, height) * std::max(got, want))
        return "a thumbnail of " + std::to_string(width) + " x " + std::to_string(height) +
               ", not of the shape " + std::to_string(h.shown_width) + " x " +
               std::to_string(h.shown_height);
    return "";
}

TEST_F(Imlib2Viewers, NsxivThumbnailsHaveTheShapeOfEachPictureAsShown) {
    if (std::string why = missing(nsxiv); !why.empty()) GTEST_SKIP() << why;
    const std::vector<Halves> pictures = {
        mag_halves("wide16", 160, 40, false, false, {200, 30, 40}, {20, 190, 60}),
        mag_halves("square256_200_line", 96, 48, true, true, {30, 40, 210}, {230, 200, 20}),
        mag_halves("tall16", 40, 120, false, false, {150, 20, 170}, {20, 170, 170}),
        mki_halves("mki", false, {120, 90, 30}, {60, 110, 240}),
        mki_halves("mki_200_line", true, {250, 130, 10}, {90, 250, 120}),
    };
    std::vector<std::string> args = {"-t", "-b", "-p", "-g", "1000x700+0+0"};
    for (const auto& h : pictures) {
        plugin_test::write_file(dir_ + "/" + h.name, h.file);
        args.push_back(dir_ + "/" + h.name);
    }
    window_test::Background program(args, environment(), dir_, nsxiv.path);
    Window w = 0;
    ASSERT_TRUE(window_test::wait_until([&] { return (w = x_.find_window("nsxiv")) != 0; }, 15))
        << program.err();
    Rgb shot;
    bool all = window_test::wait_until(
        [&] {
            if (!grab(w, &shot)) return false;
            for (const auto& h : pictures)
                if (!thumbnail_of(shot, h).empty()) return false;
            return true;
        },
        10);
    if (!all) {
        for (const auto& h : pictures) EXPECT_EQ(thumbnail_of(shot, h), "") << h.name;
    }
}

}  // namespace
