// SPDX-License-Identifier: GPL-3.0-or-later
// The GIMP plug-in as GIMP 2.10 runs it: one batch run of GIMP (gimp -i -b,
// a Script-Fu script) for every case of the tests at once, since GIMP
// starts slowly, with a profile of its own whose plug-in path holds the
// built plug-in.  GIMP runs with a private X server as its display, so
// that the script can also export interactively (the plug-in then has
// GIMP's export ready the image, which needs GTK).  Each test file writes
// its part of the script; its tests then read what the run left.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace gimp_test {

using Palette = std::vector<std::array<uint8_t, 3>>;

// An indexed PNG: its palette and one index a byte per pixel.
struct Indexed {
    int width = 0, height = 0;
    Palette palette;
    std::vector<uint8_t> indices;
};

// "" when path is an indexed PNG, read into *out; else why not.
std::string read_indexed_png(const std::string& path, Indexed* out);

std::string text_of(const std::string& path);
std::string scheme_string(const std::string& text);

struct Batch {
    std::string dir;  // the run's folder: its files and what the script wrote
    bool xvfb_installed = false;
    bool has_display = false;  // Xvfb runs: the interactive cases are in the script
    program_test::RunResult gimp;
};

// The parts of the script (its procedures and calls), each written into
// dir; interactive: the part may export interactively.
std::string load_part(const std::string& dir);
std::string export_part(const std::string& dir, bool interactive);

// The run, made on the first call; null when GIMP is not installed.
const Batch* batch();

}  // namespace gimp_test
