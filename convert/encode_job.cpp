// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/encode_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/info.h"
#include "convert/output_file.h"
#include "convert/png_input.h"
#include "picture/cp932.h"
#include "picture/encode.h"
#include "picture/format.h"
#include "picture/texts.h"

namespace convert {
namespace {

// Turns the bytes of a PNG, MAG or MKI picture into those of a MAG or MKI file, and does so for
// one input of a run. encode_input() reads the input, checks that its output may be written, calls
// encode_bytes() and writes the result. encode_bytes() brings every kind of input into one
// picture::Picture, then settles rows, colours, texts and header fields before it encodes. Errors
// travel as a false return with the text in *error, until encode_input() turns them into an
// Outcome that names the input.
constexpr int mag_largest = 1024;
const char* not_a_picture = "not a PNG, MAG or MKI picture";

// Only the end of s is lowered, so the ending to look for must be given in lower case.
bool ends_with_no_case(const std::string& s, const char* end) {
    const size_t n = std::strlen(end);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != end[i]) return false;
    return true;
}

// Makes the directories above the file and not the last part: "a/b/c.mag" gives a and a/b. Results
// are ignored, since a directory may exist already or be made by another job at the same moment; a
// real failure shows when the output file is opened.
void make_directories_for(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);
}

// The limit counts bytes after the conversion, where a kanji takes two: 18 bytes hold nine of
// them. *out is already overwritten when the limit refuses the text.
bool cp932_text(const std::string& utf8, const char* what, size_t limit, std::string* out,
                std::string* error) {
    if (!picture::text_from_utf8(utf8, what, out, error)) return false;
    if (out->size() > limit) {
        *error = std::string(what) + " takes " + std::to_string(out->size()) +
                 " bytes in code page 932, more than the " + std::to_string(limit) +
                 " it has room for";
        return false;
    }
    return true;
}

// The picture's colours for the output: kept when they fit, else chosen
// afresh from what it shows.
bool fit_colours(picture::Picture* p, const std::vector<uint8_t>* rgb, int wanted,
                 const EncodeSettings& settings, std::string* error) {
    int used = 0;
    // One more than the highest index, not the number of different colours: a picture that uses
    // only indices 0 and 20 counts as 21 and does not fit 16 as it stands.
    for (uint8_t v : p->indices) used = std::max(used, int(v) + 1);
    const int file_colours = wanted <= 16 ? 16 : 256;
    if (rgb == nullptr && used <= wanted) {
        p->header.colours = file_colours;
        // Loses no colour that is shown, since every index is below wanted, which is at most
        // file_colours.
        if (p->palette.size() > size_t(file_colours)) p->palette.resize(size_t(file_colours));
        return true;
    }
    // Declared outside the branch because rgb points into it until quantise() is done. The pixels
    // must lie apart from the indices, which quantise() replaces.
    std::vector<uint8_t> shown;
    if (rgb == nullptr) {
        picture::to_rgb(*p, false, &shown);
        rgb = &shown;
    }
    QuantiseSettings q;
    q.colours = wanted;
    q.palette_4096 = settings.palette_4096;
    q.dither = settings.dither;
    q.threads = settings.quantise_threads;
    if (!quantise(rgb->data(), p->header.width, p->header.height, q, &p->indices, &p->palette,
                  error))
        return false;
    p->header.colours = file_colours;
    return true;
}

// The result is always false, so that a caller can set the message and leave in one statement.
bool failed(std::string* error, const std::string& what) {
    *error = what;
    return false;
}

}  // namespace

// Each known ending is four characters long, hence the 4. With ".mag", "ART.PNG" becomes
// "ART.mag", while "art.bmp" keeps its ending and becomes "art.bmp.mag".
std::string encoded_name(const std::string& name, const std::string& extension) {
    for (const char* known : {".png", ".mag", ".mki"})
        if (ends_with_no_case(name, known)) return name.substr(0, name.size() - 4) + extension;
    return name + extension;
}

