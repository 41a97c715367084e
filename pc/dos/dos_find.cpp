// SPDX-License-Identifier: GPL-3.0-or-later
// DOS directory search (find first / find next into the disk transfer area).
//
// A search lists the normal files of one host directory whose names match
// the pattern: regular files only (no devices or dot-files), whole host
// names, in byte order of the host names so that runs repeat.  Directories
// are listed too when the search attribute (CX) has bit 4 (10h) set, as DOS
// lists them, with attribute 10h in their record; "." and ".." are found only
// when named.  So a program asks whether a name is a directory with a search
// for that name with attribute 10h, and looks at the record's attribute.
// The list is taken at find first; find next walks it.  The search is known
// by a number kept in the reserved bytes of the find record, as DOS keeps
// its search state there.
//
// Names are matched and returned as DOS holds them (code page 932, see
// dos_names.cpp).  Matching is DOS's 8.3 matching, generalised to long
// names: pattern and name are split at their last dot into base and
// extension (no dot: an empty extension), and each part is matched on its
// own, ASCII letters without regard to case, "*" matching any run of
// characters and "?" any one character, or nothing at the end of the part.
// So "*.*" matches every name and "*" only names without a dot.
//
// A pattern without wildcards names one file: it is looked up directly, and
// the directory is listed only when that finds nothing (another case, or a
// host name whose DOS form is the pattern), so a long list of plain names
// costs one lookup each, not one listing each.

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pc/codepage.h"
#include "pc/internal.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/system.h"

namespace pc {

namespace {

struct Found {
    std::string name;       // as DOS holds it
    std::string host_name;  // for the order of the list
    uint32_t size;
    uint16_t time, date;
    uint8_t attribute;
};

struct Search {
    uint32_t id;
    std::vector<Found> files;
    std::size_t next;
};

// Searches still open; the oldest are forgotten when a program leaves many
// unfinished.
constexpr std::size_t max_searches = 16;
std::deque<Search> searches;
uint32_t next_search_id = 1;

FindRecord default_dta;
FindRecord* dta = &default_dta;

char fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool match_part(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
    return p == pattern.size();
}

void split_extension(std::string_view name, std::string_view& base, std::string_view& extension) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        base = name;
        extension = {};
    } else {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
}

void dos_time_stamp(time_t when, uint16_t& time, uint16_t& date) {
    tm local{};
    localtime_r(&when, &local);
    int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

void fill_record(FindRecord& record, uint32_t id, const Found& found) {
    std::memset(record.reserved, 0, sizeof record.reserved);
    record.reserved[0] = 3;  // drive C
    std::memcpy(record.reserved + 1, &id, sizeof id);
    record.attribute = found.attribute;
    record.time = found.time;
    record.date = found.date;
    record.size = found.size;
    std::size_t length = std::min(found.name.size(), sizeof record.name - 1);
    std::memcpy(record.name, found.name.data(), length);
    record.name[length] = '\0';
}

constexpr uint16_t directory_attribute = 0x10;

// Fills found (but its host name) when path is a regular file, or a
// directory and the search asks for directories.
bool normal_file(const std::string& path, std::string dos_name, Found& found,
                 bool with_directories = false) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // An archive is a directory of its members (dos_archive.cpp).
    bool is_directory =
        S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && detail::is_archive_file(path));
    bool directory = with_directories && is_directory;
    if ((!S_ISREG(st.st_mode) || is_directory) && !directory) return false;
    found.name = std::move(dos_name);
    found.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    if (directory) found.size = 0;
    dos_time_stamp(st.st_mtime, found.time, found.date);
    found.attribute = directory ? directory_attribute : 0x20;  // directory, or archive
    if ((st.st_mode & S_IWUSR) == 0) found.attribute |= 0x01;  // read-only
    return true;
}

uint16_t directory_error(int host_errno) {
    return host_errno == EACCES || host_errno == EPERM ? dos_access_denied : dos_path_not_found;
}

// Lists the matching normal files of directory; false with a DOS error.
bool list_directory(const std::string& directory, std::string_view pattern, bool with_directories,
                    std::vector<Found>& files, uint16_t& error) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        int e = errno;
        error = detail::is_device_error(e) ? dos_fail_on_int24 : directory_error(e);
        return false;
    }
    std::string_view pattern_base, pattern_extension;
    split_extension(pattern, pattern_base, pattern_extension);
    std::string prefix = directory == "/" ? "/" : directory + "/";
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                int e = errno;
                ::closedir(dir);
                error = detail::is_device_error(e) ? dos_fail_on_int24 : directory_error(e);
                return false;
            }
            break;
        }
        std::string_view name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        std::string dos_name = codepage::dos_from_host(name);
        std::string_view base, extension;
        split_extension(dos_name, base, extension);
        if (!match_part(pattern_base, base) || !match_part(pattern_extension, extension)) continue;
        Found found;
        if (!normal_file(prefix + std::string(name), std::move(dos_name), found, with_directories))
            continue;
        found.host_name = name;
        files.push_back(std::move(found));
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end(),
              [](const Found& a, const Found& b) { return a.host_name < b.host_name; });
    return true;
}

