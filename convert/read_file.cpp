// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "picture/format.h"

namespace convert {
namespace {

// Also the least growth of a read: past it, pieces double.
constexpr uint64_t first_piece = 64 << 10;

bool is_png(const std::vector<uint8_t>& data) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size is tested first, so that memcmp stays inside data when fewer than 8 bytes were
    // read.
    return data.size() >= sizeof png && std::memcmp(data.data(), png, sizeof png) == 0;
}

// Reads a descriptor it does not own: read_picture_file's done closes it. The end is known only
// once a read gives 0 bytes, so data can hold the whole file while ended() is still false.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}

    // Reads until data holds until bytes or the file ends; false on a read
    // error (errno tells).
    bool read_until(std::vector<uint8_t>* data, uint64_t until) {
        while (data->size() < until && !ended_) {
            const size_t old = data->size();
            // A piece is at most as large as what is already held, or 64 KiB, so a large until
            // does not allocate memory for bytes that may not come. From empty to 300 KiB, with
            // full reads: 64, 64, 128 and 44 KiB.
            const size_t want =
                size_t(std::min<uint64_t>(until - old, std::max<uint64_t>(first_piece, old)));
            data->resize(old + want);
            const ssize_t n = read(fd_, data->data() + old, want);
            // Cut back to the bytes that came; after an error (n is -1) data is as it was, and the
            // read can be tried again.
            data->resize(old + size_t(std::max<ssize_t>(n, 0)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) ended_ = true;
        }
        return true;
    }
    bool ended() const { return ended_; }

private:
    int fd_;
    bool ended_ = false;
};

}  // namespace

// Reads in steps, each deciding whether the next is worth it: the signature, then as much as
// read_header asks for, then the picture's streams. Every return after the open goes through done.
ReadStatus read_picture_file(const std::string& path, const ReadOptions& options,
                             std::vector<uint8_t>* data, std::string* error) {
    data->clear();
    const bool standard_input = path == "-";
    const int fd = standard_input ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot open: ") + std::strerror(errno);
        return ReadStatus::failed;
    }
    struct stat info;
    const bool sized = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Without a known size, the mins below pick their other side and only ended() tells that the
    // input is over.
    const uint64_t size = sized ? uint64_t(info.st_size) : UINT64_MAX;
    Reader reader(fd);
    const auto done = [&](ReadStatus status) {
        // The message is made before close, which may change errno. One already set, by reserve or
        // the size check, is kept.
        if (status == ReadStatus::failed && error->empty())
            *error = std::string("cannot read: ") + std::strerror(errno);
        if (!standard_input) close(fd);
        return status;
    };
    const auto reserve = [&](uint64_t bytes) {
        return !options.reserve || options.reserve(bytes, error);
    };
    // done takes a non-empty message for the failure's own, so an old one of the caller's must go
    // first.
    error->clear();

    if (sized) data->reserve(size_t(std::min(size, first_piece)));
    if (!reader.read_until(data, options.signature_first ? picture::format::signature_bytes
                                                         : std::min(size, first_piece)))
        return done(ReadStatus::failed);
    if (!picture::identify(data->data(), data->size(), nullptr)) {
        if (!options.png_too || !is_png(*data)) return done(ReadStatus::no_picture);
        // A PNG has no header that tells its length: all of it, in pieces
        // that double, each room made before it is read.
        while (!reader.ended() && data->size() < size) {
            // A regular file of 200 KiB grows from 64 to 128, then to 200 KiB, where the loop ends
            // without a further read.
            const uint64_t more =
                std::min(size, std::max<uint64_t>(first_piece, 2 * uint64_t(data->size())));
            if (!reserve(more)) return done(ReadStatus::failed);
            if (sized) data->reserve(size_t(more));
            if (!reader.read_until(data, more)) return done(ReadStatus::failed);
        }
        return done(ReadStatus::ok);
    }
    // Each turn parses again from the first byte; since data at least doubles or the input ends,
    // the turns stay few.
    for (;;) {
        picture::Header header;
        const picture::Result result =
            picture::read_header(data->data(), data->size(), &header, options.limits);
        if (result.error == picture::Error::header_cut && !reader.ended() && data->size() < size) {
            // More of the header (a long text before it) is to come.
            const uint64_t more =
                std::min(size, std::max<uint64_t>(first_piece, 2 * uint64_t(data->size())));
            if (!reserve(more)) return done(ReadStatus::failed);
            if (sized) data->reserve(size_t(more));
            if (!reader.read_until(data, more)) return done(ReadStatus::failed);
            continue;
        }
        // A header cut short or refused: decoding says what it is.  (Too
        // small is weighed against what is read so far: the picture's
        // extent is known all the same.)
        if ((!result && result.error != picture::Error::too_small) || options.header_only)
            return done(ReadStatus::ok);
        const uint64_t largest = picture::largest_file_bytes(header.header_bytes, options.limits);
        if (sized && size > largest) {
            *error = "too large: " + std::to_string(size) +
                     " bytes, more than a picture of its header fills (" + std::to_string(largest) +
                     ")";
            return done(ReadStatus::failed);
        }
        // A file cut short has fewer bytes than its header counts. Where data already holds this
        // many, read_until returns at once.
        const uint64_t used = std::min(size, header.used_bytes);
        if (!reserve(used)) return done(ReadStatus::failed);
        if (sized) data->reserve(size_t(used));
        if (!reader.read_until(data, used)) return done(ReadStatus::failed);
        return done(ReadStatus::ok);
    }
}

}  // namespace convert
