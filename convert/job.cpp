#include "convert/job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "convert/info.h"
#include "convert/output_file.h"
#include "convert/picture_png.h"
#include "picture/picture.h"

namespace convert {
namespace {

constexpr size_t signature_size = 8;

const char* not_a_picture = "not a MAG or MKI picture";

// Reads until end of file or until data holds limit bytes.
bool read_up_to(int fd, std::vector<uint8_t>* data, size_t limit) {
    while (data->size() < limit) {
        const size_t old = data->size();
        const size_t want = std::min(limit - old, size_t(1) << 20);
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

void make_directories_for(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);
}

std::string decode_message(const picture::Result& result) {
    return result.error == picture::Error::not_a_picture ? std::string(not_a_picture)
                                                         : result.message;
}

}  // namespace

std::string message(const std::string& name, const std::string& what) {
    return "quelo-convert: " + printable(name) + ": " + what + "\n";
}

bool read_input(const Input& input, bool signature_first, std::vector<uint8_t>* data,
                bool* no_picture, std::string* error) {
    *no_picture = false;
    const bool standard_input = input.path == "-";
    const int fd = standard_input ? 0 : open(input.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat info;
    const size_t hint = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? size_t(info.st_size) : 0;
    data->clear();
    data->reserve(hint > 0 ? hint : 65536);
    bool ok = true;
    if (signature_first) {
        ok = read_up_to(fd, data, signature_size);
        picture::Format format;
        if (ok && !picture::identify(data->data(), data->size(), &format)) *no_picture = true;
    }
    if (ok && !*no_picture) ok = read_up_to(fd, data, SIZE_MAX);
    const int saved = errno;
    if (!standard_input) close(fd);
    if (!ok) *error = std::string("cannot read: ") + std::strerror(saved);
    return ok;
}

Outcome convert_input(const Input& input, const std::string& output, const Settings& settings,
                      const std::string& conflict) {
    Outcome outcome;
    if (!input.error.empty()) {
        outcome.err = message(input.path, "cannot open: " + input.error);
        return outcome;
    }
    std::vector<uint8_t> data;
    bool no_picture = false;
    std::string error;
    if (!read_input(input, !input.named, &data, &no_picture, &error)) {
        outcome.err = message(input.path, error);
        return outcome;
    }
    if (no_picture) {
        outcome.status = Outcome::skipped;
        return outcome;
    }
    picture::Format format;
    if (!picture::identify(data.data(), data.size(), &format)) {
        if (input.named) {
            outcome.err = message(input.path, not_a_picture);
        } else {
            outcome.status = Outcome::skipped;
        }
        return outcome;
    }
    if (!conflict.empty()) {
        outcome.err = message(input.path, conflict);
        return outcome;
    }
    const bool to_stdout = output == "-";
    struct stat existing;
    if (!to_stdout && !settings.force && lstat(output.c_str(), &existing) == 0) {
        outcome.err = message(input.path, printable(output) + " exists (use --force)");
        return outcome;
    }
    picture::Picture picture;
    const picture::Result result = picture::decode(data.data(), data.size(), &picture);
    if (!result) {
        outcome.err = message(input.path, decode_message(result));
        return outcome;
    }
    data = {};
    const PngImage image = png_of(picture, settings.keep_rows);
    if (to_stdout) {
        if (!write_png(stdout, image, &error) || std::fflush(stdout) != 0) {
            outcome.err = message(input.path, "cannot write standard output: " +
                                                  (error.empty() ? std::strerror(errno) : error));
            return outcome;
        }
    } else {
        if (!settings.out_dir.empty()) make_directories_for(output);
        OutputFile file;
        if (!file.open(output, settings.mode, &error)) {
            outcome.err = message(input.path, "cannot write " + printable(output) + ": " + error);
            return outcome;
        }
        if (!write_png(file.stream(), image, &error)) {
            outcome.err = message(input.path, "cannot write " + printable(output) + ": " + error);
            return outcome;
        }
        switch (file.commit(settings.force, &error)) {
            case OutputFile::Commit::done:
                break;
            case OutputFile::Commit::exists:
                outcome.err = message(input.path, printable(output) + " exists (use --force)");
                return outcome;
            case OutputFile::Commit::failed:
                outcome.err =
                    message(input.path, "cannot write " + printable(output) + ": " + error);
                return outcome;
        }
    }
    if (picture.damaged) {
        outcome.status = Outcome::damaged;
        outcome.err = message(input.path, "damaged, converted what it holds");
    } else {
        outcome.status = Outcome::converted;
    }
    return outcome;
}

Outcome describe_input(const Input& input) {
    Outcome outcome;
    if (!input.error.empty()) {
        outcome.err = message(input.path, "cannot open: " + input.error);
        return outcome;
    }
    std::vector<uint8_t> data;
    bool no_picture = false;
    std::string error;
    if (!read_input(input, !input.named, &data, &no_picture, &error)) {
        outcome.err = message(input.path, error);
        return outcome;
    }
    picture::Format format;
    if (no_picture || !picture::identify(data.data(), data.size(), &format)) {
        if (input.named) {
            outcome.err = message(input.path, not_a_picture);
        } else {
            outcome.status = Outcome::skipped;
        }
        return outcome;
    }
    picture::Header header;
    const picture::Result result = picture::read_header(data.data(), data.size(), &header);
    if (!result) {
        outcome.err = message(input.path, decode_message(result));
        return outcome;
    }
    outcome.status = Outcome::converted;
    outcome.out = info_block(input.path, header);
    return outcome;
}

}  // namespace convert
