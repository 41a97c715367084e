// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO's window on a pure Wayland compositor (weston, no Xwayland: the
// program is given WAYLAND_DISPLAY alone).  weston's headless backend has
// no seat, which SDL's Wayland driver cannot work without: there the window
// is refused as without a display server, and the default shows nothing.
// For the pictures, weston runs on its X11 backend inside a private Xvfb
// (which gives it a seat), and its screenshots (weston-screenshooter)
// are checked against the picture given to the encoder.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

bool have(const char* program) {
    return access(program, X_OK) == 0;
}

// weston on a socket of its own in a private runtime directory: the
// headless backend, or the X11 one on the given X server.
class Weston {
public:
    Weston(const std::string& dir, const std::string& x_display) : runtime_(dir + "/runtime") {
        std::filesystem::create_directories(runtime_);
        chmod(runtime_.c_str(), 0700);
        pid_ = fork();
        if (pid_ == 0) {
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            std::string backend = x_display.empty() ? "headless-backend.so" : "x11-backend.so";
            if (!x_display.empty()) setenv("DISPLAY", x_display.c_str(), 1);
            std::string backend_option = "--backend=" + backend;
            execlp("weston", "weston", backend_option.c_str(), "--use-pixman",
                   "--socket=quelo-test", "--width=1024", "--height=768", "--idle-time=0",
                   "--debug", "--no-config", "--shell=desktop-shell.so",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        ready_ = window_test::wait_until(
            [&] { return std::filesystem::exists(runtime_ + "/quelo-test"); }, 15);
        // The shell draws its panel and background a moment after the socket opens.
        if (ready_) usleep(300'000);
    }
    ~Weston() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"XDG_RUNTIME_DIR", runtime_}, {"WAYLAND_DISPLAY", "quelo-test"}};
    }
    // The compositor's whole output now, through weston-screenshooter.
    bool screenshot(Picture& shot) const {
        for (const auto& f : std::filesystem::directory_iterator(runtime_))
            if (f.path().filename().string().rfind("wayland-screenshot", 0) == 0)
                std::filesystem::remove(f.path());
        std::string command = "cd '" + runtime_ + "' && XDG_RUNTIME_DIR='" + runtime_ +
                              "' WAYLAND_DISPLAY=quelo-test timeout 10 weston-screenshooter " +
                              ">/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        for (const auto& f : std::filesystem::directory_iterator(runtime_))
            if (f.path().filename().string().rfind("wayland-screenshot", 0) == 0)
                return program_test::read_png(f.path().string(), shot);
        return false;
    }

private:
    std::string runtime_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

void write_mag(const std::string& path, const magenc::Picture& p) {
    std::vector<uint8_t> bytes = magenc::encode(p);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Whether the screenshot holds the picture, pixel for pixel, somewhere.
bool shows(const Picture& shot, const magenc::Picture& p) {
    auto colour = [&](int x, int y) {
        return shown_colours::entry(p.palette[p.pixels[static_cast<size_t>(y) * p.width + x]]);
    };
    for (int top = 0; top + p.height <= shot.height; ++top)
        for (int left = 0; left + p.width <= shot.width; ++left) {
            if (shot.at(left, top) != colour(0, 0) ||
                shot.at(left + p.width - 1, top + p.height - 1) !=
                    colour(p.width - 1, p.height - 1))
                continue;
            bool all = true;
            for (int y = 0; y < p.height && all; ++y)
                for (int x = 0; x < p.width && all; ++x)
                    all = shot.at(left + x, top + y) == colour(x, y);
            if (all) return true;
        }
    return false;
}

class ProgramWaylandTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(have("/usr/bin/weston") && have("/usr/bin/weston-screenshooter"))
            << "scripts/install-deps.sh installs weston";
        dir = program_test::fresh_directory(
            "wayland-" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

// The first picture of a slide show is on the screen during its wait, and
// so is the second during its own; with -k on one file the picture is there
// before any key.
TEST_F(ProgramWaylandTest, EveryPictureIsShownDuringItsWait) {
    XServer x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    Weston weston(dir, x.name());
    ASSERT_TRUE(weston.ready()) << "weston did not start";
    const magenc::Picture first = mag_test::test_picture(0, 0, 640, 400, false, 3);
    const magenc::Picture second = mag_test::test_picture(0, 0, 320, 200, false, 5);
    write_mag(dir + "/a.mag", first);
    write_mag(dir + "/b.mag", second);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<const magenc::Picture*> shown;  // in turn, each during its wait
    };
    const Case cases[] = {
        {"-w30, two pictures", {"-i", "-w30", "a.mag", "b.mag"}, {&first, &second}},
        {"-k, one picture", {"-i", "-k", "a.mag"}, {&first}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto env = weston.env();
        env.emplace_back("QUELO_DISPLAY", "window");
        Background quelo(c.args, env, dir);
        for (const magenc::Picture* p : c.shown) {
            Picture shot;
            bool seen = window_test::wait_until(
                [&] { return weston.screenshot(shot) && shows(shot, *p); }, 9);
            EXPECT_TRUE(seen) << p->width << "x" << p->height << " picture not on the screen; "
                              << quelo.err();
        }
        EXPECT_TRUE(quelo.running()) << "the run ended before its pictures were seen";
        kill(quelo.pid(), SIGTERM);
        quelo.wait(10);
    }
}

// A compositor without a seat (weston's headless backend): the window is
// refused as without a display server, one line and status 2, and the
// default runs with no display; no crash in either.
TEST_F(ProgramWaylandTest, ACompositorWithoutASeatIsNoDisplay) {
    Weston weston(dir, "");
    ASSERT_TRUE(weston.ready()) << "weston did not start";
    write_mag(dir + "/a.mag", mag_test::test_picture(0, 0, 64, 32, false, 3));
    auto env = weston.env();
    program_test::RunResult none = program_test::run_quelo({"-i", "-w0", "a.mag"}, env, dir);
    EXPECT_EQ(none.status, 0) << none.err;
    env.emplace_back("QUELO_DISPLAY", "window");
    program_test::RunResult window = program_test::run_quelo({"-i", "-w0", "a.mag"}, env, dir);
    EXPECT_EQ(window.status, 2) << window.err;
    EXPECT_EQ(window.err, "QUELO_DISPLAY: no display server answers for the window\n");
}

}  // namespace
