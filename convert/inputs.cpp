// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
void add_file(const std::string& path, const std::string& relative, bool named, bool archives,
              std::vector<Input>* out);

void walk(const std::string& dir, const std::string& relative, bool recursive,
          std::vector<Input>* out) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        out->push_back(
            file_input(dir, relative, false, std::string("cannot open: ") + std::strerror(errno)));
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
        add_file(path, join(relative, name), false, recursive, out);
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

// The directory an archive's members go to beside it: its name without
// the extension ("pics.lzh" -> "pics"), or with ".pictures" added when it
// has none.
std::string members_directory(const std::string& archive_path) {
    const size_t slash = archive_path.rfind('/');
    const size_t dot = archive_path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return archive_path.substr(0, dot);
    return archive_path + ".pictures";
}

// Whether the file begins with an archive's signature (the archive reader
// says which); a file that cannot be read is none, and so is anything but
// a regular file (a pipe's first bytes, once read here, would be lost).
bool looks_like_archive(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t head[archives::signature_bytes];
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    return n > 0 && archives::has_archive_signature(head, size_t(n));
}

// A file, or the members of the archive it is: members under the
// archive's relative path without its extension ("sub/pics.lzh" ->
// "sub/pics/a.mag"), or under nothing for an archive named on the command
// line (a named archive is taken as a named directory is).
void add_file(const std::string& path, const std::string& relative, bool named, bool archives_too,
              std::vector<Input>* out) {
    if (archives_too && looks_like_archive(path)) {
        archives::Opened opened = archives::open_file(path);
        if (opened.archive) {
            auto file = std::make_shared<ArchiveFile>();
            file->archive = std::move(opened.archive);
            const std::string base = named ? "" : members_directory(relative);
            const auto& members = file->archive->members();
            for (size_t i = 0; i < members.size(); ++i) {
                Input member;
                member.path = path + "/" + members[i].utf8_name;
                member.relative = join(base, members[i].utf8_name);
                member.named = false;
                member.archive = file;
                member.member = i;
                member.beside = members_directory(path);
                member.member_path = members[i].utf8_name;
                out->push_back(std::move(member));
            }
            if (!file->archive->complete())
                out->push_back(
                    file_input(path, relative, named,
                               "damaged archive: only the members before the damage taken"));
            return;
        }
        if (opened.status != archives::Status::not_an_archive) {
            out->push_back(file_input(path, relative, named, archives::status_text(opened.status)));
            return;
        }
    }
    out->push_back(file_input(path, relative, named));
}

}  // namespace

Input file_input(std::string path, std::string relative, bool named, std::string error) {
    Input input;
    input.path = std::move(path);
    input.relative = std::move(relative);
    input.named = named;
    input.error = std::move(error);
    return input;
}

std::vector<Input> gather_inputs(const std::vector<std::string>& operands, bool recursive) {
    std::vector<Input> inputs;
    for (const std::string& operand : operands) {
        struct stat info;
        if (operand == "-") {
            inputs.push_back(file_input(operand, operand, true));
        } else if (stat(operand.c_str(), &info) != 0) {
            inputs.push_back(file_input(operand, base_of(operand), true,
                                        std::string("cannot open: ") + std::strerror(errno)));
        } else if (S_ISDIR(info.st_mode)) {
            walk(operand, "", recursive, &inputs);
        } else {
            add_file(operand, base_of(operand), true, true, &inputs);
        }
    }
    return inputs;
}

std::string png_name(const std::string& name) {
    if (ends_with_no_case(name, ".mag") || ends_with_no_case(name, ".mki"))
        return name.substr(0, name.size() - 4) + ".png";
    return name + ".png";
}

std::string output_path(const Input& input, const std::string& out_dir,
                        std::string (*name_of)(const std::string&)) {
    if (!out_dir.empty()) return join(out_dir, name_of(input.relative));
    if (input.archive) return join(input.beside, name_of(input.member_path));
    const size_t slash = input.path.rfind('/');
    if (slash == std::string::npos) return name_of(input.path);
    return input.path.substr(0, slash + 1) + name_of(input.path.substr(slash + 1));
}

}  // namespace convert
