// Archives as directories of the DOS: an LZH or ZIP file on a path is a
// directory whose files are the archive's members.
//
// A host file that is an archive (recognised by its content) is listed by
// the directory search as a directory (attribute 10h, only when the search
// asks for directories), never as a normal file.  A path that walks into it
// ("PICS.LZH\SUB\*.MAG") searches the members: their DOS names are code
// page 932 as the archive reader gives them, matched with the DOS
// wildcards, case-insensitive, listed in the byte order of their UTF-8
// names, as the same files unpacked into a host directory would be.  The
// directories a member's path implies are directories of the archive.
//
// A member opens as a file handle, for reading only.  Its length is the one
// its header claims; it is unpacked into memory whole at the first read.  A
// member that claims more than member_limit has no end the DOS can give:
// the seek to its end fails, as for a host file of 4 GB, and nothing of it
// is unpacked (an archive bomb stays harmless).  A member that does not
// unpack whole and right (a bad CRC, data that ends early) is a data error
// of the drive: the read goes to the critical-error handler with error
// code 04h (data error, CRC) and fails when the handler fails it.
//
// Each archive is opened and listed once for the run and kept open (the
// most recently used ones, up to open_archive_limit); power-on forgets them.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "archive/archive.h"
#include "pc/codepage.h"
#include "pc/internal.h"
#include "pc/pc.h"
#include "pc/system.h"

