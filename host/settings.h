// SPDX-License-Identifier: GPL-3.0-or-later
// The host settings: environment variables of the host, never the
// program's own option words.
//
//   QUELO_DISPLAY  window | terminal | none | png:DIR
//                  (default: the window when a display server answers, else
//                  the terminal when standard output is one, else none)
//   QUELO_ADAPTER  an adapter profile    (default svga)
//   QUELO_KEYS     a keystroke script    (default none)
#pragma once

#include <string>

namespace host {

struct Settings {
    // automatic: not set; choose_display decides when the program starts.
    enum class Display { automatic, window, terminal, none, png };
    Display display = Display::automatic;
    std::string png_directory;  // for Display::png
    std::string adapter = "svga";
    std::string keys;
};

// Reads the settings from the values given (null: not set).  Returns false
// with a one-line message when a value is bad.  Checks what can be checked
// without the machine: the display value, and that a PNG directory can be
// created and written.
bool read_settings(const char* display, const char* adapter, const char* keys, Settings& settings,
                   std::string* error);

// The display when QUELO_DISPLAY is not set: the window when a display
// server answers, else the terminal when standard output is a terminal,
// else none.
Settings::Display choose_display(bool display_server_answers, bool stdout_is_terminal);

// Whether the machine's clock is the host's (the screen is shown in real
// time) or the virtual one (waits take no time).
bool real_clock(Settings::Display display);

}  // namespace host
