#include "convert/job.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "archive/archive.h"
#include "convert/info.h"
#include "convert/output_file.h"
#include "convert/picture_png.h"
#include "convert/read_file.h"
#include "picture/picture.h"

namespace convert {
namespace {

// The most bytes an archive member may unpack to: far above the largest
// picture files, and what a thread may hold at once.
constexpr uint64_t member_limit = uint64_t(64) << 20;

const char* not_a_picture = "not a MAG or MKI picture";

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
                bool* no_picture, std::string* error, std::string* damage, bool png_too) {
    *no_picture = false;
    if (damage) damage->clear();
    if (input.archive) {
        archives::Status status;
        {
            std::lock_guard lock(input.archive->mutex);
            status = input.archive->archive->read(input.member, member_limit, *data);
        }
        if (status == archives::Status::ok) return true;
        const bool unpacked_some = !data->empty() && (status == archives::Status::damaged ||
                                                      status == archives::Status::read_error);
        if (damage && (status == archives::Status::bad_crc ||
                       status == archives::Status::short_data || unpacked_some)) {
            // What it unpacked to is taken, and said to be damaged.
            *damage = status == archives::Status::damaged ? "the archive is cut or corrupt"
                                                          : archives::status_text(status);
            return true;
        }
        *error = archives::status_text(status);
        return false;
    }
    return read_file(input.path, signature_first, data, no_picture, error, png_too);
}

Outcome convert_input(const Input& input, const std::string& output, const Settings& settings,
                      const std::string& conflict) {
    Outcome outcome;
    if (!input.error.empty()) {
        outcome.err = message(input.path, input.error);
        return outcome;
    }
    std::vector<uint8_t> data;
    bool no_picture = false;
    std::string error, damage;
    if (!read_input(input, !input.named, &data, &no_picture, &error, &damage)) {
        outcome.err = message(input.path, error);
        return outcome;
    }
    if (no_picture) {
        outcome.status = Outcome::skipped;
        return outcome;
    }
    picture::Format format;
    if (!picture::identify(data.data(), data.size(), &format)) {
        if (!damage.empty()) {
            // What unpacked is no picture, but the member may have been one.
            outcome.err = message(input.path, damage);
        } else if (input.named) {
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
        if (!settings.out_dir.empty() || input.archive) make_directories_for(output);
        OutputFile file;
        if (!file.open(output, settings.mode, settings.force, &error)) {
            outcome.err = message(input.path, "cannot write " + printable(output) + ": " + error);
            return outcome;
        }
        if (!write_png(file.stream(), image, &error)) {
            outcome.err = message(input.path, "cannot write " + printable(output) + ": " + error);
            return outcome;
        }
        switch (file.commit(&error)) {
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
    if (picture.damaged || !damage.empty()) {
        outcome.status = Outcome::damaged;
        outcome.err = message(input.path,
                              damage.empty() ? "damaged, converted what it holds"
                                             : "damaged (" + damage + "), converted what it holds");
    } else {
        outcome.status = Outcome::converted;
    }
    return outcome;
}

Outcome describe_input(const Input& input) {
    Outcome outcome;
    if (!input.error.empty()) {
        outcome.err = message(input.path, input.error);
        return outcome;
    }
    std::vector<uint8_t> data;
    bool no_picture = false;
    std::string error;
    if (!read_input(input, !input.named, &data, &no_picture, &error, nullptr)) {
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
