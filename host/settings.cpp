// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/settings.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "pc/machine.h"

namespace host {

namespace {

// True when dir exists (or can be made) and a file can be created in it.
bool directory_writable(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) {
        *error = "QUELO_DISPLAY: cannot create the directory '" + dir + "'";
        return false;
    }
    std::string probe = dir + "/.quelo-probe-" + std::to_string(getpid());
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (f == nullptr) {
        *error = "QUELO_DISPLAY: cannot write into the directory '" + dir + "'";
        return false;
    }
    std::fclose(f);
    std::remove(probe.c_str());
    return true;
}

}  // namespace

bool read_settings(const char* display, const char* adapter, const char* keys, Settings& settings,
                   std::string* error) {
    settings = Settings{};
    std::string value = display != nullptr ? display : "";
    if (value.empty()) {
        settings.display = Settings::Display::automatic;
    } else if (value == "none") {
        settings.display = Settings::Display::none;
    } else if (value == "window") {
        settings.display = Settings::Display::window;
    } else if (value == "terminal") {
        settings.display = Settings::Display::terminal;
    } else if (value.rfind("png:", 0) == 0 && value.size() > 4) {
        settings.display = Settings::Display::png;
        settings.png_directory = value.substr(4);
        if (!directory_writable(settings.png_directory, error)) return false;
    } else {
        *error = "QUELO_DISPLAY: unknown display '" + value +
                 "' (use window, terminal, none or png:DIR)";
        return false;
    }

    if (adapter != nullptr && *adapter != '\0') settings.adapter = adapter;
    if (!pc::adapter_exists(settings.adapter)) {
        std::string known;
        for (const std::string& name : pc::adapter_names())
            known += (known.empty() ? "" : ", ") + name;
        *error = "QUELO_ADAPTER: unknown adapter '" + settings.adapter + "' (known: " + known + ")";
        return false;
    }

    if (keys != nullptr) settings.keys = keys;
    return true;
}

Settings::Display choose_display(bool display_server_answers, bool stdout_is_terminal) {
    if (display_server_answers) return Settings::Display::window;
    if (stdout_is_terminal) return Settings::Display::terminal;
    return Settings::Display::none;
}

bool real_clock(Settings::Display display) {
    return display == Settings::Display::window || display == Settings::Display::terminal;
}

}  // namespace host
