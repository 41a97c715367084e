// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/modules.h"

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// The desktop bus library that SDL starts in the window's module keeps a
// buffer of its own until the process ends: not a leak of ours.  (The leak
// checker reads these from the program, not from a module it loads.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options() {
    // Keeps the leak checker from listing the suppressions it matched when the process ends.
    return "print_suppressions=0";
}
#endif

namespace host {

namespace {

bool set(const char* value) {
    return value != nullptr && *value != '\0';
}

// Connects a non-blocking stream socket, waiting at most two seconds for a
// connection under way; true when the other end accepts.
bool connects(int family, const sockaddr* address, socklen_t length) {
    // Non-blocking, so that a silent host cannot hold the program for the system's own connect
    // timeout; close-on-exec, so that a child process does not inherit the descriptor.
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool answered = connect(fd, address, length) == 0;
    if (!answered && family == AF_UNIX && errno == EAGAIN) {
        answered = true;  // listening, its queue full for now
    } else if (!answered && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded. A
        // timeout (0) or an interrupted poll (-1) counts as no answer.
        answered = poll(&p, 1, 2000) == 1 &&
                   getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
    return answered;
}

bool unix_socket_answers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::size_t start = abstract ? 1 : 0;  // an abstract name begins with a zero byte
    // Room for one more byte is required, so a file system path keeps its closing zero. With the
    // 108 bytes of Linux, a path may have 107 bytes and an abstract name 106.
    if (path.empty() || start + path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + start, path.data(), path.size());
    // An abstract name is compared over its whole given length, so a closing zero would make it
    // another name; a path has its zero counted. "/tmp/.X11-unix/X0" (17 bytes) gives 2 + 1 + 17 =
    // 20 when abstract and 2 + 17 + 1 = 20 as a path.
    auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start + path.size() + !abstract);
    return connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

bool tcp_answers(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool answered = false;
    // The addresses are tried in turn until one accepts, each with its own two seconds; the name
    // lookup before is not under that limit.
    for (addrinfo* a = found; a != nullptr && !answered; a = a->ai_next)
        answered = connects(a->ai_family, a->ai_addr, a->ai_addrlen);
    freeaddrinfo(found);
    return answered;
}

bool wayland_answers(const char* wayland_display, const char* xdg_runtime_dir) {
    if (!set(wayland_display)) return false;
    std::string name = wayland_display;
    // An absolute path stands alone; only a bare name needs XDG_RUNTIME_DIR.
    if (name[0] == '/') return unix_socket_answers(name, false);
    if (!set(xdg_runtime_dir)) return false;
    return unix_socket_answers(std::string(xdg_runtime_dir) + "/" + name, false);
}

// Takes DISPLAY apart, then tries the socket it names. "localhost:10.0" gives the host
// "localhost", the number 10 and so TCP port 6010; the screen after the dot plays no part.
bool x_answers(const char* display) {
    if (!set(display)) return false;
    std::string value = display;
    std::string protocol;
    std::size_t slash = value.find('/');
    // A slash at the very start belongs to a socket path, and one after the last colon is no
    // protocol prefix.
    if (slash != std::string::npos && slash != 0 && slash < value.rfind(':')) {
        protocol = value.substr(0, slash);  // "unix/:0", "tcp/host:0"
        value.erase(0, slash + 1);
    }
    // The last colon, since an IPv6 host has colons of its own: "::1:0" is the host "::1" and the
    // number 0.
    std::size_t colon = value.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = value.substr(0, colon);
    std::string rest = value.substr(colon + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // Five digits at most keep std::stoi from throwing for a number out of range. After the digits
    // only the end or a dot may come, so ":0x" is refused.
    if (digits == 0 || digits > 5 || (digits < rest.size() && rest[digits] != '.')) return false;
    int number = std::stoi(rest.substr(0, digits));
    if (!host.empty() && host.back() == ':') return false;  // DECnet
    if (!host.empty() && host[0] == '/') return unix_socket_answers(host, false);
    // "tcp/:0" skips the local sockets and goes to port 6000 on localhost below.
    if ((host.empty() || host == "unix") && protocol != "tcp") {
        std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        return unix_socket_answers(path, true) || unix_socket_answers(path, false);
    }
    // Five digits allow up to 99999, but port 65535 is reached at 59535.
    if (number > 65535 - 6000) return false;
    return tcp_answers(host.empty() ? "localhost" : host, 6000 + number);
}

std::string program_directory() {
    char path[PATH_MAX];
    // The kernel's link gives the program's real path whatever argv[0] or the working directory
    // is. readlink writes no closing zero, so the string is built from n.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string program(path, static_cast<std::size_t>(n));
    return program.substr(0, program.rfind('/'));
}

}  // namespace

std::vector<std::string> module_directories() {
    std::vector<std::string> directories;
    auto add = [&](const std::string& d) {
        // The first place of a directory counts. Paths are compared as text, so two spellings of
        // one directory both stay.
        if (!d.empty() && std::find(directories.begin(), directories.end(), d) == directories.end())
            directories.push_back(d);
    };
    std::string program = program_directory();
    if (!program.empty()) {
        add(program);
        // The macro must be a string literal, as it is joined to "/" when compiled.
        add(program + "/" QUELO_MODULE_RELATIVE_DIR);
    }
    add(QUELO_MODULE_INSTALL_DIR);
    return directories;
}

// The first file found decides: if it cannot be loaded or does not match, the later directories
// are not tried. The error is written only on failure, and must not be null then.
const FrontEndModule* load_front_end_module(const std::string& name, std::string* error) {
    std::string file = "quelo-" + name + ".so";
    std::vector<std::string> directories = module_directories();
    for (const std::string& directory : directories) {
        std::string path = directory + "/" + file;
        if (access(path.c_str(), F_OK) != 0) continue;
        // Never closed: its libraries may keep threads and exit handlers.
        // Lazy binding for SDL's or chafa's many libraries; the module itself
        // is linked to bind at once, so that what it lacks of the program
        // is an error here, not in the middle of the run.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlerror also clears its message, so it is called once and kept; the path stands in
            // when there is none.
            const char* why = dlerror();
            *error = "QUELO_DISPLAY: cannot load the " + name +
                     " front end: " + (why != nullptr ? why : path);
            return nullptr;
        }
        auto* module =
            static_cast<const FrontEndModule*>(dlsym(handle, QUELO_FRONT_END_MODULE_SYMBOL));
        // The order matters: the interface number is compared before the version is read, so a
        // module of another interface is refused without using its other fields.
        if (module == nullptr || module->interface != front_end_module_interface ||
            std::strcmp(module->version, QUELO_VERSION) != 0) {
            *error = "QUELO_DISPLAY: " + path + " is not the " + name + " front end of QUELO " +
                     QUELO_VERSION;
            return nullptr;
        }
        return module;
    }
    std::string where;
    for (std::size_t i = 0; i < directories.size(); ++i)
        where += (i == 0 ? "" : ", ") + directories[i];
    *error = "QUELO_DISPLAY: the " + name + " front end " + file + " is in none of " + where;
    return nullptr;
}

bool display_server_answers(const char* wayland_display, const char* xdg_runtime_dir,
                            const char* display) {
    return wayland_answers(wayland_display, xdg_runtime_dir) || x_answers(display);
}

// The pointers are getenv's own, not copies, so they should be used before the environment is
// changed.
WindowEnvironment window_environment() {
    WindowEnvironment e;
    e.sdl_videodriver = std::getenv("SDL_VIDEODRIVER");
    e.wayland_display = std::getenv("WAYLAND_DISPLAY");
    e.xdg_runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    e.display = std::getenv("DISPLAY");
    e.xmodifiers = std::getenv("XMODIFIERS");
    e.sdl_im_module = std::getenv("SDL_IM_MODULE");
    e.xcomposefile = std::getenv("XCOMPOSEFILE");
    e.home = std::getenv("HOME");
    return e;
}

std::vector<std::string> window_modules(const WindowEnvironment& e) {
    if (set(e.sdl_videodriver)) return {"window"};
    if (wayland_answers(e.wayland_display, e.xdg_runtime_dir)) return {"window"};
    // Past this line an X server is known to answer, and what follows only decides whether "x11"
    // may go first.
    if (!x_answers(e.display)) return {};
    std::string modifiers = set(e.xmodifiers) ? e.xmodifiers : "";
    std::size_t im = modifiers.find("@im=");
    // "@im=fcitx@x=1" is cut to "fcitx@x=1", then at the next "@" to "fcitx". "@im=" and
    // "@im=none" name no input method.
    std::string method = im == std::string::npos ? "" : modifiers.substr(im + 4);
    method = method.substr(0, method.find('@'));
    bool input_method = set(e.sdl_im_module) || (!method.empty() && method != "none");
    // The home directory's file only has to exist; it is not read here.
    bool compose = set(e.xcomposefile) ||
                   (set(e.home) && access((std::string(e.home) + "/.XCompose").c_str(), F_OK) == 0);
    if (input_method || compose) return {"window"};
    return {"x11", "window"};
}

}  // namespace host
