// SPDX-License-Identifier: GPL-3.0-or-later
// The default display's question, asked without SDL: does a display server
// answer on the socket WAYLAND_DISPLAY or DISPLAY names?  The servers here
// are listening sockets of the test's own: a Wayland socket in a directory
// of its own, an X server's abstract local socket under a display number
// nobody uses, and a TCP port.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/modules.h"

namespace {

// A socket listening at the given Unix path (abstract: in the abstract
// namespace), or on a free TCP port of 127.0.0.1 when path is empty.
class Listener {
public:
    // Reports failure through ok() instead of throwing, so a test must check that before it relies
    // on the server. A Unix path has to fit in sun_path, as it is copied whole.
    Listener(const std::string& path, bool abstract) {
        if (path.empty()) {
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof a;
            // The port is still 0 from the zeroed address, which lets the kernel pick a free one;
            // getsockname then reads back which it was.
            ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0;
            port_ = ntohs(a.sin_port);
        } else {
            fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            // An abstract name starts with a zero byte. Copying from index 1 leaves the one
            // already there from the zeroed address.
            std::size_t start = abstract ? 1 : 0;
            std::memcpy(a.sun_path + start, path.data(), path.size());
            // In an abstract name every byte counted belongs to the name, so no terminator is
            // added, or clients would look for a different name. "/tmp/.X11-unix/X40001" has 21
            // characters: 1 + 21 bytes after the offset. A file path counts its closing zero
            // instead.
            auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start +
                                                 path.size() + !abstract);
            ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), length) == 0;
        }
        // Nothing calls accept: the kernel completes connections into the backlog, so a client's
        // connect succeeds without a server thread.
        ok_ = ok_ && listen(fd_, 4) == 0;
    }
    ~Listener() { close(fd_); }
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    // Stays 0 for Unix sockets.
    int port_ = 0;
};

TEST(DisplayServerTest, AnswersWhereAServerListens) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("quelo-display-" + std::to_string(getpid())))
            .string();
    // Must come before the Wayland listener, whose bind creates the socket file in this directory.
    std::filesystem::create_directories(dir);
    // Display numbers far above any real one, different for each run.
    int x_number = 40000 + getpid() % 20000, silent_number = x_number + 1;
    Listener wayland(dir + "/wayland-test", false);
    Listener x(std::string("/tmp/.X11-unix/X") + std::to_string(x_number), true);
    Listener tcp("", false);
    ASSERT_TRUE(wayland.ok() && x.ok() && tcp.ok());
    ASSERT_GT(tcp.port(), 6000);
    std::string x_display = ":" + std::to_string(x_number);
    std::string silent = ":" + std::to_string(silent_number);
    std::string tcp_display = "127.0.0.1:" + std::to_string(tcp.port() - 6000);
    // The table below stores bare c_str() pointers, so these strings are named variables that
    // outlive it.
    std::string wayland_path = dir + "/wayland-test";
    std::string x_screen = x_display + ".0", x_unix = "unix/" + x_display,
                x_letters = x_display + "x";

    struct Case {
        const char* what;
        // A null pointer stands for a variable that is not set, as distinct from one set to an
        // empty string.
        const char *wayland, *runtime_dir, *display;
        bool answers;
    };
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, false},
        {"empty values", "", "", "", false},
        {"Wayland in the runtime directory", "wayland-test", dir.c_str(), nullptr, true},
        {"Wayland by its path", wayland_path.c_str(), nullptr, nullptr, true},
        {"Wayland name without a runtime directory", "wayland-test", nullptr, nullptr, false},
        {"no such Wayland socket", "wayland-none", dir.c_str(), nullptr, false},
        {"X on its local socket", nullptr, nullptr, x_display.c_str(), true},
        {"X with a screen number", nullptr, nullptr, x_screen.c_str(), true},
        {"X as unix/:N", nullptr, nullptr, x_unix.c_str(), true},
        {"X display nobody serves", nullptr, nullptr, silent.c_str(), false},
        {"X over TCP", nullptr, nullptr, tcp_display.c_str(), true},
        {"X beside a silent Wayland", "wayland-none", dir.c_str(), x_display.c_str(), true},
        {"not a display name", nullptr, nullptr, "nonsense", false},
        {"no display number", nullptr, nullptr, ":", false},
        {"letters after the number", nullptr, nullptr, x_letters.c_str(), false},
    };
    // All rows share the three listeners, which stay open until the test returns; the row's text
    // names the one that fails.
    for (const Case& c : cases) {
        EXPECT_EQ(host::display_server_answers(c.wayland, c.runtime_dir, c.display), c.answers)
            << c.what;
    }
    std::filesystem::remove_all(dir);
}

