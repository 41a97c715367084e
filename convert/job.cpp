// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/job.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archive.h"
#include "convert/info.h"
#include "convert/output_file.h"
#include "convert/picture_png.h"
#include "convert/read_file.h"
#include "picture/format.h"
#include "picture/picture.h"

namespace convert {
namespace {

// The most bytes an archive member may unpack to: far above the largest
// picture files.
constexpr uint64_t member_limit = uint64_t(64) << 20;

const char* not_a_picture = "not a MAG or MKI picture";

// What decode() allocates for a picture of this header: its indices at the
// width of the rows' span (whole flag units: 8 pixels of 16 colours, 4 of
// 256), and the line of flags after them.
uint64_t decode_memory(const picture::Header& header) {
    const int unit = picture::format::mag_flag_pixels(header.colours == 256);
    const int x_end = header.x_start + header.width - 1;
    const uint64_t span = uint64_t((x_end | (unit - 1)) - (header.x_start & ~(unit - 1)) + 1);
    return span * uint64_t(header.height) + span / uint64_t(unit);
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

// Takes bytes of the pool into *share, or says why not.
bool take(MemoryBudget* budget, MemoryBudget::Pool pool, uint64_t bytes, MemoryBudget::Share* share,
          std::string* error) {
    if (!budget || budget->take(pool, bytes, share)) return true;
    *error = std::string(not_enough_memory) + ": " +
             (pool == MemoryBudget::files ? "the file takes " : "the picture takes ") +
             size_text(bytes) + ", more than the " + size_text(budget->size(pool)) +
             " that --memory=" + size_text(budget->total()) + " gives " +
             (pool == MemoryBudget::files ? "files" : "pictures");
    return false;
}

}  // namespace

const char* const not_enough_memory = "not enough memory";

std::string message(const std::string& name, const std::string& what) {
    return "quelo-convert: " + printable(name) + ": " + what + "\n";
}

ReadStatus read_input(const Input& input, bool header_only, MemoryBudget* budget,
                      MemoryBudget::Share* share, std::vector<uint8_t>* data, std::string* error,
                      std::string* damage, bool png_too) {
    if (damage) damage->clear();
    if (input.archive) {
        // Unpacked whole, no more than it claims (a claim of 0 may be no
        // claim at all: then up to the limit).
        const uint64_t claim = input.archive->archive->members()[input.member].size;
        const uint64_t limit = claim > 0 ? std::min(claim, member_limit) : member_limit;
        if (claim <= member_limit && !take(budget, MemoryBudget::files, limit, share, error))
            return ReadStatus::failed;
        archives::Status status;
        {
            std::lock_guard lock(input.archive->mutex);
            status = input.archive->archive->read(input.member, limit, *data);
        }
        if (status == archives::Status::ok) return ReadStatus::ok;
        const bool unpacked_some = !data->empty() && (status == archives::Status::damaged ||
                                                      status == archives::Status::read_error);
        if (damage && (status == archives::Status::bad_crc ||
                       status == archives::Status::short_data || unpacked_some)) {
            // What it unpacked to is taken, and said to be damaged.
            *damage = status == archives::Status::damaged ? "the archive is cut or corrupt"
                                                          : archives::status_text(status);
            return ReadStatus::ok;
        }
        *error = archives::status_text(status);
        return ReadStatus::failed;
    }
    ReadOptions options;
    options.signature_first = !input.named;
    options.header_only = header_only;
    options.png_too = png_too;
    if (budget)
        options.reserve = [&](uint64_t bytes, std::string* why) {
            return take(budget, MemoryBudget::files, bytes, share, why);
        };
    return read_picture_file(input.path, options, data, error);
}

Outcome convert_input(const Input& input, size_t i, OutputPlan& plan, const Settings& settings,
                      MemoryBudget* budget) {
    Outcome outcome;
    if (!input.error.empty()) {
        outcome.err = message(input.path, input.error);
        return outcome;
    }
    const std::string& output = plan.output(i);
    const bool to_stdout = output == "-";
    // Waited for before any memory is taken, which the earlier ones may
    // need.
    const std::string case_conflict = to_stdout ? std::string() : plan.case_conflict(i);
    MemoryBudget::Share file_share;
    std::vector<uint8_t> data;
    std::string error, damage;
    const ReadStatus read = read_input(input, false, budget, &file_share, &data, &error, &damage);
    if (read == ReadStatus::failed) {
        outcome.err = message(input.path, error);
        return outcome;
    }
    if (read == ReadStatus::no_picture || !picture::identify(data.data(), data.size(), nullptr)) {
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
    std::string conflict = plan.conflict(i);
    if (conflict.empty()) conflict = case_conflict;
    if (conflict.empty() && !to_stdout) conflict = plan.input_at_output(i);
    if (!conflict.empty()) {
        outcome.err = message(input.path, conflict);
        return outcome;
    }
    struct stat existing;
    if (!to_stdout && !settings.force && lstat(output.c_str(), &existing) == 0) {
        outcome.err = message(input.path, printable(output) + " exists (use --force)");
        return outcome;
    }
    // The picture's memory is taken before it is decoded; a header that
    // is refused fails in decode() with its reason.
    MemoryBudget::Share picture_share;
    picture::Header header;
    if (picture::read_header(data.data(), data.size(), &header) &&
        !take(budget, MemoryBudget::pictures,
              decode_memory(header) +
                  png::png_memory(header.width, header.height,
                                  header.line_200 && !settings.keep_rows ? 2 : 1, header.colours),
              &picture_share, &error)) {
        outcome.err = message(input.path, error);
        return outcome;
    }
    picture::Picture picture;
    const picture::Result result = picture::decode(data.data(), data.size(), &picture);
    if (!result) {
        outcome.err = message(input.path, decode_message(result));
        return outcome;
    }
    data = {};
    file_share.release();
    const png::PngImage image = png_of(picture, settings.keep_rows);
    if (to_stdout) {
        if (!png::write_png(stdout, image, &error) || std::fflush(stdout) != 0) {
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
        if (!png::write_png(file.stream(), image, &error)) {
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

Outcome describe_input(const Input& input, MemoryBudget* budget) {
    Outcome outcome;
    if (!input.error.empty()) {
        outcome.err = message(input.path, input.error);
        return outcome;
    }
    MemoryBudget::Share share;
    std::vector<uint8_t> data;
    std::string error;
    const ReadStatus read = read_input(input, true, budget, &share, &data, &error, nullptr);
    if (read == ReadStatus::failed) {
        outcome.err = message(input.path, error);
        return outcome;
    }
    if (read == ReadStatus::no_picture || !picture::identify(data.data(), data.size(), nullptr)) {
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
