// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO with the window front end, as a whole program on a private X server
// (Xvfb, 1600x1200): the window's pixels checked against the picture given
// to the encoder and its palette, the scale and the EGA mode's shape, keys
// typed into the window, the close button, the server going away, the real
// clock, and the text the host's terminal gets.  Every test runs on each
// window system: the X server spoken to directly (with shared memory, and on
// a server without it), and SDL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/tests/mag_pictures.h"
#include "decode/tests/shown_colours.h"
#include "tests/program_runner.h"
#include "tests/x_server.h"  // after gtest: Xlib defines None
#include "tools/magenc/magenc.h"

namespace {

using program_test::Picture;
using window_test::Background;
using window_test::XServer;

// The colour a 16-colour picture's pixel shows: its palette entry (green,
// red, blue) through the 6-bit DAC.
uint32_t own_colour(const magenc::Picture& p, int x, int y) {
    return shown_colours::entry(p.palette[p.pixels[static_cast<size_t>(y) * p.width + x]]);
}

void write_mag(const std::string& path, const magenc::Picture& p) {
    std::vector<uint8_t> bytes = magenc::encode(p);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A window system, as the user chooses it.
struct WindowPath {
    const char* name;
    bool sdl;                          // SDL_VIDEODRIVER=x11
    std::vector<std::string> options;  // of the X server
};

const WindowPath window_paths[] = {
    {"X11", false, {}},
    // The picture then goes in PutImage requests of some rows each.
    {"X11WithoutSharedMemory", false, {"-extension", "MIT-SHM"}},
    {"SDL", true, {}},
};

void PrintTo(const WindowPath& path, std::ostream* out) {
    *out << path.name;
}

class ProgramWindowTest : public testing::TestWithParam<WindowPath> {
protected:
    ProgramWindowTest() : x("Xvfb", GetParam().options) {}

    void SetUp() override {
        ASSERT_TRUE(x.start()) << "Xvfb did not start (scripts/install-deps.sh installs xvfb)";
        dir = program_test::fresh_directory(
            "window-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<std::pair<std::string, std::string>> env(const std::string& keys = "",
                                                         bool name_the_window = true) const {
        std::vector<std::pair<std::string, std::string>> e = {{"DISPLAY", x.name()}};
        if (GetParam().sdl) e.emplace_back("SDL_VIDEODRIVER", "x11");
        if (name_the_window) e.emplace_back("QUELO_DISPLAY", "window");
        if (!keys.empty()) e.emplace_back("QUELO_KEYS", keys);
        return e;
    }

    // The window once its title names the file and its picture matches.
    Window window_showing(const std::string& file, const std::function<bool(const Picture&)>& ok,
                          Picture& shot) {
        Window w = 0;
        bool matched = window_test::wait_until(
            [&] {
                w = x.find_window("QUELO - " + file);
                return w != 0 && x.grab(w, shot) && ok(shot);
            },
            15);
        return matched ? w : 0;
    }

    XServer x;
    std::string dir;
};

// Every window pixel is the picture's pixel at (x / scale, y / scale).
bool shows_at_scale(const Picture& shot, const magenc::Picture& p, int scale, int left, int top) {
    for (int y = 0; y < p.height * scale; ++y)
        for (int x = 0; x < p.width * scale; ++x)
            if (shot.at(left + x, top + y) != own_colour(p, x / scale, y / scale)) return false;
    return true;
}

struct ScaleCase {
    const char* what;
    std::vector<std::string> options;
    int width, height;  // of the mode, and of the picture that fills it
    int scale;          // the largest whole multiple that fits 1600x1200
    bool by_default;    // QUELO_DISPLAY not set: the display server answers
};

TEST_P(ProgramWindowTest, PictureFillsTheWindowAtTheLargestWholeScale) {
    const ScaleCase cases[] = {
        {"VGA 640x480, chosen by default", {}, 640, 480, 2, true},
        {"VESA 800x600", {"-#258"}, 800, 600, 2, false},
        {"VESA 1024x768", {"-#260"}, 1024, 768, 1, false},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        magenc::Picture p = mag_test::test_picture(0, 0, c.width, c.height, false, 3);
        write_mag(dir + "/a.mag", p);
        std::vector<std::string> args = {"-i", "-k"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.mag");
        Background quelo(args, env("", !c.by_default), dir);
        Picture shot;
        Window w = window_showing(
            "a.mag",
            [&](const Picture& s) {
                return s.width == c.width * c.scale && s.height == c.height * c.scale &&
                       shows_at_scale(s, p, c.scale, 0, 0);
            },
            shot);
        EXPECT_NE(w, 0u) << "window " << shot.width << "x" << shot.height;
        if (w != 0) x.press(w, XK_Escape);
        EXPECT_EQ(quelo.wait(10), 0);
    }
}

TEST_P(ProgramWindowTest, EgaModeIsShownAtFourToThree) {
    // 640x350 on a 4:3 monitor: 1280x960 at twice the width, every screen
    // row shown on two or three window rows, top to bottom.
    magenc::Picture p = mag_test::test_picture(0, 0, 640, 350, false, 5);
    write_mag(dir + "/a.mag", p);
    Background quelo({"-i", "-k", "-e", "a.mag"}, env(), dir);
    std::vector<int> source_rows;
    auto rows_match = [&](const Picture& s) {
        if (s.width != 1280 || s.height != 960) return false;
        source_rows.clear();
        for (int y = 0; y < s.height; ++y) {
            int found = -1;
            int guess = y * 350 / 960;
            for (int r = std::max(0, guess - 1); r <= std::min(349, guess + 1) && found < 0; ++r) {
                bool same = true;
                for (int x = 0; x < 1280 && same; ++x) same = s.at(x, y) == own_colour(p, x / 2, r);
                if (same) found = r;
            }
            if (found < 0) return false;
            source_rows.push_back(found);
        }
        return true;
    };
    Picture shot;
    Window w = window_showing("a.mag", rows_match, shot);
    ASSERT_NE(w, 0u) << "window " << shot.width << "x" << shot.height;
    std::vector<int> times(350, 0);
    for (size_t y = 0; y < source_rows.size(); ++y) {
        if (y > 0) {
            EXPECT_GE(source_rows[y], source_rows[y - 1]) << "window row " << y;
        }
        ++times[static_cast<size_t>(source_rows[y])];
    }
    for (int r = 0; r < 350; ++r) {
        EXPECT_GE(times[static_cast<size_t>(r)], 2) << "screen row " << r;
        EXPECT_LE(times[static_cast<size_t>(r)], 3) << "screen row " << r;
    }
    x.press(w, XK_Escape);
    EXPECT_EQ(quelo.wait(10), 0);
}

TEST_P(ProgramWindowTest, TimedWaitsTakeTheirRealTime) {
    // Two pictures with a wait of 0.8 seconds after each.
    write_mag(dir + "/a.mag", mag_test::test_picture(0, 0, 64, 64, false, 1));
    write_mag(dir + "/b.mag", mag_test::test_picture(0, 0, 64, 64, false, 2));
    Background quelo({"-i", "-w8", "a.mag", "b.mag"}, env(), dir);
    EXPECT_EQ(quelo.wait(20), 0) << quelo.err();
    EXPECT_GE(quelo.elapsed(), 1.6);
}

struct EndCase {
    const char* what;
    KeySym key;            // pressed in the window during the first wait, or 0
    int signal_number;     // else this signal sent, or else the window closed
    bool later_file_seen;  // the missing file after the picture is reported
};

TEST_P(ProgramWindowTest, KeysSignalsAndTheCloseButtonDuringAWait) {
    // a.mag, then a file that does not exist: the title and the message
    // reach the host's standard output as lines of UTF-8 (the name is
    // Shift-JIS on the PC).  ESC, q and the close button end the slide show
    // before the missing file, and so do SIGINT and SIGTERM (as a desktop's
    // close), whose signal then ends the process, once the text is written.
    // TAB and a space go on to the missing file.  A scripted ESC answers
    // any later wait.
    const EndCase cases[] = {
        {"ESC", XK_Escape, 0, false},   {"q", XK_q, 0, false},
        {"Q", XK_Q, 0, false},          {"closing the window", 0, 0, false},
        {"SIGTERM", 0, SIGTERM, false}, {"SIGINT", 0, SIGINT, false},
        {"TAB", XK_Tab, 0, true},       {"space", XK_space, 0, true},
    };
    magenc::Picture p = mag_test::test_picture(0, 0, 640, 480, false, 7);
    write_mag(dir + "/a.mag", p);
    const std::string missing = "\x82\xa0.mag";           // あ.mag in Shift-JIS
    const std::string missing_utf8 = "\xe3\x81\x82.mag";  // as the host shows it
    // The title line: the path, " : ", the file's text from its signature,
    // without the spaces that end it.
    std::string title = "a.mag : MAKI02  " + p.machine + p.user;
    title.erase(title.find_last_not_of(' ') + 1);
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        Background quelo({"-k", "a.mag", missing}, env("w2:esc"), dir);
        Picture shot;
        // The picture at twice its size below the title's text row (19 rows
        // of the screen).
        auto shown = [&](const Picture& s) {
            if (s.width != 1280 || s.height != 960) return false;
            for (int y = 2 * 19; y < 960; ++y)
                for (int x = 0; x < 1280; ++x)
                    if (s.at(x, y) != own_colour(p, x / 2, y / 2)) return false;
            return true;
        };
        Window w = window_showing("a.mag", shown, shot);
        ASSERT_NE(w, 0u);
        if (c.key != 0) {
            x.press(w, c.key, c.key == XK_Q ? XK_Shift_L : 0);
        } else if (c.signal_number != 0) {
            kill(quelo.pid(), c.signal_number);
        } else {
            x.close_window(w);
        }
        int status = quelo.wait(10);
        if (c.signal_number != 0) {
            EXPECT_EQ(quelo.signal_number(), c.signal_number) << "status " << status;
        } else {
            EXPECT_EQ(quelo.signal_number(), 0);
            EXPECT_EQ(status, c.later_file_seen ? 1 : 0) << "1: a file was missing";
        }
        std::string out = quelo.out();
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        EXPECT_EQ(out.find('\r'), std::string::npos) << out;
        if (c.later_file_seen) {
            EXPECT_EQ(out, title + "\nfile '" + missing_utf8 + "' does not exist!\n");
        } else {
            EXPECT_EQ(out, title + "\n");
        }
    }
}

TEST_P(ProgramWindowTest, HostKeysScreenshotAndFullscreen) {
    magenc::Picture p = mag_test::test_picture(0, 0, 640, 480, false, 11);
    write_mag(dir + "/a.mag", p);
    Background quelo({"-i", "-k", "a.mag"}, env(), dir);
    Picture shot;
    Window w = window_showing(
        "a.mag", [&](const Picture& s) { return shows_at_scale(s, p, 2, 0, 0); }, shot);
    ASSERT_NE(w, 0u);

    // F12: the monitor's picture, one pixel per screen pixel, named like a snapshot.
    x.press(w, XK_F12);
    std::string png = dir + "/0001-a.mag.png";
    ASSERT_TRUE(window_test::wait_until([&] { return std::filesystem::exists(png); }, 10));
    Picture saved;
    ASSERT_TRUE(window_test::wait_until([&] { return program_test::read_png(png, saved); }, 5));
    EXPECT_EQ(saved.width, 640);
    EXPECT_EQ(saved.height, 480);
    EXPECT_TRUE(shows_at_scale(saved, p, 1, 0, 0));

    // F11 asks the window manager for fullscreen (the test plays its part
    // and gives the window the whole 1600x1200 screen): the picture is then
    // centred at twice its size on black.  F11 again asks to leave it.
    x.listen_to_root();
    x.press(w, XK_F11);
    EXPECT_TRUE(x.fullscreen_request(w, true, 10));
    x.move_resize(w, 0, 0, XServer::width, XServer::height);
    auto centred = [&](const Picture& s, int width, int height) {
        int left = (width - 1280) / 2, top = (height - 960) / 2;
        return s.width == width && s.height == height && shows_at_scale(s, p, 2, left, top) &&
               s.at(0, 0) == 0 && s.at(width - 1, height - 1) == 0 &&
               (left == 0 || s.at(left - 1, height / 2) == 0) &&
               (top == 0 || s.at(width / 2, top - 1) == 0);
    };
    EXPECT_TRUE(window_test::wait_until(
        [&] { return x.grab(w, shot) && centred(shot, XServer::width, XServer::height); }, 10))
        << shot.width << "x" << shot.height;
    x.press(w, XK_F11);
    EXPECT_TRUE(x.fullscreen_request(w, false, 10));

    // Resized by hand to a size between two multiples: still twice, centred.
    x.move_resize(w, 0, 0, 1500, 1000);
    EXPECT_TRUE(
        window_test::wait_until([&] { return x.grab(w, shot) && centred(shot, 1500, 1000); }, 10))
        << shot.width << "x" << shot.height;

    // The host keys never reached the program: its key wait is still on.
    EXPECT_TRUE(quelo.running());
    x.press(w, XK_Escape);
    EXPECT_EQ(quelo.wait(10), 0);
}

TEST_P(ProgramWindowTest, ModeChangeScalesIntoTheWindowAsItIs) {
    // 800x600 opens the window at twice its size, the whole 1600x1200
    // screen; the next picture's 640x480 is then twice its size in it,
    // centred, and everything around it black.
    magenc::Picture big = mag_test::test_picture(0, 0, 800, 600, false, 8);
    magenc::Picture small = mag_test::test_picture(0, 0, 640, 480, false, 9);
    write_mag(dir + "/a.mag", big);
    write_mag(dir + "/b.mag", small);
    Background quelo({"-i", "-k", "-#258", "a.mag", "-#A", "b.mag"}, env(), dir);
    Picture shot;
    Window w = window_showing(
        "a.mag", [&](const Picture& s) { return shows_at_scale(s, big, 2, 0, 0); }, shot);
    ASSERT_NE(w, 0u) << shot.width << "x" << shot.height;
    x.press(w, XK_space);
    auto centred = [&](const Picture& s) {
        const int left = (1600 - 1280) / 2, top = (1200 - 960) / 2;
        if (s.width != 1600 || s.height != 1200 || !shows_at_scale(s, small, 2, left, top))
            return false;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if ((x < left || x >= left + 1280 || y < top || y >= top + 960) && s.at(x, y) != 0)
                    return false;
        return true;
    };
    EXPECT_NE(window_showing("b.mag", centred, shot), 0u) << shot.width << "x" << shot.height;
    if (w != 0) x.press(w, XK_Escape);
    EXPECT_EQ(quelo.wait(10), 0);
}

TEST_P(ProgramWindowTest, ShrunkWindowAveragesThePixels) {
    // A checkerboard of single pixels in two colours: at twice its size
    // every pixel is its own, shrunk to half every window pixel is the
    // average of the two colours, not one of them.
    magenc::Picture p = mag_test::test_picture(0, 0, 640, 480, false, 1);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) p.pixels[static_cast<size_t>(y) * 640 + x] = (x + y) % 2 + 1;
    write_mag(dir + "/a.mag", p);
    Background quelo({"-i", "-k", "a.mag"}, env(), dir);
    Picture shot;
    Window w = window_showing(
        "a.mag", [&](const Picture& s) { return shows_at_scale(s, p, 2, 0, 0); }, shot);
    ASSERT_NE(w, 0u);
    uint32_t one = own_colour(p, 0, 0), two = own_colour(p, 1, 0);
    ASSERT_NE(one, two);
    auto averaged = [&](const Picture& s) {
        if (s.width != 320 || s.height != 240) return false;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                for (int shift : {16, 8, 0}) {
                    int a = (one >> shift) & 0xFF, b = (two >> shift) & 0xFF;
                    int got = (s.at(x, y) >> shift) & 0xFF;
                    if (std::abs(2 * got - (a + b)) > 4) return false;
                }
            }
        }
        return true;
    };
    x.move_resize(w, 0, 0, 320, 240);
    EXPECT_TRUE(window_test::wait_until([&] { return x.grab(w, shot) && averaged(shot); }, 15))
        << shot.width << "x" << shot.height << " pixel (0,0) " << std::hex
        << (shot.width > 0 ? shot.at(0, 0) : 0) << ", the colours " << one << " and " << two;
    x.press(w, XK_Escape);
    EXPECT_EQ(quelo.wait(10), 0);
}

