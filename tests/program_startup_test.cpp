// SPDX-License-Identifier: GPL-3.0-or-later
// What a run loads: the window's modules (xcb, SDL2) and the terminal's
// (libchafa, GLib) only when that front end is chosen, seen through the dynamic
// loader's own report (LD_DEBUG=libs); and a module that is missing or is
// not one: one line and status 2 before the program runs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/tests/mag_pictures.h"
#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

namespace fs = std::filesystem;
using program_test::run;

// Whether the loader's report names a library (by a part of its file name).
bool loaded(const std::string& report, const std::string& library) {
    return report.find("calling init: ") != std::string::npos &&
           report.find(library) != std::string::npos;
}

class ProgramStartupTest : public testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory(
            "startup-" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::vector<uint8_t> bytes =
            magenc::encode(mag_test::test_picture(0, 0, 640, 400, false, 3));
        std::ofstream(dir + "/a.mag", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        fs::create_directories(dir + "/shots");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(ProgramStartupTest, FrontEndLibrariesLoadOnlyWhenChosen) {
    // Every run without a terminal to draw in: setsid takes the controlling
    // terminal away, standard output is a pipe.  The display number of the
    // default's case is one that no server serves.
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int status;
        bool sdl, chafa;  // loaded
    };
    const std::string silent_display = ":" + std::to_string(40000 + getpid() % 20000);
    const Case cases[] = {
        {"quelo --version", "quelo", {"--version"}, {}, 0, false, false},
        {"vbelist --version", "vbelist", {"--version"}, {}, 0, false, false},
        {"quelo --help", "quelo", {"--help"}, {}, 0, false, false},
        {"none", "quelo", {"-w0", "a.mag"}, {{"QUELO_DISPLAY", "none"}}, 0, false, false},
        {"png", "quelo", {"-w0", "a.mag"}, {{"QUELO_DISPLAY", "png:shots"}}, 0, false, false},
        {"vbelist, none", "vbelist", {}, {{"QUELO_DISPLAY", "none"}}, 0, false, false},
        {"the default, no display server", "quelo", {"-w0", "a.mag"}, {}, 0, false, false},
        {"the default, a display nobody serves",
         "quelo",
         {"-w0", "a.mag"},
         {{"DISPLAY", silent_display}},
         0,
         false,
         false},
        // The modules load, and find what they need in either program (SDL
        // asked for: it is loaded and tried when no display server answers).
        {"quelo, the window",
         "quelo",
         {"a.mag"},
         {{"QUELO_DISPLAY", "window"}, {"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", silent_display}},
         2,
         true,
         false},
        {"vbelist, the window",
         "vbelist",
         {},
         {{"QUELO_DISPLAY", "window"}, {"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", silent_display}},
         2,
         true,
         false},
        {"the window, no display server answers",
         "quelo",
         {"a.mag"},
         {{"QUELO_DISPLAY", "window"}, {"DISPLAY", silent_display}},
         2,
         false,
         false},
        {"quelo, the terminal",
         "quelo",
         {"a.mag"},
         {{"QUELO_DISPLAY", "terminal"}},
         2,
         false,
         true},
        {"vbelist, the terminal", "vbelist", {}, {{"QUELO_DISPLAY", "terminal"}}, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> env = c.env;
        env.emplace_back("LD_DEBUG", "libs");
        std::vector<std::string> args = {"-w", program_test::program_path(c.program)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        program_test::RunResult r = run("/usr/bin/setsid", args, env, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(loaded(r.err, "libSDL2"), c.sdl);
        EXPECT_EQ(loaded(r.err, "libchafa"), c.chafa);
        EXPECT_EQ(loaded(r.err, "libglib"), c.chafa);
        if (c.status == 2) {
            bool window = c.env[0].second == "window";
            EXPECT_NE(r.err.find(window ? "\nQUELO_DISPLAY: no display server answers for the "
                                          "window\n"
                                        : "\nQUELO_DISPLAY: no terminal to draw in\n"),
                      std::string::npos)
                << r.err;
        }
    }
}

TEST_F(ProgramStartupTest, ModuleThatCannotLoadIsOneLineAndStatusTwo) {
    // A copy of the program in a directory of its own, with a file of the
    // module's name there or none: the window drawn by SDL (asked for), and
    // the one drawn on an X server directly (a socket of the test's own
    // stands for the server, which is never spoken to).
    const std::string bin = dir + "/bin";
    fs::create_directories(bin);
    fs::copy_file(program_test::program_path("quelo"), bin + "/quelo");
    std::string other_library;  // a shared object that is not a module of ours
    for (const char* path :
         {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
          "/lib64/libz.so.1", "/usr/lib64/libz.so.1", "/lib/libz.so.1"})
        if (other_library.empty() && fs::exists(path)) other_library = path;
    // zlib is on every Debian system (its package is required): without it
    // the case below would test no module at all.
    ASSERT_FALSE(other_library.empty()) << "no libz.so.1 to stand for a foreign shared object";
    const int number = 40000 + getpid() % 20000;
    int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);  // abstract
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())),
              0);
    ASSERT_EQ(listen(server, 4), 0);
    struct Module {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
    };
    const Module modules[] = {
        {"window", {{"QUELO_DISPLAY", "window"}, {"SDL_VIDEODRIVER", "x11"}}},
        {"x11", {{"QUELO_DISPLAY", "window"}, {"DISPLAY", ":" + std::to_string(number)}}},
    };
    for (const Module& m : modules) {
        const std::string name = m.name, module = bin + "/quelo-" + name + ".so";
        struct Case {
            const char* what;
            std::string module;  // copied to the module's name; empty: no file there
            bool text;           // module is the file's text, not a file to copy
            std::string message_start;
        };
        const Case cases[] = {
            {"no module", "", false,
             "QUELO_DISPLAY: the " + name + " front end quelo-" + name + ".so is in none of " +
                 bin + ", "},
            {"not a shared object", "not ELF", true,
             "QUELO_DISPLAY: cannot load the " + name + " front end: " + module},
            {"another library", other_library, false,
             "QUELO_DISPLAY: " + module + " is not the " + name + " front end of QUELO "},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(name + ": " + c.what);
            fs::remove(module);
            if (c.text) {
                std::ofstream(module) << c.module;
            } else if (!c.module.empty()) {
                fs::copy_file(c.module, module);
            }
            program_test::RunResult r = run(bin + "/quelo", {"a.mag"}, m.env, dir);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind(c.message_start, 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
        fs::remove(module);
    }
    close(server);
}

TEST_F(ProgramStartupTest, ModulesAreFoundBesideTheProgramOrInstalled) {
    // A copy of the program with the terminal's module beside it (the build
    // tree) or in the installed tree's module directory: either loads (no
    // terminal to draw in, after setsid), none does not.
    struct Case {
        const char* what;
        const char* module_dir;  // from the program's directory; null: none
    };
    const Case cases[] = {
        {"beside the program", "."},
        {"installed", QUELO_MODULE_RELATIVE_DIR},
        {"nowhere", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tree = dir + "/tree", bin = tree + "/bin";
        fs::remove_all(tree);
        fs::create_directories(bin);
        fs::copy_file(program_test::program_path("quelo"), bin + "/quelo");
        if (c.module_dir != nullptr) {
            fs::create_directories(bin + "/" + c.module_dir);
            fs::copy_file(program_test::program_path("quelo-terminal.so"),
                          bin + "/" + c.module_dir + "/quelo-terminal.so");
        }
        program_test::RunResult r = run("/usr/bin/setsid", {"-w", bin + "/quelo", "a.mag"},
                                        {{"QUELO_DISPLAY", "terminal"}}, dir);
        EXPECT_EQ(r.status, 2);
        if (c.module_dir != nullptr) {
            EXPECT_EQ(r.err, "QUELO_DISPLAY: no terminal to draw in\n");
        } else {
            // Looked for beside the program, then in the installed tree.
            EXPECT_EQ(r.err.rfind("QUELO_DISPLAY: the terminal front end quelo-terminal.so is in "
                                  "none of " +
                                      bin + ", " + bin + "/" + QUELO_MODULE_RELATIVE_DIR + ", ",
                                  0),
                      0u)
                << r.err;
        }
    }
}

}  // namespace
