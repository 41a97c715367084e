// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests need besides the program runner: a private X server
// (Xvfb), QUELO running in the background, and a look at its window through
// Xlib: find it by its title, read its pixels, type keys into it (XTest),
// close it as a window manager would.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_runner.h"

namespace window_test {

inline double seconds_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Calls until true, or gives up after the given seconds.
inline bool wait_until(const std::function<bool()>& done, double seconds) {
    double end = seconds_now() + seconds;
    while (seconds_now() < end) {
        if (done()) return true;
        usleep(20'000);
    }
    return done();
}

// Xvfb on a display number it picks itself, with one 1600x1200 24-bit screen.
// Only the server started here is taken: the connection's other end must be
// its process.  Servers started at the same moment (two suites run at once)
// may reach for the same free display number; the loser reports it, gives
// up, and the display is the winner's: this one is then started again.
class XServer {
public:
    static constexpr int width = 1600, height = 1200;

    // program: the X server run with Xvfb's options (Xvfb itself but in the
    // tests of this class); options: more of them ("-extension", "MIT-SHM").
    explicit XServer(std::string program = "Xvfb", std::vector<std::string> options = {})
        : program_(std::move(program)), options_(std::move(options)) {}

    bool start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (start_once()) return true;
            stop();
            usleep(static_cast<useconds_t>(50'000 + (getpid() % 7) * 30'000));
        }
        return false;
    }

    ~XServer() { stop(); }

    const std::string& name() const { return name_; }

private:
    bool start_once() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            std::string fd = std::to_string(fds[1]);
            std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            std::vector<std::string> words = {program_, "-displayfd", fd,          "-screen",
                                              "0",      screen,       "-nolisten", "tcp"};
            words.insert(words.end(), options_.begin(), options_.end());
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 15'000) > 0) {
            char c[16];
            ssize_t n = read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) return false;
        name_ = ":" + number.substr(0, number.find('\n'));
        display_ = XOpenDisplay(name_.c_str());
        if (display_ == nullptr) return false;
        // A window may go away between two requests about it: no reason to end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ucred peer{};
        socklen_t length = sizeof peer;
        return getsockopt(ConnectionNumber(display_), SOL_SOCKET, SO_PEERCRED, &peer, &length) ==
                   0 &&
               peer.pid == pid_;
    }

    void stop() {
        if (display_ != nullptr) XCloseDisplay(display_);
        display_ = nullptr;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

public:
    // The server gone while its clients run (this connection closed first).
    void take_away() { stop(); }

    Display* display() const { return display_; }
    pid_t pid() const { return pid_; }

    // The top-level window whose title begins with prefix, or 0.
    Window find_window(const std::string& prefix) const {
        Window root = DefaultRootWindow(display_), parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        XSync(display_, False);
        if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable)
                continue;
            if (title(children[i]).rfind(prefix, 0) == 0) found = children[i];
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    std::string title(Window w) const {
        XTextProperty property{};
        std::string text;
        Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
        if (XGetTextProperty(display_, w, &property, net_name) && property.value != nullptr) {
            if (property.encoding == utf8 || property.encoding == XA_STRING)
                text.assign(reinterpret_cast<char*>(property.value), property.nitems);
            XFree(property.value);
        } else if (XGetWMName(display_, w, &property) && property.value != nullptr) {
            text.assign(reinterpret_cast<char*>(property.value), property.nitems);
            XFree(property.value);
        }
        return text;
    }

    // The window's contents as RGB.
    bool grab(Window w, program_test::Picture& picture) const {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, w, &a)) return false;
        XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        picture.width = a.width;
        picture.height = a.height;
        picture.rgb.assign(static_cast<size_t>(a.width) * a.height * 3, 0);
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                uint8_t* out = &picture.rgb[(static_cast<size_t>(y) * a.width + x) * 3];
                out[0] = static_cast<uint8_t>((p & image->red_mask) >> 16);
                out[1] = static_cast<uint8_t>((p & image->green_mask) >> 8);
                out[2] = static_cast<uint8_t>(p & image->blue_mask);
            }
        }
        XDestroyImage(image);
        return true;
    }

    // The window manager's close: WM_DELETE_WINDOW.
    void close_window(Window w) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &e);
        XFlush(display_);
    }

    // A key pressed and released in the window (given the keyboard focus).
    void press(Window w, KeySym key, KeySym modifier = 0) const {
        XSetInputFocus(display_, w, RevertToParent, CurrentTime);
        XSync(display_, False);
        usleep(50'000);
        KeyCode code = XKeysymToKeycode(display_, key);
        KeyCode mod = modifier != 0 ? XKeysymToKeycode(display_, modifier) : 0;
        if (mod != 0) XTestFakeKeyEvent(display_, mod, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (mod != 0) XTestFakeKeyEvent(display_, mod, False, CurrentTime);
        XSync(display_, False);
    }

    // Hears what clients ask the window manager (there is none): the
    // requests to the root window.
    void listen_to_root() const {
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }

    // Waits for a window's request to go fullscreen (or to leave it).
    bool fullscreen_request(Window w, bool on, double seconds) const {
        Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
        Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        return wait_until(
            [&] {
                while (XPending(display_) > 0) {
                    XEvent e;
                    XNextEvent(display_, &e);
                    if (e.type == ClientMessage && e.xclient.window == w &&
                        e.xclient.message_type == state && e.xclient.data.l[0] == (on ? 1 : 0) &&
                        static_cast<Atom>(e.xclient.data.l[1]) == fullscreen)
                        return true;
                }
                return false;
            },
            seconds);
    }

    // What a window manager does with a window: new size and place.
    void move_resize(Window w, int x, int y, int width, int height) const {
        XMoveResizeWindow(display_, w, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        XSync(display_, False);
    }

    XWindowAttributes attributes(Window w) const {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, w, &a);
        return a;
    }

private:
    std::string program_;
    std::vector<std::string> options_;
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// build/quelo (or another program, by its path) started in the background;
// its output goes to files in dir.
class Background {
public:
    Background(const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env, const std::string& dir,
               const std::string& program = program_test::program_path("quelo"))
        : dir_(dir) {
        started_ = seconds_now();
        pid_ = fork();
        if (pid_ == 0) {
            int out = open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            dup2(out, 1);
            dup2(err, 2);
            dup2(in, 0);
            if (chdir(dir.c_str()) != 0) _exit(127);
            program_test::exec_program(program, args, env);
        }
    }

    ~Background() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Waits for the exit (at most the given seconds); the exit status, or -1.
    int wait(double seconds) {
        wait_until(
            [&] {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) ended(status);
                return exited_;
            },
            seconds);
        return exited_ ? status_ : -1;
    }

    bool running() {
        if (exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) ended(status);
        return !exited_;
    }

    double elapsed() const { return elapsed_; }
    // The signal that ended the process, or 0 when it exited (or runs).
    int signal_number() const { return signal_; }
    pid_t pid() const { return pid_; }
    std::string out() const { return file_text(dir_ + "/stdout"); }
    std::string err() const { return file_text(dir_ + "/stderr"); }

private:
    void ended(int wait_status) {
        exited_ = true;
        status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
        signal_ = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
        elapsed_ = seconds_now() - started_;
    }
    static std::string file_text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    int signal_ = 0;
    double started_ = 0, elapsed_ = 0;
};

}  // namespace window_test