TEST_P(ProgramWindowTest, ScriptedKeysAndTextWithoutAPicture) {
    // The key script answers the waits with a window as without one.
    write_mag(dir + "/a.mag", mag_test::test_picture(0, 0, 64, 64, false, 1));
    write_mag(dir + "/b.mag", mag_test::test_picture(0, 0, 64, 64, false, 2));
    Background scripted({"-i", "-k", "a.mag", "b.mag", "c.mag"}, env("space esc"), dir);
    EXPECT_EQ(scripted.wait(15), 0) << scripted.err();
    EXPECT_EQ(scripted.out(), "") << "c.mag was looked for after ESC";

    // Messages that end the run before anything is drawn: the same lines as
    // without a window, with plain line feeds, and the same status 1.
    struct Message {
        const char* what;
        std::vector<std::string> args;
        const char* adapter;
    };
    const Message messages[] = {
        {"the usage text", {}, "svga"},
        {"no EGA BIOS", {"a.mag"}, "cga"},
        {"a monochrome screen", {"a.mag"}, "mono"},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.what);
        program_test::RunResult plain = program_test::run_quelo(
            m.args, {{"QUELO_DISPLAY", "none"}, {"QUELO_ADAPTER", m.adapter}});
        std::string lines;
        for (char c : plain.out)
            if (c != '\r') lines += c;
        ASSERT_GT(lines.size(), 10u);
        ASSERT_EQ(plain.out.find('\x1b'), std::string::npos);
        std::vector<std::pair<std::string, std::string>> e = env();
        e.emplace_back("QUELO_ADAPTER", m.adapter);
        Background quelo(m.args, e, dir);
        EXPECT_EQ(quelo.wait(10), 1);
        EXPECT_EQ(quelo.out(), lines);
    }
}