// Empties data once it is decoded, so the caller cannot use it afterwards. *damaged may be true on
// success: the picture was decoded in part, and what it holds is encoded.
bool encode_bytes(std::vector<uint8_t>& data, const EncodeSettings& encode,
                  std::vector<uint8_t>* file, bool* damaged, std::string* error) {
    *damaged = false;
    file->clear();
    picture::Format format;
    const bool is_picture = picture::identify(data.data(), data.size(), &format);
    if (!is_picture && !is_png(data.data(), data.size())) return failed(error, not_a_picture);
    const bool to_mki = encode.format != picture::Format::mag;
    picture::Picture p;
    std::vector<uint8_t> rgb;  // a full-colour PNG's pixels
    bool tall_pixels = false;
    std::string png_comment, png_author;
    if (is_picture) {
        const picture::Result r = picture::decode(data.data(), data.size(), &p);
        if (!r) return failed(error, r.message);
        *damaged = p.damaged;
        // An MKI picture's header text becomes a MAG file's comment; the
        // machine code is the PC-98's, as for a PNG.
        if (p.header.format != picture::Format::mag) p.header.machine = "PC98";
    } else {
        PngInput in;
        if (!read_png(data.data(), data.size(), mag_largest, &in, error)) return false;
        p.header.format = picture::Format::mag;
        p.header.width = in.width;
        p.header.height = in.height;
        p.header.machine = "PC98";
        tall_pixels = in.tall_pixels;
        png_comment = in.comment;
        png_author = in.author;
        if (in.indexed) {
            p.indices = std::move(in.indices);
            p.palette = std::move(in.palette);
            p.header.colours = p.palette.size() <= 16 ? 16 : 256;
        } else {
            // From here on a non-empty rgb is the mark of a full-colour PNG, whose colours must be
            // chosen. The 16 is what it gets when --colours is not given.
            rgb = std::move(in.rgb);
            p.header.colours = 16;
        }
    }
    data = {};
    picture::Header& h = p.header;

    // Rows: a PNG whose pixels are twice as tall as wide holds a 200-line
    // picture's own rows; --line-200 takes every other row of any other.
    const bool line_200 = encode.line_200 || tall_pixels || (is_picture && h.line_200);
    if (encode.line_200 && !tall_pixels && !is_picture) {
        if (h.height % 2 != 0)
            return failed(
                error,
                "--line-200 takes every other row of a picture of an even number of rows, not " +
                    std::to_string(h.height));
        const size_t w = size_t(h.width), bytes = rgb.empty() ? 1 : 3;
        std::vector<uint8_t>& rows = rgb.empty() ? p.indices : rgb;
        // Closes up the rows in place: row 3 is taken from row 6. Going upwards, a row is never
        // overwritten before it has been read, as y is at most 2 * y. Row 0 is copied onto itself,
        // which memmove() allows.
        for (int y = 0; y < h.height / 2; ++y)
            std::memmove(rows.data() + size_t(y) * w * bytes,
                         rows.data() + size_t(2 * y) * w * bytes, w * bytes);
        h.height /= 2;
        rows.resize(size_t(h.height) * w * bytes);
    }
    h.line_200 = line_200;
    // Added to the bits a MAG input brought along; the branches for MKI output and for MKI input
    // start the field anew.
    if (line_200) h.screen_mode |= picture::format::mag_line_200;

    // Colours.
    int wanted = encode.colours ? encode.colours : h.colours;
    // A 256-colour picture going into an MKI file without --colours comes down to 16 here.
    if (to_mki) wanted = std::min(wanted, 16);
    if (!fit_colours(&p, rgb.empty() ? nullptr : &rgb, wanted, encode, error)) return false;

    // Texts: the options', else the picture's own, else the PNG's.
    std::string user = h.user, comment = h.comment;
    if (!is_picture) {
        if (!cp932_text(png_author, "the PNG's author", 1 << 20, &user, error) ||
            !cp932_text(picture::with_cr_lf(png_comment), "the PNG's comment", 1 << 20, &comment,
                        error))
            return false;
    }
    // Comes after the picture's own texts, so that the option replaces them. An option given as an
    // empty text still counts as given.
    if (encode.user_given &&
        !cp932_text(encode.user, "the user name", picture::format::mag_user_bytes, &user, error))
        return false;
    if (encode.comment_given &&
        !cp932_text(picture::with_cr_lf(encode.comment), "the comment",
                    to_mki ? picture::mki_text_bytes : (1 << 20), &comment, error))
        return false;

    if (to_mki) {
        if (h.width != picture::format::mki_width || h.height != picture::format::mki_height)
            return failed(error, "an MKI picture is 640 x 400 pixels, not " +
                                     std::to_string(h.width) + " x " + std::to_string(h.height));
        h.x_start = h.y_start = 0;
        // The header text: the comment given, an MKI's own, else the machine
        // code and the user name, as the machines wrote it.
        const bool mki_input = is_picture && h.format != picture::Format::mag;
        // h.format still tells the input's format here, and h.machine is still filled; both are
        // changed below, so this must stay ahead of them. The user name, which has no field of its
        // own in the output, goes into this text.
        if (!encode.comment_given && !mki_input) comment = picture::mki_text_of(h.machine, user);
        h.comment = comment;
        h.user.clear();
        h.machine.clear();
        h.digital_8 = false;
        h.screen_mode = h.line_200 ? picture::format::mki_line_200 : 0;
        if (h.never_dither) h.screen_mode |= picture::format::mki_never_dither;
    } else {
        // Asks for the input's format, so it must come before the line that sets the output's.
        if (h.format != picture::Format::mag) {
            // From MKI: its extension flags mean nothing in a MAG header.
            h.never_dither = false;
            h.screen_mode = h.line_200 ? picture::format::mag_line_200 : 0;
            h.machine_type = h.machine_flags = 0;
        }
        h.format = picture::Format::mag;
        h.user = user;
        h.comment = comment;
        // Without --position a MAG input keeps the place its own header gives.
        if (encode.position_given) {
            h.x_start = encode.x;
            h.y_start = encode.y;
        }
    }

    picture::Result r;
    if (to_mki) {
        std::vector<uint8_t> other;
        h.format = encode.mki_kind == 'B' ? picture::Format::mki_b : picture::Format::mki_a;
        r = picture::encode(p, file);
        // No kind was asked for, so both are encoded and the smaller kept; at equal size kind A
        // stays.
        if (r && encode.mki_kind == 0) {
            h.format = picture::Format::mki_b;
            r = picture::encode(p, &other);
            if (r && other.size() < file->size()) file->swap(other);
        }
    } else {
        r = picture::encode(p, file);
    }
    if (!r) return failed(error, r.message);
    return true;
}

