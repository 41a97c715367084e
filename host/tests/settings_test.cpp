// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

struct Case {
    const char* display;
    const char* adapter;
    bool ok;
    const char* error_start;  // the message begins with this
};

TEST(HostSettings, ValuesAreCheckedBeforeAnythingRuns) {
    const Case cases[] = {
        {nullptr, nullptr, true, ""},
        {"none", "vga", true, ""},
        {"window", nullptr, true, ""},
        {"terminal", nullptr, true, ""},
        {"", "", true, ""},
        {"window3", nullptr, false, "QUELO_DISPLAY: unknown display 'window3'"},
        {"png:", nullptr, false, "QUELO_DISPLAY: unknown display 'png:'"},
        {"none", "hercules", false, "QUELO_ADAPTER: unknown adapter 'hercules' (known: svga"},
        {"png:/proc/quelo-cannot-exist", nullptr, false, "QUELO_DISPLAY: cannot create"},
    };
    for (const Case& c : cases) {
        host::Settings settings;
        std::string error;
        EXPECT_EQ(host::read_settings(c.display, c.adapter, nullptr, settings, &error), c.ok)
            << (c.display ? c.display : "(unset)");
        if (!c.ok) {
            EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

TEST(HostSettings, DisplayNamesAndTheDefault) {
    struct Named {
        const char* value;
        host::Settings::Display display;
        bool real_clock;
    };
    const Named named[] = {
        {nullptr, host::Settings::Display::automatic, false},
        {"window", host::Settings::Display::window, true},
        {"terminal", host::Settings::Display::terminal, true},
        {"none", host::Settings::Display::none, false},
    };
    for (const Named& n : named) {
        host::Settings settings;
        std::string error;
        ASSERT_TRUE(host::read_settings(n.value, nullptr, nullptr, settings, &error)) << error;
        EXPECT_EQ(settings.display, n.display) << (n.value ? n.value : "(unset)");
        EXPECT_EQ(host::real_clock(settings.display), n.real_clock)
            << (n.value ? n.value : "(unset)");
    }

    using D = host::Settings::Display;
    struct Choice {
        bool display_server, terminal;
        D display;
    };
    const Choice choices[] = {
        {true, true, D::window},
        {true, false, D::window},
        {false, true, D::terminal},
        {false, false, D::none},
    };
    for (const Choice& c : choices)
        EXPECT_EQ(host::choose_display(c.display_server, c.terminal), c.display)
            << c.display_server << c.terminal;
}

TEST(HostSettings, PngDirectoryIsMadeAndDefaultsHold) {
    std::string dir = (std::filesystem::temp_directory_path() /
                       ("quelo-host-" + std::to_string(getpid())) / "shots")
                          .string();
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
    host::Settings settings;
    std::string error;
    std::string value = "png:" + dir;
    ASSERT_TRUE(host::read_settings(value.c_str(), nullptr, "esc", settings, &error)) << error;
    EXPECT_EQ(settings.display, host::Settings::Display::png);
    EXPECT_EQ(settings.png_directory, dir);
    EXPECT_EQ(settings.adapter, "svga");
    EXPECT_EQ(settings.keys, "esc");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(std::filesystem::is_empty(dir));  // the write probe is gone again
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
}

// A directory the user running the program cannot write into.  Root writes
// into every directory, so as root the check is made by another user in a
// child process.
TEST(HostSettings, UnwritablePngDirectoryIsRefused) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("quelo-host-ro-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    auto check = [&dir] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        host::Settings settings;
        std::string error;
        std::string value = "png:" + dir;
        bool refused = !host::read_settings(value.c_str(), nullptr, nullptr, settings, &error) &&
                       error.rfind("QUELO_DISPLAY: cannot write", 0) == 0;
        if (!refused) fprintf(stderr, "error '%s'\n", error.c_str());
        _exit(refused ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
    chmod(dir.c_str(), 0755);
    std::filesystem::remove_all(dir);
}

}  // namespace
