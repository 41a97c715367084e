// SPDX-License-Identifier: GPL-3.0-or-later
// Image viewers run as a user runs them, on a private X server (Xvfb, no
// window manager): the viewer's window found by its title, made large
// enough to show the picture at its own size, and grabbed until the picture
// stands in it pixel for pixel.  Each viewer runs in a process group of its
// own under a D-Bus session of its own (dbus-run-session), so that nothing
// it starts outlives the test.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "plugins/tests/fixtures.h"
#include "tests/program_runner.h"
#include "tests/x_server.h"

namespace viewer_test {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Whether picture stands somewhere in grab, exactly.
inline bool holds_picture(const program_test::Picture& grab, const plugin_test::Rgb& picture) {
    const int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0) return false;
    const size_t row = size_t(w) * 3;
    for (int oy = 0; oy + h <= grab.height; ++oy) {
        for (int ox = 0; ox + w <= grab.width; ++ox) {
            bool same = true;
            for (int y = 0; same && y < h; ++y)
                same = std::equal(
                    picture.pixels.begin() + ptrdiff_t(y * row),
                    picture.pixels.begin() + ptrdiff_t((y + 1) * row),
                    grab.rgb.begin() + ptrdiff_t((size_t(oy + y) * grab.width + ox) * 3));
            if (same) return true;
        }
    }
    return false;
}

// The top-level window whose title holds part, or 0.
inline Window window_titled(const window_test::XServer& server, const std::string& part) {
    Display* display = server.display();
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XSync(display, False);
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
            server.title(children[i]).find(part) != std::string::npos)
            found = children[i];
    }
    if (children != nullptr) XFree(children);
    return found;
}

struct Viewer {
    std::string program;  // an absolute path
    std::vector<std::string> args;
    Environment env;  // its own, besides DISPLAY, HOME and XDG_RUNTIME_DIR
};

// Runs the viewer with home as its home folder; true when, within seconds,
// a window whose title holds title_part shows the picture at its own size
// (the window is made width x height first).  *seen: what it showed
// otherwise, and its output.
inline bool shows(const window_test::XServer& server, const Viewer& viewer, const std::string& home,
                  const std::string& title_part, const plugin_test::Rgb& picture, int width,
                  int height, double seconds, std::string* seen) {
    std::filesystem::create_directories(home);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    const std::string log = home + "/output";
    // The session's own programs (dbus-daemon) get the base environment;
    // the viewer, through env(1), its own as well (a sanitizer's preload
    // among them).
    const Environment env = {{"DISPLAY", server.name()},
                             {"HOME", home},
                             {"XDG_RUNTIME_DIR", home},
                             {"NO_AT_BRIDGE", "1"},
                             {"QT_ACCESSIBILITY", "0"}};
    std::vector<std::string> args = {"--", "/usr/bin/env"};
    for (const auto& [name, value] : viewer.env) args.push_back(name + "=" + value);
    args.push_back(viewer.program);
    args.insert(args.end(), viewer.args.begin(), viewer.args.end());
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(home.c_str()) != 0) _exit(127);
        program_test::exec_program("/usr/bin/dbus-run-session", args, env);
    }
    setpgid(pid, pid);
    Window window = 0;
    program_test::Picture grab;
    bool resized = false;
    const bool found = window_test::wait_until(
        [&] {
            if (window == 0) window = window_titled(server, title_part);
            if (window == 0) return false;
            if (!resized) {
                server.move_resize(window, 0, 0, width, height);
                resized = true;
            }
            return server.grab(window, grab) && holds_picture(grab, picture);
        },
        seconds);
    kill(-pid, SIGTERM);
    if (!window_test::wait_until([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 5)) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    kill(-pid, SIGKILL);  // anything of its group still there
    if (!found && seen != nullptr) {
        *seen = window == 0 ? "no window titled \"" + title_part + "\""
                            : "a window of " + std::to_string(grab.width) + "x" +
                                  std::to_string(grab.height) + " without the picture";
        std::ifstream in(log);
        *seen += "; output: " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    return found;
}

}  // namespace viewer_test
