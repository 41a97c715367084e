// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/gimp/mag_export.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "picture/cp932.h"
#include "picture/encode.h"
#include "picture/format.h"
#include "picture/texts.h"

namespace gimp_mag {
namespace {

namespace f = picture::format;

// Builds the bytes of a MAG or MKI file from an image's indices, colour map and comment, and turns
// a picture header into a text record and back. encode_image settles first whether the 200-line
// flag survives, then checks the stored size with fits, copies the rows, gets the comment's bytes
// and hands the filled Picture to the library's encoder. The header kept from the opened file
// steers these choices, and a null one means there is none. Refusals go through failed, which
// stores the reason and returns false.
constexpr int mag_largest = 1024;  // pixels a side, what the viewer shows

const char* format_name(picture::Format format) {
    switch (format) {
        case picture::Format::mki_a:
            return "mki_a";
        case picture::Format::mki_b:
            return "mki_b";
        default:
            return "mag";
    }
}

// Compares with format_name, so the record's reader and writer share one spelling. A new format
// needs a case there and a place in this list; an unknown name leaves *format as it was.
bool format_of(std::string_view name, picture::Format* format) {
    for (picture::Format f : {picture::Format::mag, picture::Format::mki_a, picture::Format::mki_b})
        if (name == format_name(f)) {
            *format = f;
            return true;
        }
    return false;
}

// The whole text must be one number: from_chars stops at the first odd character, so "12a" fails
// on end, and "" or "+5" fails on error. *out changes only on success.
bool number_of(std::string_view text, int least, int most, int* out) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return false;
    *out = value;
    return true;
}

std::string size_text(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

bool failed(std::string* error, std::string what) {
    *error = std::move(what);
    return false;
}

// The comment in code page 932: the file's own bytes while the image has
// the comment it was opened with, else the image's comment converted.
bool comment_bytes(const Image& image, std::string* out, std::string* error) {
    // Converting back could change bytes that have no UTF-8 counterpart, so an unedited comment
    // skips the conversion altogether.
    if (image.kept != nullptr && image.comment_utf8 == image.kept->comment_utf8) {
        *out = image.kept->comment;
        return true;
    }
    // GIMP's comment editor ends lines with LF alone.
    return picture::text_from_utf8(picture::with_cr_lf(image.comment_utf8), "the comment", out,
                                   error);
}

bool rows_in_pairs(const Image& image) {
    // The loop compares row y with row y + 1, so an odd height must leave here or the read would
    // go past the last row.
    if (image.height % 2 != 0) return false;
    const size_t row = size_t(image.width);
    for (int y = 0; y < image.height; y += 2) {
        const uint8_t* top = image.indices.data() + size_t(y) * row;
        if (std::memcmp(top, top + row, row) != 0) return false;
    }
    return true;
}

std::string mki_rule(bool line_200) {
    return std::string("an MKI picture is 640 x 400 pixels of at most 16 colours") +
           (line_200 ? " (a 200-line one 640 x 800, each row twice)" : "");
}

// Encodes both kinds and keeps the smaller file; mki_a stays on a tie, as the comparison is
// strict. p.header.format is left at the kind tried last, not at the one chosen.
bool encode_mki(picture::Picture& p, std::vector<uint8_t>* file, std::string* error) {
    p.header.format = picture::Format::mki_a;
    picture::Result r = picture::encode(p, file);
    if (r) {
        std::vector<uint8_t> b;
        p.header.format = picture::Format::mki_b;
        r = picture::encode(p, &b);
        if (r && b.size() < file->size()) file->swap(b);
    }
    return r ? true : failed(error, r.message);
}

}  // namespace

// Size and colour count are left out, since the image itself shows them. A value may hold "=" or
// line breaks but no NUL, which ends the entry.
std::string header_record(const picture::Header& h) {
    std::string record;
    auto add = [&](const char* key, const std::string& value) {
        record.append(key).append("=").append(value).push_back('\0');
    };
    add("format", format_name(h.format));
    add("x", std::to_string(h.x_start));
    add("y", std::to_string(h.y_start));
    add("line_200", h.line_200 ? "1" : "0");
    add("digital_8", h.digital_8 ? "1" : "0");
    add("never_dither", h.never_dither ? "1" : "0");
    add("machine_type", std::to_string(h.machine_type));
    add("machine_flags", std::to_string(h.machine_flags));
    add("screen_mode", std::to_string(h.screen_mode));
    add("machine", h.machine);
    add("user", h.user);
    add("comment", h.comment);
    add("comment_utf8", h.comment_utf8);
    return record;
}

// Fills a local header and moves it out at the end, so a bad entry half way leaves *out untouched.
// When a key comes twice the later value wins.
bool read_header_record(const char* bytes, size_t size, picture::Header* out) {
    picture::Header h;
    bool has_format = false;
    std::string_view rest(bytes, size);
    while (!rest.empty()) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos) return false;  // every entry ends in NUL
        const std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        // The first "=" splits the entry, so "comment=a = b" gives the value "a = b".
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) return false;
        const std::string_view key = entry.substr(0, equals), value = entry.substr(equals + 1);
        int n = 0;
        auto flag = [&](bool* field) {
            if (!number_of(value, 0, 1, &n)) return false;
            *field = n != 0;
            return true;
        };
        auto byte = [&](uint8_t* field) {
            if (!number_of(value, 0, 255, &n)) return false;
            *field = uint8_t(n);
            return true;
        };
        // Stays true for the text keys, which take any value, and for unknown keys.
        bool ok = true;
        if (key == "format")
            ok = has_format = format_of(value, &h.format);
        else if (key == "x")
            ok = number_of(value, INT16_MIN, INT16_MAX, &h.x_start);
        else if (key == "y")
            ok = number_of(value, INT16_MIN, INT16_MAX, &h.y_start);
        else if (key == "line_200")
            ok = flag(&h.line_200);
        else if (key == "digital_8")
            ok = flag(&h.digital_8);
        else if (key == "never_dither")
            ok = flag(&h.never_dither);
        else if (key == "machine_type")
            ok = byte(&h.machine_type);
        else if (key == "machine_flags")
            ok = byte(&h.machine_flags);
        else if (key == "screen_mode")
            ok = byte(&h.screen_mode);
        else if (key == "machine")
            h.machine = value;
        else if (key == "user")
            h.user = value;
        else if (key == "comment")
            h.comment = value;
        else if (key == "comment_utf8")
            h.comment_utf8 = value;
        if (!ok) return false;  // unknown keys are left for later versions
    }
    // Empty input skips the loop and is refused here.
    if (!has_format) return false;
    *out = std::move(h);
    return true;
}