bool has_wildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

// The one file a pattern without wildcards names, looked up directly: its
// name converted back to the host's, or as it stands.  With directories,
// "." and ".." name the directory itself and its parent.
bool look_up_directly(const std::string& directory, std::string_view pattern, bool with_directories,
                      Found& found) {
    if (pattern.empty()) return false;
    std::string prefix = directory == "/" ? "/" : directory + "/";
    if (pattern == "." || pattern == "..") {
        return with_directories &&
               normal_file(prefix + std::string(pattern), std::string(pattern), found, true);
    }
    if (pattern[0] == '.') return false;
    std::string converted = codepage::host_from_dos(pattern);
    if (normal_file(prefix + converted, codepage::dos_from_host(converted), found,
                    with_directories))
        return true;
    std::string unchanged(pattern);
    return unchanged != converted &&
           normal_file(prefix + unchanged, codepage::dos_from_host(unchanged), found,
                       with_directories);
}

// Runs the critical-error handler for a failed directory read; true to retry.
bool directory_fault(Regs& r) {
    if (detail::critical_error(detail::int24_directory_read, detail::int24_read_fault)) return true;
    detail::dos_fail(r, dos_fail_on_int24);
    return false;
}

}  // namespace

namespace detail {

bool matches_dos_pattern(std::string_view pattern, std::string_view name) {
    std::string_view pattern_base, pattern_extension, base, extension;
    split_extension(pattern, pattern_base, pattern_extension);
    split_extension(name, base, extension);
    return match_part(pattern_base, base) && match_part(pattern_extension, extension);
}

void reset_searches() {
    searches.clear();
    next_search_id = 1;
    dta = &default_dta;
}

void dos_set_dta(Regs& r) {
    dta = r.ptr != nullptr ? static_cast<FindRecord*>(r.ptr) : &default_dta;
}

void dos_find_first(Regs& r) {
    const char* spec = static_cast<const char*>(r.ptr);
    if (spec == nullptr) return dos_fail(r, dos_path_not_found);
    // A trail byte is never 2Fh: the last "/" ends the directory part.
    std::string dos = dos_slashes(spec);
    std::size_t slash = dos.rfind('/');
    std::string directory = ".";
    if (slash == 0) {
        directory = "/";
    } else if (slash != std::string::npos) {
        directory = resolve_host_path(std::string_view(dos).substr(0, slash));
    }
    std::string_view pattern =
        std::string_view(dos).substr(slash == std::string::npos ? 0 : slash + 1);

    bool with_directories = (r.cx & directory_attribute) != 0;
    std::vector<Found> files;
    bool in_archive = false;
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // A path into an archive lists its members.
        std::vector<detail::ArchiveEntry> entries;
        uint16_t error = 0;
        if (detail::archive_search(
                std::string_view(dos).substr(0, slash == std::string::npos ? 0 : slash), pattern,
                with_directories, entries, error)) {
            if (error != 0) return dos_fail(r, error);
            in_archive = true;
            for (detail::ArchiveEntry& entry : entries) {
                Found found;
                found.name = std::move(entry.name);
                found.size = entry.size;
                found.time = entry.time;
                found.date = entry.date;
                found.attribute = entry.attribute;
                files.push_back(std::move(found));
            }
        }
    }
    while (!in_archive) {
        if (take_device_fault()) {
            if (directory_fault(r)) continue;
            return;
        }
        Found found;
        if (!has_wildcards(pattern) &&
            look_up_directly(directory, pattern, with_directories, found)) {
            files.push_back(std::move(found));
            break;
        }
        uint16_t error = 0;
        if (list_directory(directory, pattern, with_directories, files, error)) break;
        if (error != dos_fail_on_int24) return dos_fail(r, error);
        if (!directory_fault(r)) return;
        files.clear();
    }
    if (files.empty()) return dos_fail(r, dos_file_not_found);

    if (searches.size() == max_searches) searches.pop_front();
    searches.push_back(Search{next_search_id++, std::move(files), 1});
    const Search& search = searches.back();
    fill_record(*dta, search.id, search.files[0]);
    r.ax = 0;
}

void dos_find_next(Regs& r) {
    uint32_t id;
    std::memcpy(&id, dta->reserved + 1, sizeof id);
    auto search = std::find_if(searches.begin(), searches.end(),
                               [id](const Search& s) { return s.id == id; });
    if (search == searches.end()) return dos_fail(r, dos_no_more_files);
    while (take_device_fault()) {
        if (!directory_fault(r)) return;
    }
    if (search->next >= search->files.size()) {
        searches.erase(search);
        return dos_fail(r, dos_no_more_files);
    }
    fill_record(*dta, search->id, search->files[search->next++]);
    r.ax = 0;
}

}  // namespace detail

}  // namespace pc
