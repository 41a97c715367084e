// SPDX-License-Identifier: GPL-3.0-or-later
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
// Each archive is listed once for the run and kept (the most recently used
// ones, up to open_archive_limit, with an index of its members' names; an
// archive dropped from the cache is listed again when it is walked into
// next); whether a host file is an archive at all is remembered for the
// run.  The archive reader holds few host files open, however many
// archives are kept.  Power-on forgets them.
//
// Read ahead: when a member has been unpacked, the member the last search
// of its directory listed after it is unpacked on a thread of its own, so
// that it is ready when the program opens it next, as a slide show does
// (a disk cache of sorts: what the program reads is the same either way).

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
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

char fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A DOS name with its ASCII letters in capitals; the trail byte of a
// Shift-JIS character stays as it is.  Two names are the same DOS name
// when their folded forms are equal.
std::string folded(std::string_view name) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (codepage::is_sjis_lead(static_cast<uint8_t>(out[i])) && i + 1 < out.size() &&
            codepage::is_sjis_trail(static_cast<uint8_t>(out[i + 1]))) {
            ++i;
        } else {
            out[i] = fold(out[i]);
        }
    }
    return out;
}

// An archive and its members' DOS paths, for opening a member by name.
struct Directory {
    std::shared_ptr<archives::Archive> archive;
    std::unordered_map<std::string, std::size_t> files;  // folded path: the first such member

    explicit Directory(std::unique_ptr<archives::Archive> opened) : archive(std::move(opened)) {
        const auto& members = archive->members();
        files.reserve(members.size());
        for (std::size_t i = 0; i < members.size(); ++i) files.emplace(folded(members[i].name), i);
    }
};

struct Cached {
    bool is_archive = false;
    std::shared_ptr<Directory> directory;  // null when not kept (or no archive)
    uint64_t last_use = 0;
};

std::map<FileKey, Cached> cache;
std::vector<FileKey> kept;  // of the cache entries whose archive is kept
uint64_t use_clock = 0;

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

// One archive read at a time: the read ahead and the program's own reads.
std::mutex reading;

struct Unpacked {
    archives::Status status = archives::Status::ok;
    std::vector<uint8_t> bytes;
};

Unpacked unpack_member(const std::shared_ptr<archives::Archive>& archive, std::size_t index) {
    std::lock_guard<std::mutex> lock(reading);
    Unpacked result;
    result.status = archive->read(index, member_limit, result.bytes);
    return result;
}

// The files of the last search inside an archive: for each member listed,
// the member listed after it (no_member after the last and for members not
// listed).
constexpr std::size_t no_member = static_cast<std::size_t>(-1);
struct Listing {
    std::shared_ptr<archives::Archive> archive;
    std::vector<std::size_t> next;
};
Listing last_listing;

// The thread that unpacks ahead: one, kept for the run, so that its memory
// is used again from one member to the next.
class ReadAheadThread {
public:
    ~ReadAheadThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    std::future<Unpacked> unpack(std::shared_ptr<archives::Archive> archive, std::size_t index) {
        std::packaged_task<Unpacked()> task(
            [archive = std::move(archive), index] { return unpack_member(archive, index); });
        std::future<Unpacked> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = std::move(task);
            pending_ = true;
        }
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        wake_.notify_one();
        return result;
    }

private:
    void run() {
        for (;;) {
            std::packaged_task<Unpacked()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return pending_ || stop_; });
                if (!pending_) return;
                task = std::move(task_);
                pending_ = false;
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::packaged_task<Unpacked()> task_;
    bool pending_ = false;
    bool stop_ = false;
    std::thread thread_;
};

struct ReadAhead {
    std::shared_ptr<archives::Archive> archive;
    std::size_t index = 0;
    std::future<Unpacked> result;
};
ReadAhead read_ahead;
ReadAheadThread read_ahead_thread;

// Starts unpacking the member listed after `index`, when there is one.
void read_ahead_after(const std::shared_ptr<archives::Archive>& archive, std::size_t index) {
    if (last_listing.archive != archive || index >= last_listing.next.size()) return;
    std::size_t next = last_listing.next[index];
    if (next == no_member) return;
    if (read_ahead.result.valid() && read_ahead.archive == archive && read_ahead.index == next)
        return;
    if (archive->members()[next].size > member_limit) return;
    if (read_ahead.result.valid()) read_ahead.result.wait();
    read_ahead.archive = archive;
    read_ahead.index = next;
    read_ahead.result = read_ahead_thread.unpack(archive, next);
}