namespace pc::detail {

namespace {

// The most bytes the DOS unpacks from one member: far more than any MAG or
// MKI picture holds (a 1024 x 1024 picture of 256 colours is some 1.3 MB).
constexpr uint64_t member_limit = 16u << 20;
constexpr std::size_t open_archive_limit = 16;
constexpr uint16_t int24_data_error = 0x04;  // data error (CRC)

// A host file as the cache knows it: the same name rewritten is another file.
struct FileKey {
    dev_t device;
    ino_t inode;
    off_t size;
    int64_t modified_ns;
    bool operator<(const FileKey& o) const {
        return std::tie(device, inode, size, modified_ns) <
               std::tie(o.device, o.inode, o.size, o.modified_ns);
    }
};

struct Cached {
    std::shared_ptr<archives::Archive> archive;  // null: the file is no archive
    std::string host_path;
    uint64_t last_use = 0;
};

std::map<FileKey, Cached> cache;
uint64_t use_clock = 0;
uint64_t archives_opened = 0;

struct MemberFile {
    std::shared_ptr<archives::Archive> archive;
    std::size_t index = 0;
    uint64_t size = 0;
    bool unpacked = false;
    archives::Status status = archives::Status::ok;
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

std::map<uint16_t, MemberFile> member_files;

bool key_of(const std::string& host_path, FileKey& key) {
    struct stat st {};
    if (::stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    key = {st.st_dev, st.st_ino, st.st_size,
           int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
    return true;
}

void forget_least_used() {
    std::size_t open = 0;
    for (const auto& [key, cached] : cache)
        if (cached.archive) ++open;
    if (open <= open_archive_limit) return;
    auto oldest = cache.end();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (!it->second.archive) continue;
        if (oldest == cache.end() || it->second.last_use < oldest->second.last_use) oldest = it;
    }
    if (oldest != cache.end()) cache.erase(oldest);
}

// The archive in the regular host file, opened once; null when it is none.
std::shared_ptr<archives::Archive> archive_at(const std::string& host_path) {
    FileKey key;
    if (!key_of(host_path, key)) return nullptr;
    auto it = cache.find(key);
    if (it == cache.end()) {
        Cached cached;
        cached.host_path = host_path;
        uint8_t head[archives::signature_bytes];
        // The signature first, so that a picture is never handed to the libraries.
        auto source =
            std::unique_ptr<FILE, int (*)(FILE*)>(std::fopen(host_path.c_str(), "rb"), std::fclose);
        std::size_t got = source ? std::fread(head, 1, sizeof head, source.get()) : 0;
        source.reset();
        if (got > 0 && archives::has_archive_signature(head, got)) {
            archives::Opened opened = archives::open_file(host_path);
            if (opened.archive) {
                cached.archive = std::move(opened.archive);
                ++archives_opened;
            }
        }
        it = cache.emplace(key, std::move(cached)).first;
        if (it->second.archive) {
            it->second.last_use = ++use_clock;
            auto kept = it->second.archive;
            forget_least_used();
            return kept;
        }
    }
    it->second.last_use = ++use_clock;
    return it->second.archive;
}

char fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// DOS names alike without regard to the case of ASCII letters; the trail
// byte of a Shift-JIS character is compared as it is.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (codepage::is_sjis_lead(static_cast<uint8_t>(a[i])) && i + 1 < a.size() &&
            codepage::is_sjis_trail(static_cast<uint8_t>(a[i + 1]))) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

struct Inside {
    std::shared_ptr<archives::Archive> archive;
    std::string host_path;                // of the archive file
    std::vector<std::string_view> inner;  // the path's parts inside it
};

// The archive a DOS path (separators "/") walks into, and the parts after
// it.  False when no part of the path is an archive file of the host.
bool walk_into_archive(std::string_view dos_path, Inside& inside) {
    std::size_t leading = 0;
    while (leading < dos_path.size() && dos_path[leading] == '/') ++leading;
    std::vector<std::string_view> parts = split(dos_path.substr(leading));
    for (std::size_t k = 1; k <= parts.size(); ++k) {
        std::string prefix(dos_path.substr(0, leading));
        for (std::size_t i = 0; i < k; ++i) {
            if (i > 0) prefix += '/';
            prefix += parts[i];
        }
        std::string host = resolve_host_path(prefix);
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) continue;
        if (!S_ISREG(st.st_mode)) return false;
        auto archive = archive_at(host);
        if (!archive) return false;
        inside.archive = std::move(archive);
        inside.host_path = std::move(host);
        inside.inner.assign(parts.begin() + static_cast<std::ptrdiff_t>(k), parts.end());
        return true;
    }
    return false;
}

// The member parts of name (code page 932, "/" between parts).
std::vector<std::string_view> member_parts(const archives::Member& member) {
    return split(member.name);
}

bool begins_with(const std::vector<std::string_view>& parts,
                 const std::vector<std::string_view>& directory) {
    if (parts.size() < directory.size()) return false;
    for (std::size_t i = 0; i < directory.size(); ++i)
        if (!same_name(parts[i], directory[i])) return false;
    return true;
}

void dos_time_stamp(int64_t when, uint16_t& time, uint16_t& date) {
    time_t t = static_cast<time_t>(when);
    tm local{};
    localtime_r(&t, &local);
    int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

bool unpack(MemberFile& file) {
    if (!file.unpacked) {
        file.status = file.size > member_limit
                          ? archives::Status::too_large
                          : file.archive->read(file.index, member_limit, file.bytes);
        file.unpacked = true;
    }
    return file.status == archives::Status::ok;
}

}  // namespace

bool is_archive_file(const std::string& host_path) {
    return archive_at(host_path) != nullptr;
}

bool archive_search(std::string_view dos_directory, std::string_view pattern, bool with_directories,
                    std::vector<ArchiveEntry>& entries, uint16_t& error) {
    Inside inside;
    if (!walk_into_archive(dos_directory, inside)) return false;
    const auto& members = inside.archive->members();
    // The directory must be one the members' paths hold.
    bool known = inside.inner.empty();
    std::set<std::string> directories_seen;
    struct Listed {
        ArchiveEntry entry;
        std::string order;
    };
    std::vector<Listed> listed;
    for (const archives::Member& member : members) {
        std::vector<std::string_view> parts = member_parts(member);
        if (!begins_with(parts, inside.inner) || parts.size() == inside.inner.size()) continue;
        known = true;
        std::string_view name = parts[inside.inner.size()];
        bool directory = parts.size() > inside.inner.size() + 1;
        if (directory && !with_directories) continue;
        if (!matches_dos_pattern(pattern, name)) continue;
        Listed item;
        item.entry.name = name;
        if (directory) {
            std::string folded;
            for (char c : name) folded += fold(c);
            if (!directories_seen.insert(folded).second) continue;
            item.entry.size = 0;
            item.entry.attribute = 0x10;
        } else {
            item.entry.size =
                member.size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(member.size);
            item.entry.attribute = 0x21;  // read-only, archive
        }
        dos_time_stamp(member.mtime, item.entry.time, item.entry.date);
        // The UTF-8 form of the entry's part, for the order of the list.
        std::vector<std::string_view> utf8 = split(member.utf8_name);
        item.order = inside.inner.size() < utf8.size() ? std::string(utf8[inside.inner.size()])
                                                       : std::string(name);
        listed.push_back(std::move(item));
    }
    if (!known) {
        error = dos_path_not_found;
        return true;
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.order < b.order; });
    for (Listed& item : listed) entries.push_back(std::move(item.entry));
    error = entries.empty() ? dos_file_not_found : 0;
    return true;
}

bool archive_open(std::string_view dos_path, uint16_t handle, Regs& r) {
    Inside inside;
    if (!walk_into_archive(dos_path, inside)) return false;
    if ((low_byte(r.ax) & 0x07) != 0) {
        dos_fail(r, dos_access_denied);  // members are read only
        return true;
    }
    const auto& members = inside.archive->members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        std::vector<std::string_view> parts = member_parts(members[i]);
        if (parts.size() != inside.inner.size() || !begins_with(parts, inside.inner)) continue;
        MemberFile file;
        file.archive = inside.archive;
        file.index = i;
        file.size = members[i].size;
        member_files[handle] = std::move(file);
        set_last_opened(inside.host_path + "/" + members[i].utf8_name);
        r.ax = handle;
        return true;
    }
    // A directory of the archive is refused as DOS refuses a directory.
    for (const archives::Member& member : members) {
        if (begins_with(member_parts(member), inside.inner)) {
            dos_fail(r, dos_access_denied);
            return true;
        }
    }
    dos_fail(r, inside.inner.size() > 1 ? dos_path_not_found : dos_file_not_found);
    return true;
}