// With a 200-line kept header, height counts the doubled rows, so 1024 x 2048 passes for MAG.
// encode_image passes null instead, because it has settled the stored height by then.
bool fits(int width, int height, int colours, bool mki, const picture::Header* kept,
          std::string* error) {
    const bool line_200 = kept != nullptr && kept->line_200;
    const std::string is = ", not " + size_text(width, height) + " of " + std::to_string(colours) +
                           (colours == 1 ? " colour" : " colours");
    if (mki) {
        if (width != f::mki_width || colours > 16 ||
            (height != f::mki_height && !(line_200 && height == 2 * f::mki_height)))
            return failed(error, mki_rule(line_200) + is);
    } else if (width > mag_largest || height > (line_200 ? 2 : 1) * mag_largest) {
        return failed(error, std::string("a MAG picture is at most 1024 x 1024 pixels") +
                                 (line_200 ? " (a 200-line one 1024 x 2048, each row twice)" : "") +
                                 ", not " + size_text(width, height));
    }
    return true;
}

// *file and *note are cleared first, so nothing of an earlier call remains. A note can be set
// before a later refusal; it describes a file only when the result is true. image.indices must
// hold width * height bytes.
bool encode_image(const Image& image, bool mki, std::vector<uint8_t>* file, std::string* error,
                  std::string* note) {
    note->clear();
    file->clear();
    const picture::Header* kept = image.kept;
    const bool from_mag = kept != nullptr && kept->format == picture::Format::mag;
    const bool from_mki = kept != nullptr && !from_mag;
    const int colours = int(image.colour_map.size());
    if (colours > 256) return failed(error, "more than 256 colours");

    // A 200-line picture was opened with each row twice: it is stored so
    // again while its rows are still in pairs (and, as MKI, when that makes
    // the 400 rows of an MKI picture).
    picture::Picture p;
    picture::Header& h = p.header;
    const bool was_200 = kept != nullptr && kept->line_200;
    const bool pairs_lost = was_200 && !rows_in_pairs(image);
    // A 200-line image of 800 rows keeps the flag as MKI and stores 400. One of 400 rows loses it
    // as MKI and is stored doubled, while as MAG it keeps it and stores 200.
    h.line_200 = was_200 && !pairs_lost && !(mki && image.height != 2 * f::mki_height);
    h.width = image.width;
    h.height = h.line_200 ? image.height / 2 : image.height;
    // h.height is the stored height here, so null is passed: the kept header would let 800 stored
    // rows through as an MKI picture.
    if (!fits(h.width, h.height, colours, mki, nullptr, error)) {
        if (pairs_lost) *error += "; the rows of this 200-line picture are no longer in pairs";
        return false;
    }
    if (pairs_lost)
        *note =
            "The rows of the 200-line picture are no longer in pairs: it is written as it is, " +
            size_text(h.width, h.height) + " without the 200-line flag.";
    else if (was_200 && !h.line_200)
        *note =
            "An MKI picture has 400 rows: the 200-line picture is written with each row "
            "twice, without the 200-line flag.";
    // With step 2, stored row 3 comes from image row 6, and its twin, row 7, is skipped.
    const size_t row = size_t(h.width), step = h.line_200 ? 2 : 1;
    p.indices.resize(row * size_t(h.height));
    for (int y = 0; y < h.height; ++y)
        std::memcpy(p.indices.data() + size_t(y) * row,
                    image.indices.data() + size_t(y) * step * row, row);
    // A map of 11 colours is stored as 16, one of 17 as 256.
    h.colours = colours <= 16 ? 16 : 256;
    p.palette = image.colour_map;

    std::string comment;
    if (!comment_bytes(image, &comment, error)) return false;
    if (mki) {
        // The header text: the comment; but a MAG file's comment, which
        // seldom fits, is replaced by its machine code and user name, as
        // the machines wrote them, while it is the one the file had.
        const bool comment_as_opened = from_mag && image.comment_utf8 == kept->comment_utf8;
        // A comment the user removed takes this path too, so the text is then made of the machine
        // code and user name.
        if (from_mag && (comment.empty() || comment_as_opened))
            comment = picture::mki_text_of(kept->machine, kept->user);
        // Bytes are counted, not characters: a two-byte character uses up two of the places.
        if (comment.size() > picture::mki_text_bytes)
            return failed(error, "the comment takes " + std::to_string(comment.size()) +
                                     " bytes in code page 932; an MKI header text has room for " +
                                     std::to_string(picture::mki_text_bytes));
        h.comment = comment;
        h.never_dither = from_mki && kept->never_dither;
        h.screen_mode = from_mki ? kept->screen_mode : 0;
        return encode_mki(p, file, error);
    }
    h.format = picture::Format::mag;
    if (from_mag) {
        h.x_start = kept->x_start;
        h.y_start = kept->y_start;
        h.machine = kept->machine;
        h.user = kept->user;
        h.machine_type = kept->machine_type;
        h.machine_flags = kept->machine_flags;
        h.screen_mode = kept->screen_mode;
        h.digital_8 = kept->digital_8;
    } else {
        h.machine = "PC98";
    }
    // A picture 16 wide at x 1000 ends at 1016 and stays; widened to 40 it would end at 1040, past
    // 1024. fits has already held both sides to 1024, so (0, 0) has room.
    if (h.x_start < 0 || h.y_start < 0 || h.x_start + h.width > mag_largest ||
        h.y_start + h.height > mag_largest) {
        *note += std::string(note->empty() ? "" : " ") + "The picture no longer fits at (" +
                 std::to_string(h.x_start) + ", " + std::to_string(h.y_start) +
                 "): it is written at (0, 0).";
        h.x_start = h.y_start = 0;
    }
    h.comment = comment;
    const picture::Result r = picture::encode(p, file);
    return r ? true : failed(error, r.message);
}

}  // namespace gimp_mag
