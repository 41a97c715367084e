#include "archive/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace archives::detail {

namespace {

class FileSource : public Source {
public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    uint64_t size() const override { return size_; }
    int64_t read_at(uint64_t offset, void* buffer, std::size_t count) override {
        if (offset >= size_) return 0;
        count = static_cast<std::size_t>(std::min<uint64_t>(count, size_ - offset));
        std::size_t got = 0;
        while (got < count) {
            ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + got, count - got,
                                static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<int64_t>(got);
    }

private:
    int fd_;
    uint64_t size_;
};

class MemorySource : public Source {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    int64_t read_at(uint64_t offset, void* buffer, std::size_t count) override {
        if (offset >= bytes_.size()) return 0;
        count = static_cast<std::size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
        std::memcpy(buffer, bytes_.data() + offset, count);
        return static_cast<int64_t>(count);
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<Source> file_source(const std::string& path, Status* status) {
    // O_NONBLOCK: a FIFO put under the name never blocks the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *status = Status::cannot_open;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *status = Status::cannot_open;
        return nullptr;
    }
    *status = Status::ok;
    return std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<Source> memory_source(std::vector<uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

int64_t Cursor::read(void* buffer, std::size_t count) {
    if (failed) return -1;
    if (position >= end) return 0;
    count = static_cast<std::size_t>(std::min<uint64_t>(count, end - position));
    int64_t n = source->read_at(position, buffer, count);
    if (n < 0) {
        failed = true;
        return -1;
    }
    position += static_cast<uint64_t>(n);
    return n;
}

}  // namespace archives::detail
