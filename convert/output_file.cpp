#include "convert/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace convert {
namespace {

// The temporary files being written, for the signal handler: a fixed table,
// so that the handler reads nothing a thread may be reallocating.
constexpr int slot_count = 128;
constexpr size_t slot_path_size = 4096;
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 taken (path being set), 2 live
    char path[slot_path_size];
};
Slot slots[slot_count];

int take_slot(const std::string& path) {
    if (path.size() >= slot_path_size) return -1;
    for (int i = 0; i < slot_count; ++i) {
        int expected = 0;
        if (slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(2);
            return i;
        }
    }
    return -1;  // more files at once than slots: written without the guard
}

void free_slot(int& slot) {
    if (slot >= 0) slots[slot].state.store(0);
    slot = -1;
}

void on_signal(int signal_number) {
    for (Slot& slot : slots)
        if (slot.state.load() == 2) unlink(slot.path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renames from onto to unless to exists: atomically where the file system
// can, else by taking the name first with O_EXCL.
int rename_no_replace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (link(from, to) == 0) {
        unlink(from);
        return 0;
    }
    if (errno == EEXIST) return -1;
    const int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return -1;
    close(fd);
    if (rename(from, to) == 0) return 0;
    const int saved = errno;
    unlink(to);
    errno = saved;
    return -1;
}

}  // namespace

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    free_slot(slot_);
}

bool OutputFile::open(const std::string& path, mode_t mode, std::string* error) {
    discard();
    path_ = path;
    std::string name = directory_of(path) + "/." + base_of(path) + ".XXXXXX";
    slot_ = take_slot(name);  // the name's length stays: only the X's change
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        free_slot(slot_);
        return false;
    }
    if (slot_ >= 0) std::memcpy(slots[slot_].path, name.c_str(), name.size() + 1);
    temporary_ = name;
    fchmod(fd, mode);
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        *error = std::strerror(errno);
        close(fd);
        discard();
        return false;
    }
    return true;
}

OutputFile::Commit OutputFile::commit(bool replace, std::string* error) {
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    const int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) {
        *error = std::strerror(written ? errno : saved);
        discard();
        return Commit::failed;
    }
    const int result = replace ? rename(temporary_.c_str(), path_.c_str())
                               : rename_no_replace(temporary_.c_str(), path_.c_str());
    if (result != 0) {
        const bool exists = errno == EEXIST;
        *error = std::strerror(errno);
        discard();
        return exists ? Commit::exists : Commit::failed;
    }
    temporary_.clear();
    free_slot(slot_);
    return Commit::done;
}

void remove_temporary_files_on_signals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, on_signal);
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace convert
