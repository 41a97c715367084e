// The shared real pictures beside the source tree (../shared/real-pictures),
// also found from a worktree one folder further down (../../shared).
#pragma once

#include <filesystem>
#include <string>

namespace shared_files {

// The path of a file of ../shared/real-pictures, or "" when it is not there.
inline std::string real_picture(const std::string& name) {
    for (const char* up : {"/../shared/real-pictures/", "/../../shared/real-pictures/"}) {
        std::string path = std::string(QUELO_SOURCE_DIR) + up + name;
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}

}  // namespace shared_files
