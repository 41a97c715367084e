// SPDX-License-Identifier: GPL-3.0-or-later
// The shared real pictures: under QUELO_SHARED_DIR when that is set, else
// beside the source tree (../shared), also from a work tree one folder
// further down (../../shared).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace shared_files {

// The path of a file of the shared real-pictures folder, or "" when it is not there.
inline std::string real_picture(const std::string& name) {
    const char* set = std::getenv("QUELO_SHARED_DIR");
    std::string source(QUELO_SOURCE_DIR);
    for (const std::string& shared :
         {set != nullptr ? std::string(set) : source + "/../shared", source + "/../../shared"}) {
        std::string path = shared + "/real-pictures/" + name;
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}

}  // namespace shared_files
