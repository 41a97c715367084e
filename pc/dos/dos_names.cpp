// SPDX-License-Identifier: GPL-3.0-or-later
// DOS names and host names.
//
// The DOS side holds names as a Japanese DOS does: the host's UTF-8 names
// converted to code page 932, or the host's bytes unchanged when they do not
// convert.  A DOS name goes back to the host name it stands for part by
// part: converted back, as it stands, or found in its directory.

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "pc/codepage.h"
#include "pc/system.h"

namespace pc::detail {

namespace {

char fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The host name in directory (a host path, empty for the current one) of the
// DOS name part.
std::string resolve_part(const std::string& directory, std::string_view part) {
    std::string converted = codepage::host_from_dos(part);
    if (part == "." || part == "..") return converted;
    if (host_exists(joined(directory, converted))) return converted;
    std::string unchanged(part);
    if (unchanged != converted && host_exists(joined(directory, unchanged))) return unchanged;

    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return converted;
    std::string same_form, same_letters;  // the first in name order of each kind
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string form = codepage::dos_from_host(name);
        if (form == part) {
            if (same_form.empty() || name < same_form) same_form = name;
        } else if (equal_folded(form, part)) {
            if (same_letters.empty() || name < same_letters) same_letters = name;
        }
    }
    ::closedir(dir);
    if (!same_form.empty()) return same_form;
    if (!same_letters.empty()) return same_letters;
    return converted;
}

}  // namespace

bool host_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string dos_slashes(const char* dos_path) {
    std::string out;
    for (const char* p = dos_path; *p != '\0'; ++p) {
        if (codepage::is_sjis_pair(p)) {
            out += *p++;
            out += *p;
        } else {
            out += *p == '\\' ? '/' : *p;
        }
    }
    return out;
}

std::string resolve_host_path(std::string_view dos_path) {
    std::string whole = codepage::host_from_dos(dos_path);
    if (host_exists(whole)) return whole;
    std::string unchanged(dos_path);
    if (unchanged != whole && host_exists(unchanged)) return unchanged;

    // Part by part: a path may hold names of both kinds.
    std::string out;
    std::size_t at = 0;
    while (at < dos_path.size() && dos_path[at] == '/') out += dos_path[at++];
    while (at < dos_path.size()) {
        std::size_t end = dos_path.find('/', at);
        if (end == std::string_view::npos) end = dos_path.size();
        out += resolve_part(out, dos_path.substr(at, end - at));
        at = end;
        while (at < dos_path.size() && dos_path[at] == '/') out += dos_path[at++];
    }
    return out;
}

std::string host_path(const char* dos_path) {
    return resolve_host_path(dos_slashes(dos_path));
}

}  // namespace pc::detail
