#include "convert/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "picture/picture.h"

namespace convert {
namespace {

constexpr size_t signature_size = 8;

// Reads until end of file or until data holds limit bytes, in reads of
// the size expected (hint: the file's size when it has one) and then of
// 64 KB, so that a small file costs no large buffer.
bool read_up_to(int fd, std::vector<uint8_t>* data, size_t limit, size_t hint) {
    while (data->size() < limit) {
        const size_t old = data->size();
        if (hint > 0 && old == hint) {
            // The end, as expected, unless the file grew: a small read tells.
            uint8_t probe[512];
            const ssize_t n = read(fd, probe, std::min(sizeof probe, limit - old));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n == 0;
            data->insert(data->end(), probe, probe + n);
            continue;
        }
        const size_t want = std::min(limit - old, hint > old ? hint - old : size_t(65536));
        data->resize(old + want);
        const ssize_t n = read(fd, data->data() + old, want);
        if (n < 0 && errno == EINTR) {
            data->resize(old);
            continue;
        }
        if (n <= 0) {
            data->resize(old);
            return n == 0;
        }
        data->resize(old + size_t(n));
    }
    return true;
}

}  // namespace

bool read_file(const std::string& path, bool signature_first, std::vector<uint8_t>* data,
               bool* no_picture, std::string* error, bool png_too) {
    *no_picture = false;
    const bool standard_input = path == "-";
    const int fd = standard_input ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat info;
    const size_t hint = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? size_t(info.st_size) : 0;
    data->clear();
    data->reserve(hint > 0 ? hint + 1 : 65536);
    bool ok = true;
    if (signature_first) {
        ok = read_up_to(fd, data, signature_size, hint);
        picture::Format format;
        static const uint8_t png[signature_size] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        const bool is_png = png_too && data->size() == signature_size &&
                            std::memcmp(data->data(), png, signature_size) == 0;
        if (ok && !is_png && !picture::identify(data->data(), data->size(), &format))
            *no_picture = true;
    }
    if (ok && !*no_picture) ok = read_up_to(fd, data, SIZE_MAX, hint);
    const int saved = errno;
    if (!standard_input) close(fd);
    if (!ok) *error = std::string("cannot read: ") + std::strerror(saved);
    return ok;
}

}  // namespace convert