std::string mag_name(const std::string& name) {
    return encoded_name(name, ".mag");
}

std::string mki_name(const std::string& name) {
    return encoded_name(name, ".mki");
}

// Runs as one job. The checks that need only names, and the wait for earlier inputs, stand around
// the reading, and the costly encoding comes after all of them.
Outcome encode_input(const Input& input, size_t i, OutputPlan& plan, const Settings& settings,
                     const EncodeSettings& encode, MemoryBudget* budget) {
    Outcome outcome;
    auto fail = [&](const std::string& what) {
        outcome.status = Outcome::failed;
        outcome.err = message(input.path, what);
        return outcome;
    };
    if (!input.error.empty()) return fail(input.error);
    const std::string& output = plan.output(i);
    const bool to_stdout = output == "-";
    // Waited for before any memory is taken, which the earlier ones may
    // need.
    const std::string case_conflict = to_stdout ? std::string() : plan.case_conflict(i);
    // Declared before data, so that it is destroyed after it: the bytes go back to the budget only
    // once the buffer they stand for is gone.
    MemoryBudget::Share file_share;
    std::vector<uint8_t> data;
    std::string error, damage;
    const ReadStatus read =
        read_input(input, false, budget, &file_share, &data, &error, &damage, true);
    if (read == ReadStatus::failed) return fail(error);
    const bool no_picture = read == ReadStatus::no_picture;
    picture::Format format;
    const bool is_picture = !no_picture && picture::identify(data.data(), data.size(), &format);
    const bool png = !no_picture && !is_picture && is_png(data.data(), data.size());
    if (!is_picture && !png) {
        // A file the user named must be a picture. One merely found in a directory or archive is
        // passed over without a message.
        if (input.named) return fail(not_a_picture);
        outcome.status = Outcome::skipped;
        return outcome;
    }
    std::string conflict = plan.conflict(i);
    if (conflict.empty()) conflict = case_conflict;
    if (conflict.empty() && !to_stdout) conflict = plan.input_at_output(i);
    if (!conflict.empty()) return fail(conflict);
    struct stat existing;
    // Spares the encoding when the output is already there; commit() can still report the same, as
    // the file may appear meanwhile. lstat() does not follow links, so a dangling link counts as
    // existing too.
    if (!to_stdout && !settings.force && lstat(output.c_str(), &existing) == 0)
        return fail(printable(output) + " exists (use --force)");

    std::vector<uint8_t> file;
    bool damaged = false;
    if (!encode_bytes(data, encode, &file, &damaged, &error)) return fail(error);
    // Damage can come from reading the input or from decoding the picture, and either one marks
    // the outcome.
    damaged = damaged || !damage.empty();

    if (to_stdout) {
        // fwrite() may only fill the stream's buffer, so a full disk or closed pipe may not show
        // before the flush.
        if (std::fwrite(file.data(), 1, file.size(), stdout) != file.size() ||
            std::fflush(stdout) != 0)
            return fail(std::string("cannot write standard output: ") + std::strerror(errno));
    } else {
        // Otherwise the output lies beside its input, in a directory that is there already.
        if (!settings.out_dir.empty() || input.archive) make_directories_for(output);
        OutputFile out;
        if (!out.open(output, settings.mode, settings.force, &error))
            return fail("cannot write " + printable(output) + ": " + error);
        if (std::fwrite(file.data(), 1, file.size(), out.stream()) != file.size())
            return fail("cannot write " + printable(output) + ": " + std::strerror(errno));
        switch (out.commit(&error)) {
            case OutputFile::Commit::done:
                break;
            case OutputFile::Commit::exists:
                return fail(printable(output) + " exists (use --force)");
            case OutputFile::Commit::failed:
                return fail("cannot write " + printable(output) + ": " + error);
        }
    }
    // The file has been written by now: damage changes only the status and the message, which
    // gives the reader's reason when there is one.
    if (damaged) {
        outcome.status = Outcome::damaged;
        outcome.err = message(input.path,
                              damage.empty() ? "damaged, converted what it holds"
                                             : "damaged (" + damage + "), converted what it holds");
    } else {
        outcome.status = Outcome::converted;
    }
    return outcome;
}

}  // namespace convert
