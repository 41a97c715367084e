// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>

namespace convert {
namespace {

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The hidden temporary names beside path begin with this.
std::string temporary_stem(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "." + path;
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1);
}

// Whether /proc/self/fd names the open files, through which a file
// without a name is linked.
bool proc_available() {
    static const bool available = access("/proc/self/fd", X_OK) == 0;
    return available;
}

std::mutex directories_mutex;
std::set<std::string> committed_directories;

}  // namespace

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) remove_temporary(temporary_);
    temporary_.clear();
}

bool OutputFile::open(const std::string& path, mode_t mode, bool replace, std::string* error) {
    discard();
    path_ = path;
    replace_ = replace;
    // Without a name the file leaves nothing behind, whatever ends the
    // process, and costs the directory one entry, made when it is whole.
    int fd = proc_available()
                 ? ::open(directory_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                 : -1;
    if (fd < 0) fd = create_temporary(temporary_stem(path), &temporary_);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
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

OutputFile::Commit OutputFile::commit(std::string* error) {
    int result = -1;
    const int fd = fileno(stream_);
    // On the disk before it has its name, so that no power cut leaves the
    // name of a file whose content is not all there.
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_) && fsync(fd) == 0;
    if (written && temporary_.empty() && !replace_) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        result = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW);
    } else if (written &&
               (!temporary_.empty() || link_temporary(fd, temporary_stem(path_), &temporary_))) {
        result = rename_temporary(temporary_, path_, replace_);
        if (result == 0) temporary_.clear();
    }
    const int saved = errno;
    // Closed after the flush to the disk: a failure here loses nothing.
    std::fclose(stream_);
    stream_ = nullptr;
    if (result != 0) {
        *error = std::strerror(saved);
        discard();
        return saved == EEXIST ? Commit::exists : Commit::failed;
    }
    std::lock_guard lock(directories_mutex);
    committed_directories.insert(directory_of(path_));
    return Commit::done;
}

bool sync_directories(std::string* error) {
    std::set<std::string> directories;
    {
        std::lock_guard lock(directories_mutex);
        directories.swap(committed_directories);
    }
    bool ok = true;
    for (const std::string& directory : directories) {
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && fsync(fd) == 0) {
            close(fd);
            continue;
        }
        if (fd >= 0) close(fd);
        // A directory that cannot be flushed at all (some file systems
        // refuse it) keeps what it has; only a failure of the disk counts.
        if (errno == EINVAL || errno == EROFS) continue;
        if (ok) *error = directory + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool write_in_place(const std::string& path, const std::string& bytes, mode_t mode,
                    std::string* error) {
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    bool created = true;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ok && ftruncate(fd, off_t(bytes.size())) == 0;
    if (!ok) *error = std::strerror(errno);
    if (fd >= 0) {
        if (!ok && !created && ftruncate(fd, 0) != 0) {
            // Left as the failed writing left it.
        }
        close(fd);
        if (!ok && created) unlink(path.c_str());
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace convert
