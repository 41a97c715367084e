// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>

namespace archives::detail {

namespace {

// What makes a host file the same file when it is opened again.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const Identity&) const = default;
};

// The regular file at path opened for reading, or -1.  O_NONBLOCK: a FIFO
// put under the name never blocks the open.
int open_regular(const std::string& path, Identity& identity) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    identity = {st.st_dev, st.st_ino, st.st_size,
                int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
    return fd;
}

class FileSource;

// The host files the sources hold open, the one read last first.  Never
// destroyed: sources in objects of static duration close through it.
struct OpenFiles {
    std::mutex mutex;
    std::list<FileSource*> open;
};
OpenFiles& open_files() {
    static auto* files = new OpenFiles;
    return *files;
}

class FileSource : public Source {
public:
    FileSource(std::string path, int fd, const Identity& identity)
        : path_(std::move(path)), identity_(identity), fd_(fd) {
        OpenFiles& files = open_files();
        std::lock_guard lock(files.mutex);
        make_room(files);
        files.open.push_front(this);
        where_ = files.open.begin();
    }
    ~FileSource() override {
        OpenFiles& files = open_files();
        std::lock_guard lock(files.mutex);
        if (fd_ >= 0) close(files);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    uint64_t size() const override { return static_cast<uint64_t>(identity_.size); }

    int64_t read_at(uint64_t offset, void* buffer, std::size_t count) override {
        if (offset >= size()) return 0;
        count = static_cast<std::size_t>(std::min<uint64_t>(count, size() - offset));
        int fd = pin();
        if (fd < 0) return -1;
        ssize_t n;
        do {
            n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        unpin();
        return n;
    }

private:
    // The descriptor, open and kept open until unpin; -1 when the file
    // cannot be opened again or is another file now.
    int pin() {
        OpenFiles& files = open_files();
        std::lock_guard lock(files.mutex);
        if (fd_ < 0) {
            make_room(files);
            Identity now;
            int fd = open_regular(path_, now);
            if (fd < 0) return -1;
            if (!(now == identity_)) {
                ::close(fd);
                return -1;
            }
            fd_ = fd;
            files.open.push_front(this);
            where_ = files.open.begin();
        } else if (where_ != files.open.begin()) {
            files.open.splice(files.open.begin(), files.open, where_);
        }
        ++pins_;
        return fd_;
    }
    void unpin() {
        std::lock_guard lock(open_files().mutex);
        --pins_;
    }
    // Closes the files read least recently, but those being read, until
    // another may open.
    static void make_room(OpenFiles& files) {
        auto it = files.open.end();
        while (files.open.size() >= open_files_limit && it != files.open.begin()) {
            --it;
            if ((*it)->pins_ > 0) continue;
            FileSource* source = *it++;
            source->close(files);  // it, the one after, stays valid
        }
    }
    void close(OpenFiles& files) {
        ::close(fd_);
        fd_ = -1;
        files.open.erase(where_);
    }

    std::string path_;
    Identity identity_;
    int fd_;
    int pins_ = 0;                            // reads under way
    std::list<FileSource*>::iterator where_;  // in open_files().open while fd_ is open
};

}  // namespace

int64_t read_fully(Source& source, uint64_t offset, void* buffer, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        int64_t n = source.read_at(offset + got, static_cast<char*>(buffer) + got, count - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<int64_t>(got);
}

std::unique_ptr<Source> file_source(const std::string& path, Status* status) {
    Identity identity;
    int fd = open_regular(path, identity);
    if (fd < 0) {
        *status = Status::cannot_open;
        return nullptr;
    }
    *status = Status::ok;
    return std::make_unique<FileSource>(path, fd, identity);
}

int64_t Cursor::read(void* buffer, std::size_t count) {
    constexpr std::size_t piece_bytes = 64 * 1024;
    if (failed) return -1;
    if (position >= end) return 0;
    count = static_cast<std::size_t>(std::min<uint64_t>(count, end - position));
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (position >= ahead_at_ && position < ahead_at_ + ahead_.size()) {
            auto offset = static_cast<std::size_t>(position - ahead_at_);
            std::size_t n = std::min(count - done, ahead_.size() - offset);
            std::memcpy(out + done, ahead_.data() + offset, n);
            position += n;
            done += n;
            continue;
        }
        int64_t n;
        if (count - done >= piece_bytes) {
            // A large read goes straight to the source.
            n = read_fully(*source, position, out + done, count - done);
            if (n > 0) {
                position += static_cast<uint64_t>(n);
                done += static_cast<std::size_t>(n);
            }
        } else {
            ahead_.resize(
                static_cast<std::size_t>(std::min<uint64_t>(piece_bytes, end - position)));
            n = read_fully(*source, position, ahead_.data(), ahead_.size());
            ahead_.resize(static_cast<std::size_t>(std::max<int64_t>(n, 0)));
            ahead_at_ = position;
        }
        if (n < 0) {
            failed = true;
            ahead_.clear();
            return -1;
        }
        if (n == 0) break;
    }
    return static_cast<int64_t>(done);
}

bool Cursor::skip(uint64_t bytes) {
    if (failed || bytes > end - std::min(position, end)) return false;
    position += bytes;
    return true;
}

}  // namespace archives::detail