TEST_P(ProgramWindowTest, TitleAndCommentReachTheHostTerminalAsText) {
    // The comment's Shift-JIS lines come as UTF-8 lines without the cursor
    // moves that place them; its last line is there once the wait begins,
    // before any key.
    magenc::Picture p = mag_test::test_picture(0, 0, 64, 64, false, 4);
    p.comment = "\x93\xfa\x96\x7b\x8c\xea\r\n  second line\r\n   last";  // 日本語
    write_mag(dir + "/a.mag", p);
    Background quelo({"-k", "a.mag"}, env(), dir);
    Picture shot;
    Window w = window_showing(
        "a.mag", [](const Picture&) { return true; }, shot);
    ASSERT_NE(w, 0u);
    // The title: the path, " : ", then the file's text from its signature:
    // "MAKI02  ", the machine code, the user name padded to 18 bytes.
    std::string user = p.user + std::string(18 - p.user.size(), ' ');
    std::string expected = "a.mag : MAKI02  " + p.machine + user +
                           "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n"
                           "  second line\n"
                           "   last\n";
    EXPECT_TRUE(window_test::wait_until([&] { return quelo.out() == expected; }, 10))
        << quelo.out();
    EXPECT_TRUE(quelo.running());
    x.press(w, XK_Escape);
    EXPECT_EQ(quelo.wait(10), 0);
    EXPECT_EQ(quelo.out(), expected);
}

