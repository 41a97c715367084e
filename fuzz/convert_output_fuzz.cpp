// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-convert's outputs on a scratch folder: files of names that collide
// (in letter case, in extension, a PNG named as another picture's PNG),
// pictures and other files, hard and symbolic links, earlier PNGs in the
// way, named one by one or as a folder, with or without --force, -o and -r,
// converted as a run converts them.
//
// Input: byte 0 the run's options (bit 0 --force, 1 -o out, 2 -r, 3 the
// folder named rather than each file, 4 two jobs, 5 --keep-rows); then two
// bytes a file (at most 10): its name (bits 0-1 the stem "a", "A", "b",
// "B"; bits 2-4 the extension ".mag", ".MAG", ".mki", ".png", ".PNG", none,
// ".png.png", ".mag.png"; bits 5-6 the folder: none, "s/", "S/", "s/t/")
// and what it holds (0-3 a MAG picture of four kinds, 4 a MAG picture cut
// short, 5 text, 6 a PNG-like file, 7 nothing, 8 a hard link to the file
// before it, 9 a symbolic link to it).
//
// What must hold: no file that was there goes away; a file whose bytes
// changed was no input of the run, --force was given and it is now a
// whole PNG; every new file is a whole PNG; no hidden temporary file is
// left anywhere.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/inputs.h"
#include "picture/picture.h"
#include "tools/magenc/magenc.h"

namespace fs = std::filesystem;

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

std::string bytes_of(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

magenc::Picture small_picture(int width, int height, bool colours_256, int seed) {
    magenc::Picture p;
    p.width = width;
    p.height = height;
    p.colours_256 = colours_256;
    const int colours = colours_256 ? 256 : 16;
    for (int i = 0; i < colours; ++i)
        p.palette.push_back({uint8_t(i * 37 + seed), uint8_t(255 - i * 11), uint8_t(i * 73)});
    for (int k = 0; k < width * height; ++k) p.pixels.push_back(uint8_t((k * 7 + seed) % colours));
    return p;
}

// What a file may hold.
const std::vector<std::string>& contents() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> c;
        c.push_back(bytes_of(magenc::encode(small_picture(16, 4, false, 1))));
        c.push_back(bytes_of(magenc::encode(small_picture(9, 3, true, 2))));
        magenc::Picture tall = small_picture(8, 2, false, 3);
        tall.line_200 = true;
        c.push_back(bytes_of(magenc::encode(tall)));
        c.push_back(bytes_of(magenc::encode(small_picture(1, 1, true, 4))));
        c.push_back(c[0].substr(0, c[0].size() - 20));
        c.push_back("a text of no picture\n");
        c.push_back(std::string("\x89PNG\r\n\x1a\n", 8) + "an earlier PNG");
        c.push_back("");
        return c;
    }();
    return all;
}

bool whole_png(const std::string& bytes) {
    return bytes.size() > 20 && bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) == 0 &&
           bytes.compare(bytes.size() - 8, 8, std::string("IEND\xAE\x42\x60\x82", 8)) == 0;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string& scratch() {
    static const std::string path = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        return (base / ("quelo-convert-fuzz-" + std::to_string(getpid()))).string();
    }();
    return path;
}

// Every file and link under dir, by its path relative to dir.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_directory() && !entry.is_symlink()) continue;
        const std::string name = entry.path().lexically_relative(dir).string();
        files[name] = entry.is_symlink() ? "link" : read_all(entry.path().string());
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static FILE* null = std::fopen("/dev/null", "w");
    const uint8_t options = data[0];
    const std::string root = scratch();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root);

    static const char* stems[] = {"a", "A", "b", "B"};
    static const char* extensions[] = {".mag", ".MAG", ".mki",     ".png",
                                       ".PNG", "",     ".png.png", ".mag.png"};
    static const char* folders[] = {"", "s/", "S/", "s/t/"};
    std::vector<std::string> made;  // relative paths, in order
    std::set<std::string> inputs;   // relative paths that are inputs of the run
    for (size_t at = 1; at + 1 < size && made.size() < 10; at += 2) {
        const uint8_t n = data[at], kind = data[at + 1] % 10;
        const std::string name =
            std::string(folders[(n >> 5) & 3]) + stems[n & 3] + extensions[(n >> 2) & 7];
        const std::string path = root + "/" + name;
        if (fs::exists(fs::symlink_status(path))) continue;
        fs::create_directories(fs::path(path).parent_path());
        if (kind >= 8) {
            if (made.empty()) continue;
            const std::string target = root + "/" + made.back();
            if (kind == 8 ? link(target.c_str(), path.c_str()) != 0
                          : symlink(target.c_str(), path.c_str()) != 0)
                continue;
        } else {
            std::ofstream(path, std::ios::binary) << contents()[kind];
        }
        made.push_back(name);
    }
    if (made.empty()) return 0;

    const bool force = options & 1, out_dir = options & 2, recursive = options & 4,
               folder = options & 8;
    std::vector<std::string> operands;
    if (folder) {
        operands.push_back(root);
    } else {
        for (const std::string& name : made) operands.push_back(root + "/" + name);
    }
    const std::map<std::string, std::string> before = snapshot(root);
    // The inputs: named files, and the pictures of the folder (its own, and
    // with -r its subfolders').
    for (const auto& [name, bytes] : before) {
        const bool named = !folder;
        const bool walked = folder && (recursive || name.find('/') == std::string::npos);
        const std::string content = read_all(root + "/" + name);
        if (named || (walked && picture::identify(reinterpret_cast<const uint8_t*>(content.data()),
                                                  content.size(), nullptr)))
            inputs.insert(name);
    }

    convert::Settings settings;
    settings.force = force;
    settings.keep_rows = options & 32;
    if (out_dir) settings.out_dir = root + "/out";
    if (out_dir) fs::create_directories(settings.out_dir);
    convert::MemoryBudget budget(uint64_t(64) << 20);
    const std::vector<convert::Input> gathered = convert::gather_inputs(operands, recursive);
    convert::convert_all(gathered, settings, (options & 16) ? 2 : 1, budget, false, null);

    const std::map<std::string, std::string> after = snapshot(root);
    for (const auto& [name, bytes] : before) {
        const auto now = after.find(name);
        check(now != after.end());
        if (now->second == bytes) continue;
        check(force && !inputs.count(name) && whole_png(now->second));
    }
    for (const auto& [name, bytes] : after) {
        check(fs::path(name).filename().string()[0] != '.');
        if (!before.count(name)) check(whole_png(bytes));
    }
    return 0;
}
