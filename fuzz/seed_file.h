// SPDX-License-Identifier: GPL-3.0-or-later
// Writes one seed input of a fuzz target's corpus: DIR/NAME holding the
// bytes given, in order.  A failure is one line on standard error naming
// the program.
#pragma once

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fuzz {

inline bool write_seed(const char* program, const std::string& directory, const std::string& name,
                       std::initializer_list<std::string_view> parts) {
    std::string path = directory + "/" + name;
    std::ofstream out(path, std::ios::binary);
    for (std::string_view part : parts)
        out.write(part.data(), static_cast<std::streamsize>(part.size()));
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
        return false;
    }
    return true;
}

}  // namespace fuzz