bool key_of(const std::string& host_path, FileKey& key) {
    struct stat st {};
    if (::stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    key = {st.st_dev, st.st_ino, st.st_size,
           int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
    return true;
}

// Lets go of the archive used least recently when more than the limit are kept.
void forget_least_used() {
    if (kept.size() <= open_archive_limit) return;
    auto oldest = std::min_element(
        kept.begin(), kept.end(),
        [](const FileKey& a, const FileKey& b) { return cache[a].last_use < cache[b].last_use; });
    cache[*oldest].directory.reset();
    kept.erase(oldest);
}

// The archive in the regular host file, listed once while it is kept;
// null when it is none.
std::shared_ptr<Directory> archive_at(const std::string& host_path) {
    FileKey key;
    if (!key_of(host_path, key)) return nullptr;
    auto [it, added] = cache.try_emplace(key);
    Cached& cached = it->second;
    if (!added && !cached.is_archive) return nullptr;
    cached.last_use = ++use_clock;
    if (cached.directory) return cached.directory;
    if (added) {
        // The signature first, so that a picture is never handed to the libraries.
        uint8_t head[archives::signature_bytes];
        auto file =
            std::unique_ptr<FILE, int (*)(FILE*)>(std::fopen(host_path.c_str(), "rb"), std::fclose);
        std::size_t got = file ? std::fread(head, 1, sizeof head, file.get()) : 0;
        file.reset();
        if (got == 0 || !archives::has_archive_signature(head, got)) return nullptr;
    }
    archives::Opened opened = archives::open_file(host_path);
    cached.is_archive = opened.archive != nullptr;
    if (!opened.archive) return nullptr;
    cached.directory = std::make_shared<Directory>(std::move(opened.archive));
    kept.push_back(key);
    auto directory = cached.directory;
    forget_least_used();
    return directory;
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
    std::shared_ptr<Directory> directory;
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
        auto directory = archive_at(host);
        if (!directory) return false;
        inside.directory = std::move(directory);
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
        if (file.size > member_limit) {
            file.status = archives::Status::too_large;
        } else if (read_ahead.result.valid() && read_ahead.archive == file.archive &&
                   read_ahead.index == file.index) {
            Unpacked unpacked = read_ahead.result.get();
            file.status = unpacked.status;
            file.bytes = std::move(unpacked.bytes);
        } else {
            Unpacked unpacked = unpack_member(file.archive, file.index);
            file.status = unpacked.status;
            file.bytes = std::move(unpacked.bytes);
        }
        file.unpacked = true;
        read_ahead_after(file.archive, file.index);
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
    const auto& members = inside.directory->archive->members();
    // The directory must be one the members' paths hold.
    bool known = inside.inner.empty();
    std::set<std::string> directories_seen;
    struct Listed {
        ArchiveEntry entry;
        std::string order;
        std::size_t member = 0;  // of a file
    };
    std::vector<Listed> listed;
    for (std::size_t index = 0; index < members.size(); ++index) {
        const archives::Member& member = members[index];
        std::vector<std::string_view> parts = member_parts(member);
        if (!begins_with(parts, inside.inner) || parts.size() == inside.inner.size()) continue;
        known = true;
        std::string_view name = parts[inside.inner.size()];
        bool directory = parts.size() > inside.inner.size() + 1;
        if (directory && !with_directories) continue;
        if (!matches_dos_pattern(pattern, name)) continue;
        Listed item;
        item.entry.name = name;
        item.member = index;
        if (directory) {
            if (!directories_seen.insert(folded(name)).second) continue;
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
    last_listing.archive = inside.directory->archive;
    last_listing.next.assign(members.size(), no_member);
    std::size_t previous = no_member;
    for (Listed& item : listed) {
        if ((item.entry.attribute & 0x10) == 0) {
            if (previous != no_member) last_listing.next[previous] = item.member;
            previous = item.member;
        }
        entries.push_back(std::move(item.entry));
    }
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
    std::string path;
    for (std::string_view part : inside.inner) {
        if (!path.empty()) path += '/';
        path += part;
    }
    path = folded(path);
    const Directory& directory = *inside.directory;
    if (auto found = directory.files.find(path); found != directory.files.end()) {
        const archives::Member& member = directory.archive->members()[found->second];
        MemberFile file;
        file.archive = directory.archive;
        file.index = found->second;
        file.size = member.size;
        member_files[handle] = std::move(file);
        set_last_opened(inside.host_path + "/" + member.utf8_name);
        r.ax = handle;
        return true;
    }
    // A directory of the archive is refused as DOS refuses a directory.
    for (const archives::Member& member : directory.archive->members()) {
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
    if (read_ahead.result.valid()) read_ahead.result.wait();
    read_ahead = ReadAhead{};
    last_listing = Listing{};
    member_files.clear();
    cache.clear();
    kept.clear();
    use_clock = 0;
}

}  // namespace pc::detail