// Checks which modules are offered, and in what order. In these rows "x11" comes before "window"
// when the X server answers and neither a Wayland server, a named SDL driver nor an input method
// is in play. Any of those three leaves "window" alone, and no answering server with no driver
// named leaves nothing.
TEST(DisplayServerTest, WindowModulesByTheServersAndWhatSdlIsAskedFor) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("quelo-modules-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    // The shift by 7 keeps this number apart from the pair the test above takes in the same
    // process: for process 1000, 41007 against 41000 and 41001.
    int x_number = 40000 + (getpid() + 7) % 20000;
    Listener wayland(dir + "/wayland-test", false);
    Listener x(std::string("/tmp/.X11-unix/X") + std::to_string(x_number), true);
    ASSERT_TRUE(wayland.ok() && x.ok());
    std::string x_display = ":" + std::to_string(x_number);
    std::string silent = ":" + std::to_string(x_number + 1);
    const char* d = dir.c_str();
    const char* xd = x_display.c_str();
    std::ofstream(dir + "/.XCompose") << "include \"%L\"\n";
    const std::string compose_less = dir + "/elsewhere";
    std::filesystem::create_directories(compose_less);
    using Modules = std::vector<std::string>;
    // Vectors compare element by element, so the order of the modules is checked as well as their
    // names.
    const Modules x11_first = {"x11", "window"}, sdl = {"window"}, none = {};
    struct Case {
        const char* what;
        // The rows fill the first six members; the last two keep their initial values.
        host::WindowEnvironment e;  // SDL_VIDEODRIVER, WAYLAND_DISPLAY, XDG_RUNTIME_DIR,
                                    // DISPLAY, XMODIFIERS, SDL_IM_MODULE, XCOMPOSEFILE, HOME
        Modules modules;
    };
    // Some rows differ in one detail to fix a boundary: an empty driver counts as none, while a
    // named one gives "window" even where the display is silent. Likewise "@im=none" and "@im=" do
    // not count as input methods, but "@im=ibus" after another modifier does.
    const Case cases[] = {
        {"nothing answers", {nullptr, nullptr, nullptr, silent.c_str(), nullptr, nullptr}, none},
        {"an X server", {nullptr, nullptr, nullptr, xd, nullptr, nullptr}, x11_first},
        {"SDL's driver named", {"x11", nullptr, nullptr, silent.c_str(), nullptr, nullptr}, sdl},
        {"SDL's driver empty", {"", nullptr, nullptr, xd, nullptr, nullptr}, x11_first},
        {"a Wayland compositor", {nullptr, "wayland-test", d, xd, nullptr, nullptr}, sdl},
        {"a silent Wayland name", {nullptr, "wayland-none", d, xd, nullptr, nullptr}, x11_first},
        {"an X input method", {nullptr, nullptr, nullptr, xd, "@im=fcitx", nullptr}, sdl},
        {"an input method after others",
         {nullptr, nullptr, nullptr, xd, "@x=y@im=ibus", nullptr},
         sdl},
        {"no X input method", {nullptr, nullptr, nullptr, xd, "@im=none", nullptr}, x11_first},
        {"modifiers without one", {nullptr, nullptr, nullptr, xd, "@im=", nullptr}, x11_first},
        {"SDL's input method", {nullptr, nullptr, nullptr, xd, nullptr, "ibus"}, sdl},
        {"an input method, no server",
         {nullptr, nullptr, nullptr, silent.c_str(), "@im=fcitx", nullptr},
         none},
    };
    for (const Case& c : cases) EXPECT_EQ(host::window_modules(c.e), c.modules) << c.what;
    // The listener's descriptor is still open here; removing the directory takes away the socket's
    // file, which closing would leave behind.
    std::filesystem::remove_all(dir);
}

}  // namespace
