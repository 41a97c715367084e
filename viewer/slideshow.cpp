// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/slideshow.h"

#include <cstring>

#include "common/console.h"
#include "common/keyboard.h"
#include "common/settings.h"
#include "common/shared.h"
#include "pc/pc.h"
#include "viewer/loader.h"
#include "viewer/options.h"
#include "viewer/sjis.h"

char* path_directory;

namespace {

constexpr uint16_t normal_files = 0x20;
constexpr uint16_t directories = 0x10;  // with normal files

// Walks a specification: the length of its directory part (up to and
// including the last separator) and whether its name part has an extension.
void scan_path(const char* specification, size_t* directory_length, bool* has_extension) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(specification);
    size_t position = 0;  // bytes walked so far
    size_t directory_end = 0;
    size_t last_dot = 0;
    while (p[position] != 0) {
        if (is_sjis_pair(p + position)) {
            position += 2;
            continue;
        }
        uint8_t byte = p[position++];
        if (byte == ':' || byte == '\\' || byte == '/') directory_end = position;
        if (byte == '.') last_dot = position;
    }
    *directory_length = directory_end;
    *has_extension = last_dot != 0 && last_dot > directory_end;
}

void set_find_record(pc::FindRecord* record) {
    pc::Regs r;
    r.ax = 0x1A00;
    r.ptr = record;
    pc::int21(r);
}

bool find_first(const char* specification, pc::FindRecord* record) {
    set_find_record(record);
    pc::Regs r;
    r.ax = 0x4E00;
    r.cx = normal_files;
    r.ptr = const_cast<char*>(specification);
    pc::int21(r);
    return !r.carry;
}

bool find_next(pc::FindRecord* record) {
    set_find_record(record);
    pc::Regs r;
    r.ax = 0x4F00;
    pc::int21(r);
    return !r.carry;
}

void report_too_long(const char* first, const char* second) {
    put_text("File name too long '");
    put_text(first);
    put_text(second);
    put_line("'");
    files_failed = 1;
}

bool has_wildcards(const char* word) {
    return std::strpbrk(word, "*?") != nullptr;
}

// True when DOS finds a directory under the name (attribute 10h in its
// record).  The name is taken without the separators it ends with.
bool names_folder(const char* word) {
    char name[specification_bytes];
    std::strcpy(name, word);
    size_t directory_length;
    bool has_extension;
    for (;;) {
        size_t length = std::strlen(name);
        scan_path(name, &directory_length, &has_extension);
        if (length == 0 || directory_length != length) break;
        name[length - 1] = '\0';  // a trailing separator
    }
    if (name[0] == '\0') return false;
    pc::FindRecord record;
    set_find_record(&record);
    pc::Regs r;
    r.ax = 0x4E00;
    r.cx = directories;
    r.ptr = name;
    pc::int21(r);
    return !r.carry && (record.attribute & directories) != 0;
}

// The wait after a picture that ended normally (or a file that failed).
void wait_after_picture() {
    if (settings.key_wait != 0) {
        if (read_key() == key_esc) abort_requested = 1;
    } else if (settings.wait_centis > 0) {
        if (timed_wait(static_cast<int16_t>(settings.wait_centis)) == key_esc) {
            abort_requested = 1;
        }
    }
}

}  // namespace

void split_path(const char* specification, char* directory) {
    size_t directory_length;
    bool has_extension;
    scan_path(specification, &directory_length, &has_extension);
    std::memcpy(directory, specification, directory_length);
    directory[directory_length] = '\0';
}

uint8_t has_picture_extension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || std::strlen(dot + 1) != 3) return 0;
    char ext[3];
    for (int i = 0; i < 3; ++i) {
        char c = dot[1 + i];
        ext[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (std::memcmp(ext, "MAG", 3) == 0 || std::memcmp(ext, "MKI", 3) == 0) return 1;
    return 0;
}

int32_t time_of_day() {
    pc::Regs r;
    r.ax = 0x2C00;
    pc::int21(r);
    int32_t hour = pc::high_byte(r.cx), minute = pc::low_byte(r.cx);
    int32_t second = pc::high_byte(r.dx), centis = pc::low_byte(r.dx);
    return ((hour * 60 + minute) * 60 + second) * 100 + centis;
}

uint8_t timed_wait(int16_t count) {
    int32_t start = time_of_day();
    int32_t end = start + count;
    for (;;) {
        if (key_available() != 0) return read_key();
        int32_t now = time_of_day();
        if (now < start) now += centis_per_day;  // midnight has passed
        if (now > end) return 0;
    }
}

uint8_t is_option_word(const char* word) {
    if (word[0] == '-') return 1;
    if (word[0] != '/') return 0;
    // An absolute path of the host: a further "/" after the leading ones.
    // A trail byte is never 2Fh, so the search needs no Shift-JIS walk.
    const char* p = word;
    while (*p == '/') ++p;
    return std::strchr(p, '/') == nullptr ? 1 : 0;
}

uint8_t process_argument(const char* word) {
    if (is_option_word(word) != 0) {
        parse_options(word + 1);
        return 0;
    }

    // The word, and ".m*" when its name has no extension, must fit the
    // specification buffer, and its directory part path_directory.
    size_t length = std::strlen(word);
    size_t directory_length;
    bool has_extension;
    scan_path(word, &directory_length, &has_extension);
    uint8_t ext_added = has_extension ? 0 : 1;
    if (length + (ext_added ? 3 : 0) >= specification_bytes ||
        directory_length >= path_directory_bytes) {
        report_too_long(word, "");
        return 0;
    }
    uint8_t wildcards = has_wildcards(word) ? 1 : 0;

    char specification[specification_bytes];
    std::strcpy(specification, word);
    split_path(specification, path_directory);
    if (ext_added) std::strcat(specification, ".m*");

    pc::FindRecord found;
    bool any = find_first(specification, &found);
    // Nothing found: a folder named by the word (it and a separator fit
    // path_directory) gives its MAG and MKI files, as "folder/*.m*" would.
    if (!any && wildcards == 0 && length + 1 < path_directory_bytes && names_folder(word)) {
        std::strcpy(path_directory, word);
        if (directory_length != length) {
            // The separator the word uses, "/" when it has none.
            char separator = directory_length > 0 ? word[directory_length - 1] : '/';
            if (separator == ':') separator = '/';
            path_directory[length] = separator;
            path_directory[length + 1] = '\0';
        }
        std::strcpy(specification, path_directory);
        std::strcat(specification, "*.m*");
        ext_added = 1;
        directory_length = std::strlen(path_directory);
        any = find_first(specification, &found);
    } else if (!any && wildcards == 0 && ext_added) {
        // A file without an extension, named as it is.
        specification[length] = '\0';
        any = find_first(specification, &found);
        if (any) {
            ext_added = 0;
        } else {
            std::strcat(specification, ".m*");
        }
    }
    if (!any) {
        put_text("file '");
        put_text(specification);
        put_line("' does not exist!");
        files_failed = 1;
        return 0;
    }
    exact_name = wildcards == 0 && ext_added == 0 ? 1 : 0;

    uint8_t result = 0;
    do {
        if (ext_added && has_picture_extension(found.name) == 0) continue;
        if (directory_length + std::strlen(found.name) >= specification_bytes) {
            report_too_long(path_directory, found.name);
            result = 0;
        } else {
            std::strcpy(specification, path_directory);
            std::strcat(specification, found.name);
            result = load_file(specification);
            if (abort_requested != 0) break;
        }
        if (result == 0) wait_after_picture();
        if (abort_requested != 0) break;
    } while (find_next(&found));
    exact_name = 0;
    return result;
}