// Without a session bus (none named, none in XDG_RUNTIME_DIR) the run starts
// no bus of its own: dbus-launch would leave a daemon behind, its atoms on
// the X server.
TEST_P(ProgramWindowTest, StartsNoDesktopBusOfItsOwn) {
    const std::string picture = dir + "/a.mag";
    std::filesystem::copy_file(std::string(QUELO_SOURCE_DIR) + "/samples/sunset.mag", picture);
    program_test::RunResult r = program_test::run_quelo({"-i", "-w0", picture}, env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(XInternAtom(x.display(), "_DBUS_SESSION_BUS_PID", True), 0u)
        << "a session bus was started on the X server";
}

TEST_P(ProgramWindowTest, WindowWithoutADisplayServerIsRefused) {
    // No display named, or one that does not answer: one line, status 2, before
    // the program runs.
    for (const char* display : {"", ":999"}) {
        std::vector<std::pair<std::string, std::string>> e = {{"QUELO_DISPLAY", "window"}};
        if (*display != '\0') e.emplace_back("DISPLAY", display);
        if (GetParam().sdl) e.emplace_back("SDL_VIDEODRIVER", "x11");
        program_test::RunResult r = program_test::run_quelo({"a.mag"}, e);
        EXPECT_EQ(r.status, 2) << display;
        EXPECT_EQ(r.out, "") << display;
        EXPECT_EQ(r.err, "QUELO_DISPLAY: no display server answers for the window\n") << display;
    }
}

TEST_P(ProgramWindowTest, ServerGoingAwayEndsTheRunWithAMessage) {
    // The X server ends during a key wait: a message, the run's end and
    // status 1, never a hang.
    magenc::Picture p = mag_test::test_picture(0, 0, 640, 480, false, 6);
    write_mag(dir + "/a.mag", p);
    Background quelo({"-i", "-k", "a.mag"}, env(), dir);
    Picture shot;
    ASSERT_NE(window_showing(
                  "a.mag", [&](const Picture& s) { return shows_at_scale(s, p, 2, 0, 0); }, shot),
              0u);
    x.take_away();
    EXPECT_EQ(quelo.wait(10), 1) << quelo.err();
    EXPECT_EQ(quelo.signal_number(), 0);
    if (GetParam().sdl) {
        EXPECT_NE(quelo.err(), "");  // Xlib's own
    } else {
        EXPECT_EQ(quelo.err(), "quelo: the X server closed the connection\n");
    }
}

INSTANTIATE_TEST_SUITE_P(, ProgramWindowTest, testing::ValuesIn(window_paths),
                         [](const testing::TestParamInfo<WindowPath>& info) {
                             return std::string(info.param.name);
                         });

// Which window system draws: the X server directly unless SDL is asked for
// (SDL_VIDEODRIVER) or an input method or a Compose table is named, which
// SDL speaks to and reads; only
// the chosen one's libraries are loaded (the dynamic loader's report).
TEST(ProgramWindowSystem, OnlyTheChosenWindowSystemIsLoaded) {
    XServer x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start (scripts/install-deps.sh installs xvfb)";
    std::string dir = program_test::fresh_directory("window-system");
    write_mag(dir + "/a.mag", mag_test::test_picture(0, 0, 64, 64, false, 1));
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        bool x11, sdl;  // loaded
    };
    const Case cases[] = {
        {"the default", {}, true, false},
        {"SDL_VIDEODRIVER", {{"SDL_VIDEODRIVER", "x11"}}, false, true},
        {"an X input method", {{"XMODIFIERS", "@im=kinput2"}}, false, true},
        {"no X input method", {{"XMODIFIERS", "@im=none"}}, true, false},
        {"SDL's input method", {{"SDL_IM_MODULE", "fcitx"}}, false, true},
        {"a Compose table", {{"XCOMPOSEFILE", "/dev/null"}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> env = c.env;
        env.emplace_back("DISPLAY", x.name());
        env.emplace_back("LD_DEBUG", "libs");
        program_test::RunResult r = program_test::run_quelo({"-i", "-w0", dir + "/a.mag"}, env);
        EXPECT_EQ(r.status, 0);
        auto loaded = [&](const char* library) {
            return r.err.find(std::string("calling init: ")) != std::string::npos &&
                   r.err.find(library) != std::string::npos;
        };
        EXPECT_EQ(loaded("/quelo-x11.so"), c.x11);
        EXPECT_EQ(loaded("libxcb-shm"), c.x11);
        EXPECT_EQ(loaded("libSDL2"), c.sdl);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
