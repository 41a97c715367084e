#include "convert/inputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace convert {
namespace {

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Regular files of dir (and of its subdirectories with recursive), in name
// order, a directory's files before its subdirectories' (as a listing
// reads).  Symbolic links to directories are not followed, so that a link
// cycle cannot loop.
void walk(const std::string& dir, const std::string& relative, bool recursive,
          std::vector<Input>* out) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        out->push_back({dir, relative, false, std::strerror(errno)});
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    std::vector<std::string> subdirectories;
    for (const std::string& name : names) {
        const std::string path = join(dir, name);
        struct stat link_info, info;
        if (lstat(path.c_str(), &link_info) != 0) continue;
        if (S_ISDIR(link_info.st_mode)) {
            if (recursive) subdirectories.push_back(name);
            continue;
        }
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        out->push_back({path, join(relative, name), false, {}});
    }
    for (const std::string& name : subdirectories)
        walk(join(dir, name), join(relative, name), recursive, out);
}

std::string base_of(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const size_t slash = path.rfind('/', end - 1);
    return path.substr(slash == std::string::npos ? 0 : slash + 1,
                       end - (slash == std::string::npos ? 0 : slash + 1));
}

bool ends_with_no_case(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

}  // namespace

std::vector<Input> gather_inputs(const std::vector<std::string>& operands, bool recursive) {
    std::vector<Input> inputs;
    for (const std::string& operand : operands) {
        struct stat info;
        if (operand == "-") {
            inputs.push_back({operand, operand, true, {}});
        } else if (stat(operand.c_str(), &info) != 0) {
            inputs.push_back({operand, base_of(operand), true, std::strerror(errno)});
        } else if (S_ISDIR(info.st_mode)) {
            walk(operand, "", recursive, &inputs);
        } else {
            inputs.push_back({operand, base_of(operand), true, {}});
        }
    }
    return inputs;
}

std::string png_name(const std::string& name) {
    if (ends_with_no_case(name, ".mag") || ends_with_no_case(name, ".mki"))
        return name.substr(0, name.size() - 4) + ".png";
    return name + ".png";
}

std::string output_path(const Input& input, const std::string& out_dir) {
    if (!out_dir.empty()) return join(out_dir, png_name(input.relative));
    const size_t slash = input.path.rfind('/');
    if (slash == std::string::npos) return png_name(input.path);
    return input.path.substr(0, slash + 1) + png_name(input.path.substr(slash + 1));
}

}  // namespace convert