void archive_read(Regs& r) {
    MemberFile& file = member_files.at(r.bx);
    while (!unpack(file)) {
        if (file.status == archives::Status::too_large) return dos_fail(r, dos_access_denied);
        if (!critical_error(int24_data_read, int24_data_error))
            return dos_fail(r, dos_fail_on_int24);
        file.unpacked = false;  // retry
        file.bytes.clear();
    }
    uint64_t left = file.position < file.bytes.size() ? file.bytes.size() - file.position : 0;
    auto count = static_cast<std::size_t>(std::min<uint64_t>(r.cx, left));
    if (count > 0) std::memcpy(r.ptr, file.bytes.data() + file.position, count);
    file.position += count;
    r.ax = static_cast<uint16_t>(count);
}

void archive_seek(Regs& r) {
    MemberFile& file = member_files.at(r.bx);
    uint32_t raw = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    int64_t at;
    switch (low_byte(r.ax)) {
        case 0:
            at = raw;
            break;
        case 1:
            at = static_cast<int64_t>(file.position) + static_cast<int32_t>(raw);
            break;
        case 2:
            // A member too large to unpack has no end to give.
            if (file.size > member_limit) return dos_fail(r, dos_seek_error);
            at = static_cast<int64_t>(file.size) + static_cast<int32_t>(raw);
            break;
        default:
            return dos_fail(r, dos_invalid_function);
    }
    if (at < 0 || at > int64_t{0xFFFFFFFF}) return dos_fail(r, dos_seek_error);
    file.position = static_cast<uint64_t>(at);
    r.ax = static_cast<uint16_t>(at & 0xFFFF);
    r.dx = static_cast<uint16_t>((at >> 16) & 0xFFFF);
}

void archive_close(uint16_t handle) {
    member_files.erase(handle);
}

void reset_archives() {
    member_files.clear();
    cache.clear();
    use_clock = 0;
    archives_opened = 0;
}

}  // namespace pc::detail

namespace pc {

uint64_t archives_opened() {
    return detail::archives_opened;
}

}  // namespace pc
