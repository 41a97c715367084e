// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/pictures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/archive.h"
#include "picture/picture.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// When QUELO_SHARED_DIR is set it alone decides: if the named folder is not in it, the result is
// an empty path and the places beside the source tree are not tried. Otherwise the first existing
// folder wins, the nearer one being tried first.
fs::path shared_dir(const char* name) {
    if (const char* shared = std::getenv("QUELO_SHARED_DIR")) {
        const fs::path dir = fs::path(shared) / name;
        return fs::is_directory(dir) ? dir : fs::path();
    }
    const fs::path source(QUELO_SOURCE_DIR);
    for (const auto& dir :
         {source / ".." / "shared" / name, source / ".." / ".." / "shared" / name})
        if (fs::is_directory(dir)) return dir;
    return {};
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture when the bytes hold one that decodes whole.
void add(std::vector<RotationPicture>* pictures, std::string name, std::vector<uint8_t> file) {
    picture::Picture decoded;
    if (!picture::decode(file.data(), file.size(), &decoded) || decoded.damaged) return;
    RotationPicture p;
    p.name = std::move(name);
    p.file = std::move(file);
    p.width = decoded.header.width;
    p.height = decoded.header.height;
    p.colours = decoded.header.colours;
    p.mki = decoded.header.format != picture::Format::mag;
    pictures->push_back(std::move(p));
}

// An empty path, shared_dir's answer for a missing folder, adds nothing. Paths are sorted because
// directory iteration has no specified order and benchmarks refer to pictures by index.
void add_folder(std::vector<RotationPicture>* pictures, const fs::path& dir) {
    if (dir.empty()) return;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        std::vector<uint8_t> file = read_file(path);
        // The picture test comes first, so a file identified as a picture is never opened as an
        // archive, even if add() then drops it.
        if (picture::identify(file.data(), file.size(), nullptr)) {
            add(pictures, path.filename().string(), std::move(file));
            continue;
        }
        if (!archives::has_archive_signature(file.data(), file.size())) continue;
        archives::Opened opened = archives::open_file(path.string());
        if (!opened.archive) continue;
        const auto& members = opened.archive->members();
        for (size_t i = 0; i < members.size(); ++i) {
            std::vector<uint8_t> member;
            // A member that cannot be read or is not a picture is skipped, and the rest of the
            // archive still goes on. 4u << 20 is 4,194,304.
            if (opened.archive->read(i, 4u << 20, member) == archives::Status::ok &&
                picture::identify(member.data(), member.size(), nullptr))
                add(pictures, path.filename().string() + "/" + members[i].utf8_name,
                    std::move(member));
        }
    }
}

}  // namespace

// Built on the first call, which lets static initialisers in other source files register
// benchmarks from it whatever order they run in. The list is const afterwards, so indices and
// references into it stay valid.
const std::vector<RotationPicture>& rotation() {
    static const std::vector<RotationPicture> pictures = [] {
        std::vector<RotationPicture> all;
        add_folder(&all, shared_dir("real-pictures"));
        add_folder(&all, shared_dir("independent-pictures"));
        add_folder(&all, fs::path(QUELO_SOURCE_DIR) / "samples");
        return all;
    }();
    return pictures;
}

}  // namespace bench
