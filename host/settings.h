// The host settings: environment variables of the host, never the
// program's own option words.
//
//   QUELO_DISPLAY  none | png:DIR        (default none)
//   QUELO_ADAPTER  an adapter profile    (default svga)
//   QUELO_KEYS     a keystroke script    (default none)
#pragma once

#include <string>

namespace host {

struct Settings {
    enum class Display { none, png };
    Display display = Display::none;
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

}  // namespace host
