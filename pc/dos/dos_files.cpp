// SPDX-License-Identifier: GPL-3.0-or-later
// DOS file handles: open, close, read, write and seek over host files.
//
// Handles 0-4 belong to the standard devices; files get 5-19 (20 handles a
// program, as DOS gives by default).  Handles 1 and 2 write to the console
// device, which draws them on the screen, and pass the same bytes on to the
// front end when one is attached, else to the host's standard output and
// standard error, byte for byte.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "pc/internal.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/system.h"

namespace pc {

namespace {

constexpr int first_file_handle = 5;
constexpr int handle_count = 20;
std::array<int, handle_count> host_fds = [] {
    std::array<int, handle_count> fds{};
    fds.fill(-1);
    return fds;
}();

int64_t read_limit = -1;  // bytes the reads may still deliver; -1: no limit

// The host descriptor of a handle that serves an archive's member (dos_archive.cpp).
constexpr int member_fd = -2;

int host_fd(uint16_t handle) {
    return handle >= first_file_handle && handle < handle_count ? host_fds[handle] : -1;
}

bool directory_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False when the name exists and is no regular file (a missing name is left
// to the open, which gives its own error).
bool is_openable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

uint16_t open_error(int host_errno, const std::string& path) {
    switch (host_errno) {
        case ENOENT: {
            std::size_t slash = path.rfind('/');
            std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            return directory_exists(parent) ? dos_file_not_found : dos_path_not_found;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return dos_path_not_found;
        case EMFILE:
        case ENFILE:
            return detail::dos_too_many_open_files;
        default:
            return dos_access_denied;
    }
}

void write_host(int fd, const uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void set_read_limit(int64_t bytes) {
    read_limit = bytes < 0 ? -1 : bytes;
}

namespace detail {

void reset_files() {
    for (int& fd : host_fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    reset_archives();
    read_limit = -1;
}

void dos_open(Regs& r) {
    const char* path = static_cast<const char*>(r.ptr);
    if (path == nullptr) return dos_fail(r, dos_path_not_found);
    int flags;
    switch (low_byte(r.ax) & 0x07) {
        case 0:
            flags = O_RDONLY;
            break;
        case 1:
            flags = O_WRONLY;
            break;
        case 2:
            flags = O_RDWR;
            break;
        default:
            return dos_fail(r, 0x0C);  // invalid access code
    }
    int handle = first_file_handle;
    while (handle < handle_count && host_fds[handle] >= 0) ++handle;
    if (handle == handle_count) return dos_fail(r, dos_too_many_open_files);

    std::string host = host_path(path);
    // A name that the host does not have may lie inside an archive.
    if (!host_exists(host) && archive_open(dos_slashes(path), static_cast<uint16_t>(handle), r)) {
        if (!r.carry) host_fds[handle] = member_fd;
        return;
    }
    // Only regular files open: a directory, FIFO, socket or device under the
    // name is refused as DOS refuses a directory.  The name is looked at
    // before the open, so that nothing with side effects is opened, and the
    // open itself never blocks (a FIFO put there in between waits for no
    // writer) and is checked again.
    if (!is_openable(host)) return dos_fail(r, dos_access_denied);
    for (;;) {
        int fd = -1;
        int error = 0;
        if (take_device_fault()) {
            error = EIO;
        } else {
            fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (fd < 0) error = errno;
        }
        if (error == EINTR) continue;
        if (is_device_error(error)) {
            if (critical_error(int24_directory_read, int24_general_failure)) continue;
            return dos_fail(r, dos_fail_on_int24);
        }
        if (error != 0) return dos_fail(r, open_error(error, host));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return dos_fail(r, dos_access_denied);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        host_fds[handle] = fd;
        set_last_opened(host);
        r.ax = static_cast<uint16_t>(handle);
        return;
    }
}

void dos_close(Regs& r) {
    int fd = host_fd(r.bx);
    if (fd == member_fd) {
        archive_close(r.bx);
        host_fds[r.bx] = -1;
        return;
    }
    if (fd < 0) return dos_fail(r, dos_invalid_handle);
    ::close(fd);
    host_fds[r.bx] = -1;
}

void dos_read(Regs& r) {
    int fd = host_fd(r.bx);
    if (fd == member_fd) return archive_read(r);
    if (fd < 0) return dos_fail(r, dos_invalid_handle);
    std::size_t wanted = r.cx;
    if (read_limit >= 0 && static_cast<int64_t>(wanted) > read_limit)
        wanted = static_cast<std::size_t>(read_limit);
    auto* buffer = static_cast<uint8_t*>(r.ptr);
    std::size_t got = 0;
    bool fault = take_device_fault();
    while (got < wanted) {
        ssize_t n;
        int error = 0;
        if (fault) {
            fault = false;
            n = -1;
            error = EIO;
        } else {
            n = ::read(fd, buffer + got, wanted - got);
            if (n < 0) error = errno;
        }
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) break;  // end of the file
        if (error == EINTR) continue;
        if (is_device_error(error)) {
            if (critical_error(int24_data_read, int24_read_fault)) continue;
            return dos_fail(r, dos_fail_on_int24);
        }
        return dos_fail(r, dos_access_denied);
    }
    if (read_limit >= 0) read_limit -= static_cast<int64_t>(got);
    r.ax = static_cast<uint16_t>(got);
}

void dos_write(Regs& r) {
    const auto* bytes = static_cast<const uint8_t*>(r.ptr);
    std::size_t count = r.cx;
    if (r.bx == 1 || r.bx == 2) {
        if (count > 0) {
            console_write(bytes, count);
            if (FrontEnd* fe = front_end()) {
                fe->console_write(r.bx, bytes, count);
            } else {
                write_host(r.bx, bytes, count);
            }
        }
        r.ax = r.cx;
        return;
    }
    int fd = host_fd(r.bx);
    if (fd == member_fd) return dos_fail(r, dos_access_denied);
    if (fd < 0) return dos_fail(r, dos_invalid_handle);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        int error = n < 0 ? errno : 0;
        if (error == EINTR) continue;
        if (is_device_error(error)) {
            if (critical_error(int24_data_write, int24_write_fault)) continue;
            return dos_fail(r, dos_fail_on_int24);
        }
        if (error == EBADF) return dos_fail(r, dos_access_denied);
        break;  // disk full: DOS reports the bytes written
    }
    r.ax = static_cast<uint16_t>(done);
}

void dos_seek(Regs& r) {
    int fd = host_fd(r.bx);
    if (fd == member_fd) return archive_seek(r);
    if (fd < 0) return dos_fail(r, dos_invalid_handle);
    uint32_t raw = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    off_t offset;
    int whence;
    switch (low_byte(r.ax)) {
        case 0:
            whence = SEEK_SET;
            offset = static_cast<off_t>(raw);
            break;
        case 1:
            whence = SEEK_CUR;
            offset = static_cast<int32_t>(raw);
            break;
        case 2:
            whence = SEEK_END;
            offset = static_cast<int32_t>(raw);
            break;
        default:
            return dos_fail(r, dos_invalid_function);
    }
    // A position DX:AX cannot hold (a host file of 4 GB or more) fails the
    // call and leaves the file pointer where it was.
    off_t before = ::lseek(fd, 0, SEEK_CUR);
    off_t at = ::lseek(fd, offset, whence);
    if (at < 0) return dos_fail(r, dos_seek_error);
    if (at > off_t{0xFFFFFFFF}) {
        ::lseek(fd, before, SEEK_SET);
        return dos_fail(r, dos_seek_error);
    }
    r.ax = static_cast<uint16_t>(at & 0xFFFF);
    r.dx = static_cast<uint16_t>((at >> 16) & 0xFFFF);
}

}  // namespace detail

}  // namespace pc
