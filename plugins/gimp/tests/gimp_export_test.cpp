// SPDX-License-Identifier: GPL-3.0-or-later
// Exporting with the GIMP plug-in, in the one batch run of GIMP
// (gimp_batch.h), through gimp-file-save, which finds the plug-in by the
// name's extension: pictures opened and exported again, images that the
// script makes with known pixels, colour maps and comments, images to be
// readied by GIMP's export (interactive runs), and images the plug-in must
// refuse.  Each file written is read back by the picture library and
// compared with the independent encoder's PNG, the encoder's input or the
// pixels the script drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "picture/encode.h"
#include "picture/format.h"
#include "picture/picture.h"
#include "plugins/gimp/mag_export.h"
#include "plugins/gimp/tests/gimp_batch.h"
#include "plugins/tests/fixtures.h"
#include "tools/magenc/magenc.h"

namespace gimp_test {
namespace {

// What the file exported must hold.
struct Want {
    // MKI or MAG only: which of the two MKI kinds is right depends on the file sizes, so
    // check_exported works it out by encoding both.
    bool mki = false;
    // The size of the stored palette, 16 or 256, not the number of colours in the image: a colour
    // map of 11 still gives 16.
    int colours = 16;
    int width = 0, height = 0;  // as stored
    bool line_200 = false;
    Palette palette;               // the colour map: the file's first entries, black after
    std::vector<uint8_t> indices;  // empty: the colours shown are compared
    // Used where GIMP chooses the indices itself during conversion, so that any order of the same
    // colours passes.
    std::vector<uint8_t> rgb;      // red, green, blue a pixel, rows as stored
    int x = 0, y = 0;
    // The default suits a MAG file made from a new image; a Want for an MKI file has to clear
    // machine, because encode_image puts no machine code in such a header.
    std::string machine = "PC98", user, comment;  // code page 932 (MKI: the header text)
    // MAG: header bytes 1-3; MKI: the extension flags in screen_mode.
    int machine_type = 0, machine_flags = 0, screen_mode = 0;
};

// One export: export_part puts image into the script, and the tests check want and message after
// the run. name is the stem of both the exported file and its ".result" file, so two cases with
// one name would overwrite each other's result.
struct ExportCase {
    std::string name;
    std::string extension;  // "mag" or "mki"
    std::string image;      // Script-Fu: an expression whose value is the image to export
    bool interactive = false;
    bool exported = true;
    std::string message;   // what GIMP's log must say of the file: the refusal, or a note
    std::string existing;  // a file at the name before: replaced, or left by a refusal
    Want want;
};

// Both the script and the checks take the path from here, so the file GIMP writes is the one read
// back.
std::string out_path(const std::string& dir, const ExportCase& c) {
    return dir + "/export/" + c.name + "." + c.extension;
}

// Script-Fu making and changing images; each procedure returns the image.
// Pixels are given as rows of values, a value being an index or a list of
// bytes (index and alpha, or red, green and blue).
constexpr char export_procedures[] = R"scm(
(define (write-text path text)
  (call-with-output-file path (lambda (port) (display text port))))
(define (export-as image mode out result)
  (let* ((drawable (car (gimp-image-get-active-drawable image)))
         (done (catch #f (gimp-file-save mode image drawable out out) #t)))
    (write-text result (if done "exported" "refused"))
    (gimp-image-delete image)))
(define (opened name) (car (gimp-file-load RUN-NONINTERACTIVE name name)))
(define (set-rows image rows)
  (let ((drawable (car (gimp-image-get-active-drawable image))) (y 0))
    (for-each
      (lambda (row)
        (let ((x 0))
          (for-each
            (lambda (value)
              (gimp-drawable-set-pixel drawable x y (if (pair? value) (length value) 1)
                                       (if (pair? value) (list->vector value) (vector value)))
              (set! x (+ x 1)))
            row))
        (set! y (+ y 1)))
      rows)
    image))
(define (made base type width height colour-map rows)
  (let* ((image (car (gimp-image-new width height base))))
    (if (= base INDEXED)
        (gimp-image-set-colormap image (vector-length colour-map) colour-map))
    (gimp-image-insert-layer
      image (car (gimp-layer-new image width height type "made" 100 LAYER-MODE-NORMAL)) 0 0)
    (set-rows image rows)))
(define (filled image rectangles)
  (let ((drawable (car (gimp-image-get-active-drawable image))))
    (for-each
      (lambda (r)
        (gimp-image-select-rectangle image CHANNEL-OP-REPLACE
                                     (list-ref r 0) (list-ref r 1) (list-ref r 2) (list-ref r 3))
        (gimp-context-set-foreground (list-ref r 4))
        (gimp-drawable-edit-fill drawable FILL-FOREGROUND))
      rectangles)
    (gimp-selection-none image)
    image))
(define (with-pixel image x y index)
  (gimp-drawable-set-pixel (car (gimp-image-get-active-drawable image)) x y 1 (vector index))
  image)
(define (with-parasite image name text)
  (gimp-image-attach-parasite image (list name 1 text))
  image)
(define (with-comment image text) (with-parasite image "gimp-comment" text))
(define (without-comment image)
  (gimp-image-detach-parasite image "gimp-comment")
  image)
(define (resized image width height)
  (gimp-image-resize image width height 0 0)
  (gimp-layer-resize-to-image-size (car (gimp-image-get-active-layer image)))
  image)
(define (with-background image colour)
  (gimp-context-set-background colour)
  image)
(define (with-layer image width height x y rectangles)
  (let ((layer (car (gimp-layer-new image width height RGBA-IMAGE "top" 100
                                    LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer image layer 0 0)
    (gimp-drawable-fill layer FILL-TRANSPARENT)
    (gimp-layer-set-offsets layer x y)
    (filled image rectangles)))
)scm";

// Pixels a function of x and y, as Script-Fu rows and as the expected
// indices or colours.
using Value = std::function<std::vector<int>(int x, int y)>;

// set-rows takes a lone number as a one-channel pixel and a list as a pixel with as many channels
// as it has members. For two pixels {3} and {1, 255} in one row the text is '((3 (1 255 ) )); the
// spaces before the brackets make no difference to Scheme.
std::string scheme_rows(int width, int height, const Value& value) {
    std::string rows = "'(";
    for (int y = 0; y < height; ++y) {
        rows += "(";
        for (int x = 0; x < width; ++x) {
            std::vector<int> v = value(x, y);
            if (v.size() == 1) {
                rows += std::to_string(v[0]);
            } else {
                rows += "(";
                for (int b : v) rows += std::to_string(b) + " ";
                rows += ")";
            }
            rows += " ";
        }
        rows += ")";
    }
    return rows + ")";
}

// One flat vector, three numbers a colour, since made passes its length as the byte count. The
// first two colours of colour_map give #(7 250 0 22 237 101 ).
std::string scheme_colour_map(const Palette& map) {
    std::string out = "#(";
    for (const auto& rgb : map)
        for (uint8_t c : rgb) out += std::to_string(c) + " ";
    return out + ")";
}

std::string scheme_colour(const std::array<uint8_t, 3>& rgb) {
    return "'(" + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
           std::to_string(rgb[2]) + ")";
}

// Entries must differ from one another, for filled paints by colour and GIMP has to find the index
// meant. The formula stays inside a byte up to 17 colours: entry 16 is 247, 42, 80, while entry 17
// would have a red of 262 and wrap to 6.
Palette colour_map(int colours) {
    Palette map;
    for (int i = 0; i < colours; ++i)
        map.push_back({uint8_t(i * 15 + 7), uint8_t(250 - i * 13), uint8_t((i * 101) % 256)});
    return map;
}

// A rectangle filled with one colour of a colour map.
struct Rectangle {
    int x, y, width, height, index;
};

// Built with list rather than a quote, because scheme_colour is itself a quoted list: inside an
// outer quote it would stay an unevaluated (quote ...) form.
std::string scheme_rectangles(const std::vector<Rectangle>& rectangles, const Palette& map) {
    std::string out = "(list";
    for (const Rectangle& r : rectangles)
        out += " (list " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
               std::to_string(r.width) + " " + std::to_string(r.height) + " " +
               scheme_colour(map[size_t(r.index)]) + ")";
    return out + ")";
}

// The expected result of filled: later rectangles cover earlier ones, uncovered pixels keep index
// 0, and parts outside the image are cut off. A rectangle 84 wide at x 582 in a picture 640 wide
// thus paints 58 columns.
std::vector<uint8_t> painted(int width, int height, const std::vector<Rectangle>& rectangles) {
    std::vector<uint8_t> indices(size_t(width) * height, 0);
    for (const Rectangle& r : rectangles)
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, height); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, width); ++x)
                indices[size_t(y) * width + x] = uint8_t(r.index);
    return indices;
}

std::vector<uint8_t> rgb_of(const std::vector<uint8_t>& indices, const Palette& map) {
    std::vector<uint8_t> rgb;
    for (uint8_t i : indices) rgb.insert(rgb.end(), map[i].begin(), map[i].end());
    return rgb;
}

// Every row twice.
std::vector<uint8_t> doubled(const std::vector<uint8_t>& indices, int width) {
    std::vector<uint8_t> out;
    // Steps a whole row at a time, so the size has to be a multiple of width. With width 2, 1 2 3
    // 4 becomes 1 2 1 2 3 4 3 4.
    for (size_t at = 0; at < indices.size(); at += size_t(width))
        for (int copy = 0; copy < 2; ++copy)
            out.insert(out.end(), indices.begin() + ptrdiff_t(at),
                       indices.begin() + ptrdiff_t(at) + width);
    return out;
}

picture::Header header_of(const std::string& path) {
    std::vector<uint8_t> bytes = plugin_test::read_file(path);
    picture::Header h;
    picture::read_header(bytes.data(), bytes.size(), &h);
    return h;
}

// The pixels and the header's facts of a file as its export keeps them.
Want kept(const std::string& path, const Indexed& own) {
    // The pixels and palette come from own, which the caller takes from a PNG or the encoder's
    // input, so the library's decoder is not checked against itself. The header's facts do come
    // from the library's own reader.
    const picture::Header h = header_of(path);
    Want w;
    w.mki = h.format != picture::Format::mag;
    w.colours = h.colours;
    // own holds a 200-line picture's rows once, which is how the file stores them, so the height
    // needs no halving.
    w.width = own.width;
    w.height = own.height;
    w.line_200 = h.line_200;
    w.palette = own.palette;
    w.indices = own.indices;
    w.x = h.x_start;
    w.y = h.y_start;
    w.machine = h.machine;
    w.user = h.user;
    w.comment = h.comment;
    w.machine_type = h.machine_type;
    w.machine_flags = h.machine_flags;
    w.screen_mode = h.screen_mode;
    return w;
}

std::string opened(const std::string& path) {
    return "(opened " + scheme_string(path) + ")";
}

// A MAG file written by the test's own encoder (tools/magenc).
std::string magenc_file(const std::string& dir, const std::string& name, int x, int y, int width,
                        int height, const std::string& user, const std::string& comment,
                        Indexed* own, bool digital_8 = false) {
    magenc::Picture p;
    // digital_8 also turns on machine bytes that are not zero, since an export that dropped them
    // could not be told from one that kept zeros.
    p.digital_8 = digital_8;
    p.machine_type = digital_8 ? 0x12 : 0;
    p.machine_flags = digital_8 ? 0x34 : 0;
    p.x_start = int16_t(x);
    p.y_start = int16_t(y);
    p.width = width;
    p.height = height;
    p.user = user;
    p.comment = comment;
    p.palette = plugin_test::test_palette(16);
    // 7 and 16 share no factor, so 16 neighbours in a row take all 16 indices; i / width shifts
    // the pattern from row to row.
    for (int i = 0; i < width * height; ++i) p.pixels.push_back(uint8_t((i * 7 + i / width) % 16));
    own->width = width;
    own->height = height;
    own->indices = p.pixels;
    own->palette.clear();
    // own gets the colours as shown rather than as given to the encoder, since the exported
    // palette is compared in that form.
    for (const auto& grb : p.palette) own->palette.push_back(plugin_test::shown_colour(grb));
    const std::string path = dir + "/" + name + ".mag";
    plugin_test::write_file(path, magenc::encode(p));
    return path;
}

// The comment of the tests in UTF-8 (with a line feed, as GIMP's comment
// editor ends lines, and characters of code page 932's NEC and IBM rows)
// and as a MAG file holds it in code page 932.
constexpr char japanese_utf8[] =
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x82\xb3\xe3\x83\xa1\xe3\x83\xb3\xe3\x83"
    "\x88\n\xe4\xba\x8c\xe8\xa1\x8c\xe7\x9b\xae\xe2\x91\xa0\xe9\xab\x99";
// Holds CR LF where the UTF-8 text has a lone line feed, because comment_bytes changes the line
// ends before it converts.
constexpr char japanese_cp932[] =
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x52\x83\x81\x83\x93\x83\x67\r\n\x93\xf1\x8d\x73\x96\xda"
    "\x87\x40\xfb\xfc";

// Filled by export_part while batch() makes its run, and empty before that. The tests may walk it
// only after SetUp has called batch().
std::vector<ExportCase>& cases() {
    static std::vector<ExportCase> all;
    return all;
}

// Writes the pictures to be opened into dir and pairs them with what their exports must hold, so
// it has to run before GIMP starts. Cases whose PNG or folder is absent are left out rather than
// failed; without interactive, so are the images that GIMP must ready first.
std::vector<ExportCase> every_case(const std::string& dir, bool interactive) {
    std::vector<ExportCase> cases;
    auto add = [&](ExportCase c) { cases.push_back(std::move(c)); };
    const std::string independent = plugin_test::shared_folder("independent-pictures");

    // Opened and exported in the same format: the same pixels, palette and
    // header.
    for (const auto& c : plugin_test::independent_cases()) {
        Indexed own;
        // The last four characters are ".mag" or ".mki"; the PNG of the same stem beside the file
        // gives the expected pixels.
        const std::string png = c.mag_path.substr(0, c.mag_path.size() - 4) + ".png";
        if (!read_indexed_png(png, &own).empty()) continue;
        const bool mki = c.mag_path.substr(c.mag_path.size() - 4) == ".mki";
        add({c.name, mki ? "mki" : "mag", opened(c.mag_path), false, true, "", "",
             kept(c.mag_path, own)});
    }
    for (const auto& c : plugin_test::encoder_cases()) {
        const std::string path = dir + "/" + c.name + "." + c.extension;
        plugin_test::write_file(path, c.file);
        Indexed own;
        own.width = c.shown.width;
        own.height = c.own_height;
        own.palette = c.palette_rgb;
        // A 200-line picture is shown with its rows doubled: 400 shown rows over 200 own rows give
        // 2, so the loop takes rows 0, 2, 4 and so on. With 1 all rows are taken.
        const int repeat = c.shown.height / c.own_height;
        for (int y = 0; y < c.shown.height; y += repeat)
            own.indices.insert(own.indices.end(), c.shown_indices.begin() + y * own.width,
                               c.shown_indices.begin() + (y + 1) * own.width);
        add({"encoder_" + c.name, c.extension, opened(path), false, true, "", "", kept(path, own)});
    }
    {
        // Texts that do not all convert to UTF-8 (81 40 is a full-width
        // space, 85 40 a pair code page 932 lacks): written back as the
        // file held them; and the header's flags and machine bytes.
        Indexed own;
        const std::string path = magenc_file(dir, "odd_texts", 0, 0, 24, 5, "\x83\x65\x81\x40",
                                             "\x85\x40 odd \x81\x40 text\r\n", &own, true);
        add({"odd_texts", "mag", opened(path), false, true, "", "", kept(path, own)});
    }
    {
        // An MKI picture never to be dithered.
        magenc::MkiPicture mki;
        mki.never_dither = true;
        mki.palette = plugin_test::test_palette(16);
        // Runs of 24 pixels in bands of 8 rows. 640 is no multiple of 24, so the runs shift from
        // row to row: row 1 starts 16 pixels into a run.
        for (int i = 0; i < 640 * 400; ++i)
            mki.pixels.push_back(uint8_t((i / 640 / 8 + i / 24) % 16));
        mki.text = "plain";
        const std::string path = dir + "/never_dither.mki";
        plugin_test::write_file(path, magenc::encode_mki(mki));
        Indexed own;
        own.width = 640;
        own.height = 400;
        own.indices = mki.pixels;
        for (const auto& grb : mki.palette) own.palette.push_back(plugin_test::shown_colour(grb));
        add({"never_dither", "mki", opened(path), false, true, "", "", kept(path, own)});
    }
    const auto& encoded = plugin_test::encoder_cases()[0];  // at (5, 3), with texts
    // The path ends in ".mag", so the first encoder case has to be a MAG picture.
    const std::string encoded_path = dir + "/" + encoded.name + ".mag";
    for (const ExportCase& c : cases)
        if (c.name == "encoder_" + encoded.name) {
            // add appends to the very vector being walked and may move its storage, which would
            // leave c dangling. Both cases are therefore copied from c before the first add, and
            // the loop ends right after.
            ExportCase edited = c;
            edited.name = "comment_edited";
            edited.image =
                "(with-comment " + opened(encoded_path) + " " + scheme_string(japanese_utf8) + ")";
            // Nothing else in want changes: position, user name and machine bytes must survive an
            // edit of the comment.
            edited.want.comment = japanese_cp932;
            ExportCase removed = c;
            removed.name = "comment_removed";
            removed.image = "(without-comment " + opened(encoded_path) + ")";
            removed.want.comment = "";
            add(edited);
            add(removed);
            break;
        }

    // Across the formats.
    if (!independent.empty()) {
        const std::string mag = independent + "/plasma_640x400_16.mag";
        const std::string mki = independent + "/plasma_mki_a.mki";
        const std::string mag_200 = independent + "/plasma_640x200_16_200line.mag";
        const std::string mki_200 = independent + "/plasma_mki_b_200line.mki";
        Indexed own;
        if (read_indexed_png(independent + "/plasma_640x400_16.png", &own).empty()) {
            Want w = kept(mag, own);
            w.mki = true;
            w.x = w.y = 0;
            // The header text: the machine code and the user name.
            w.comment = (w.machine + w.user).substr(0, picture::mki_text_bytes);
            // These two move into the header text above, so the fields themselves come back empty.
            w.machine = w.user = "";
            w.machine_type = w.machine_flags = w.screen_mode = 0;
            add({"mag_as_mki", "mki", opened(mag), false, true, "", "", w});
        }
        if (read_indexed_png(independent + "/plasma_mki_a.png", &own).empty()) {
            // The MKI file's header text stays the expected comment. machine becomes the PC98 that
            // encode_image gives a picture not opened from a MAG file, and screen_mode is not
            // carried across.
            Want w = kept(mki, own);
            w.mki = false;
            w.machine = "PC98";
            w.screen_mode = 0;
            add({"mki_as_mag", "mag", opened(mki), false, true, "", "", w});
        }
        if (read_indexed_png(independent + "/plasma_640x200_16_200line.png", &own).empty()) {
            // As MKI: the rows twice, without the 200-line flag.
            Want w = kept(mag_200, own);
            w.mki = true;
            w.line_200 = false;
            // own holds 200 rows; encode_image stores the image's doubled rows as they are, which
            // makes the 400 an MKI picture needs.
            w.height *= 2;
            w.indices = doubled(own.indices, own.width);
            w.comment = (w.machine + w.user).substr(0, picture::mki_text_bytes);
            w.machine = w.user = "";
            w.machine_type = w.machine_flags = w.screen_mode = 0;
            add({"mag_200_as_mki", "mki", opened(mag_200), false, true,
                 "An MKI picture has 400 rows: the 200-line picture is written with each row "
                 "twice, without the 200-line flag.",
                 "", w});
            // A row changed: no longer in pairs, so written as it is.
            w = kept(mag_200, own);
            w.line_200 = false;
            // encode_image copies the kept screen_mode unchanged, so this expects the library's
            // encoder to take the 200-line bit from h.line_200.
            w.screen_mode &= ~picture::format::mag_line_200;
            w.height *= 2;
            w.indices = doubled(own.indices, own.width);
            // A reference, so the new value reaches both the expected indices and the script. Row
            // 1 is the second copy of row 0, and adding 1 modulo 16 gives another index, so
            // changing its column 7 breaks that pair.
            uint8_t& pixel = w.indices[size_t(own.width) + 7];
            pixel = uint8_t((pixel + 1) % 16);
            add({"pairs_lost", "mag",
                 "(with-pixel " + opened(mag_200) + " 7 1 " + std::to_string(pixel) + ")", false,
                 true,
                 "The rows of the 200-line picture are no longer in pairs: it is written as it "
                 "is, 640 x 400 without the 200-line flag.",
                 "", w});
        }
        // An MKI picture's pairs lost: 800 rows, no MKI picture.
        if (read_indexed_png(independent + "/plasma_mki_b_200line.png", &own).empty())
            add({"mki_pairs_lost",
                 "mki",
                 "(with-pixel " + opened(mki_200) + " 0 1 " +
                     std::to_string((own.indices[0] + 1) % 16) + ")",
                 false,
                 false,
                 "an MKI picture is 640 x 400 pixels of at most 16 colours, not 640 x 800 of 16 "
                 "colours; the rows of this 200-line picture are no longer in pairs",
                 "",
                 {}});
    }

    // Images made by the script.  A colour map of 11 colours: 16 colours.
    const Palette map11 = colour_map(11), map16 = colour_map(16), map17 = colour_map(17);
    // Used for the script's rows and again for the expected indices, so the two cannot drift
    // apart. Pixel (4, 2) is (12 + 10) % 11 = 0.
    auto index11 = [](int x, int y) { return std::vector<int>{(x * 3 + y * 5) % 11}; };
    const std::string made11 = "(made INDEXED INDEXED-IMAGE 29 7 " + scheme_colour_map(map11) +
                               " " + scheme_rows(29, 7, index11) + ")";
    {
        // colours, machine and position keep Want's defaults, which are what an image without a
        // kept header gets.
        Want w;
        w.width = 29;
        w.height = 7;
        w.palette = map11;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 29; ++x) w.indices.push_back(uint8_t(index11(x, y)[0]));
        w.comment = japanese_cp932;
        // "an older file" is at the path before the run, and check_exported then sees that it was
        // replaced.
        add({"made_16", "mag", "(with-comment " + made11 + " " + scheme_string(japanese_utf8) + ")",
             false, true, "", "an older file", w});
        // A record of the header that is none: as if there were none.
        w.comment = "";
        // The record has no format, so read_header_record refuses it; had its x been believed, the
        // position would come back as 100 and not 0.
        add({"made_bad_record", "mag",
             "(with-parasite " + made11 + " \"quelo-mag-header\" \"x=100\")", false, true, "", "",
             w});
    }
    {
        // 17 colours: 256.
        auto index17 = [](int x, int y) { return std::vector<int>{(x + 2 * y) % 17}; };
        Want w;
        w.colours = 256;
        // encode_image sets no such bit for a new image, so this expects the library's encoder to
        // derive it from the 256 colours.
        w.screen_mode = picture::format::mag_colours_256;
        w.width = 23;
        w.height = 9;
        w.palette = map17;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 23; ++x) w.indices.push_back(uint8_t(index17(x, y)[0]));
        // Exported interactively when there is a display and without interaction otherwise; the
        // file expected is the same.
        add({"made_256", "mag",
             "(made INDEXED INDEXED-IMAGE 23 9 " + scheme_colour_map(map17) + " " +
                 scheme_rows(23, 9, index17) + ")",
             interactive, true, "", "", w});
    }
    // 640 x 400 of 16 colours as MKI, painted with rectangles.
    std::vector<Rectangle> rectangles = {{0, 0, 640, 400, 0}};
    // The first rectangle covers the picture with index 0; the others lie over it and may overlap,
    // so their order matters. For k = 1 it is 39 x 17 pixels at (97, 53); for k = 6 it runs past
    // the right edge and is cut.
    for (int k = 1; k < 16; ++k)
        rectangles.push_back({(k * 97) % 600, (k * 53) % 370, 30 + k * 9, 12 + k * 5, k});
    rectangles.push_back({301, 7, 1, 1, 9});
    // The empty rows make set-rows draw nothing; the fills spare the script a call for each of
    // 256000 pixels.
    const std::string made_mki = "(filled (made INDEXED INDEXED-IMAGE 640 400 " +
                                 scheme_colour_map(map16) + " '()) " +
                                 scheme_rectangles(rectangles, map16) + ")";
    {
        Want w;
        w.mki = true;
        w.width = 640;
        w.height = 400;
        w.palette = map16;
        w.indices = painted(640, 400, rectangles);
        w.machine = "";
        w.comment = "\x83\x65\x83\x58\x83\x67";
        add({"made_mki", "mki",
             "(with-comment " + made_mki + " \"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\")", false,
             true, "", "", w});
    }
    {
        // Kept at (1000, 3) while it fits; made wider it does not.
        Indexed own;
        // 1000 + 16 = 1016 lies within 1024, so the position is good when the file is opened; at
        // 40 wide the right edge would be 1040.
        const std::string path =
            magenc_file(dir, "far_right", 1000, 3, 16, 4, "far", "right", &own);
        // All pixels are set anew after the resize, so the result does not depend on what GIMP
        // puts in the added columns.
        auto index = [](int x, int y) { return std::vector<int>{(x + y) % 16}; };
        Want w = kept(path, own);
        w.width = 40;
        w.x = w.y = 0;
        w.indices.clear();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 40; ++x) w.indices.push_back(uint8_t(index(x, y)[0]));
        add({"no_longer_fits", "mag",
             "(set-rows (resized " + opened(path) + " 40 4) " + scheme_rows(40, 4, index) + ")",
             false, true, "The picture no longer fits at (1000, 3): it is written at (0, 0).", "",
             w});
    }

    // Refused.
    auto refused = [&](const std::string& name, const std::string& extension,
                       const std::string& image, const std::string& message,
                       const std::string& existing = "") {
        // want stays empty, since a refused case has no file to read back.
        add({name, extension, image, false, false, message, existing, {}});
    };
    refused("rgb", "mag",
            "(made RGB RGB-IMAGE 3 2 #() " +
                scheme_rows(3, 2,
                            [](int x, int y) {
                                return std::vector<int>{x * 80, y * 90, 7};
                            }) +
                ")",
            "this is an RGB image, and MAG holds only indexed images: convert it with Image > "
            "Mode > Indexed (gimp-image-convert-indexed in a script)",
            "a file that stays");
    // The size is right for MKI, so the kind of image alone must cause the refusal.
    refused("grey", "mki", "(made GRAY GRAY-IMAGE 640 400 #() '())",
            "this is a greyscale image, and MKI holds only indexed images of at most 16 colours: "
            "convert it with Image > Mode > Indexed (gimp-image-convert-indexed in a script)");
    refused("transparent", "mag",
            "(made INDEXED INDEXEDA-IMAGE 4 1 " + scheme_colour_map(map11) + " '(((1 255) (2 0))))",
            "MAG holds no transparency: remove the alpha channel with Layer > Transparency > "
            "Remove Alpha Channel, or flatten the image (gimp-layer-flatten or gimp-image-flatten "
            "in a script)");
    // The pixels are those of made_16, which does export, so the comment alone can be the cause.
    refused("comment_lacking", "mag",
            "(with-comment " + made11 + " \"\xed\x95\x9c\xea\xb5\xad comment\")",
            "the comment holds \"\xed\x95\x9c\" (U+D55C), which code page 932 lacks");
    refused("too_wide", "mag",
            "(made INDEXED INDEXED-IMAGE 1025 2 " + scheme_colour_map(map11) + " '())",
            "a MAG picture is at most 1024 x 1024 pixels, not 1025 x 2");
    refused(
        "mki_size", "mki",
        "(made INDEXED INDEXED-IMAGE 641 400 " + scheme_colour_map(map11) + " '())",
        "an MKI picture is 640 x 400 pixels of at most 16 colours, not 641 x 400 of 11 colours");
    // The size is right and the map is one colour too long, which the message has to show as 17.
    refused("mki_colours", "mki",
            "(made INDEXED INDEXED-IMAGE 640 400 " + scheme_colour_map(map17) + " '())",
            "an MKI picture is 640 x 400 pixels of at most 16 colours, not 640 x 400 of 17 "
            "colours");
    // 32 plain characters are 32 bytes, over the 23 there is room for. The message takes its
    // number from size(), so the text can be changed freely as long as it stays too long.
    const std::string long_comment = "a comment too long for MKI files";
    refused("mki_long_comment", "mki",
            "(with-comment " + made_mki + " " + scheme_string(long_comment) + ")",
            "the comment takes " + std::to_string(long_comment.size()) +
                " bytes in code page 932; an MKI header text has room for 23");

    if (interactive) {
        // GIMP's export readies the image: layers flattened over the
        // background colour, then indexed with the image's own colours.
        const Palette rgb = {{200, 30, 40}, {10, 220, 30}, {40, 50, 240}};
        // Reused by the three cases below, which overwrite what differs. palette and indices stay
        // empty throughout, so check_exported compares rgb.
        Want w;
        w.width = 31;
        w.height = 9;
        // The layer is 10 x 5 at (3, 2), but rectangles are selected in image coordinates, so the
        // 4 x 2 patch lies at (5, 3) of the image. The rest of the layer is transparent and shows
        // colour 0 below.
        std::vector<uint8_t> indices = painted(31, 9, {{0, 0, 31, 9, 0}, {5, 3, 4, 2, 1}});
        w.rgb = rgb_of(indices, rgb);
        add({"rgb_layers", "mag",
             "(with-layer (filled (made RGB RGB-IMAGE 31 9 #() '()) (list (list 0 0 31 9 " +
                 scheme_colour(rgb[0]) + "))) 10 5 3 2 (list (list 5 3 4 2 " +
                 scheme_colour(rgb[1]) + ")))",
             true, true, "", "", w});
        // Transparent pixels of an indexed image: the background colour.
        auto pixel = [](int x, int y) {
            // Transparent where x * y leaves 1 when divided by 3: (1, 1) has index 2 and alpha 0.
            // Drawn indices run from 0 to 3, so index 5, the background, cannot be mistaken for
            // one of them.
            return std::vector<int>{(x + y) % 4, (x * y) % 3 == 1 ? 0 : 255};
        };
        w.width = 12;
        w.height = 3;
        indices.clear();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 12; ++x)
                indices.push_back(uint8_t(pixel(x, y)[1] == 0 ? 5 : pixel(x, y)[0]));
        w.rgb = rgb_of(indices, map11);
        add({"indexed_transparent", "mag",
             "(with-background (made INDEXED INDEXEDA-IMAGE 12 3 " + scheme_colour_map(map11) +
                 " " + scheme_rows(12, 3, pixel) + ") " + scheme_colour(map11[5]) + ")",
             true, true, "", "", w});
        // An RGB image of 640 x 400 as MKI.
        std::vector<Rectangle> three = {
            {0, 0, 640, 400, 2}, {100, 50, 300, 200, 0}, {0, 399, 640, 1, 1}};
        w.mki = true;
        w.width = 640;
        w.height = 400;
        w.machine = "";
        w.rgb = rgb_of(painted(640, 400, three), rgb);
        add({"rgb_mki", "mki",
             "(filled (made RGB RGB-IMAGE 640 400 #() '()) " + scheme_rectangles(three, rgb) + ")",
             true, true, "", "", w});
    }
    return cases;
}

class GimpExport : public ::testing::Test {
protected:
    // The first batch() call starts the whole GIMP run. The null test has to come before any use
    // of the pointer, and a run that failed stops the test here, since its files could be
    // incomplete.
    void SetUp() override {
        if (batch() == nullptr)
            GTEST_SKIP() << "GIMP is not installed (scripts/install-deps.sh installs it)";
        ASSERT_EQ(batch()->gimp.status, 0) << batch()->gimp.err;
    }
    static std::string result(const ExportCase& c) {
        return text_of(batch()->dir + "/export/" + c.name + ".result");
    }
    static std::string out(const ExportCase& c) { return out_path(batch()->dir, c); }
};

// The message GIMP's log holds for a file.
bool logged(const std::string& path, const std::string& message) {
    // The quoted path is part of the search, so the same message about another file does not
    // count. Text after the message is allowed.
    return batch()->gimp.err.find("'" + path + "': " + message) != std::string::npos;
}

// The file exported for c, read back.
void check_exported(const ExportCase& c, const std::string& path) {
    // An ASSERT leaves this function but not the caller's loop, so one bad case does not hide
    // those after it.
    ASSERT_EQ(text_of(batch()->dir + "/export/" + c.name + ".result"), "exported")
        << batch()->gimp.err;
    const std::vector<uint8_t> file = plugin_test::read_file(path);
    picture::Picture p;
    ASSERT_TRUE(picture::decode(file.data(), file.size(), &p));
    EXPECT_FALSE(p.damaged);
    const picture::Header& h = p.header;
    const Want& w = c.want;
    EXPECT_EQ(h.format != picture::Format::mag, w.mki);
    EXPECT_EQ(h.colours, w.colours);
    // The sizes must match before going on, as the position of a wrong pixel is worked out from
    // the width.
    ASSERT_EQ(h.width, w.width);
    ASSERT_EQ(h.height, w.height);
    EXPECT_EQ(h.line_200, w.line_200);
    if (!w.palette.empty()) {
        // For a map of 11 in a palette of 16, entries 0 to 10 are compared here, and 11 to 15 must
        // be black.
        Palette in_file(p.palette.begin(), p.palette.begin() + ptrdiff_t(w.palette.size()));
        EXPECT_EQ(in_file, w.palette);
        for (size_t i = w.palette.size(); i < p.palette.size(); ++i)
            EXPECT_EQ(p.palette[i], (std::array<uint8_t, 3>{0, 0, 0})) << "entry " << i;
    }
    std::vector<uint8_t> got = p.indices, want = w.indices;
    if (want.empty()) {
        picture::to_rgb(p, false, &got);
        want = w.rgb;
    }
    // std::mismatch walks want for as long as got lasts, so unequal sizes must stop here.
    ASSERT_EQ(got.size(), want.size());
    const size_t wrong =
        size_t(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
    // Bytes a pixel, to turn the first wrong byte into a place: with 3 bytes and a width of 31,
    // byte 100 is pixel 33, reported as 2,1.
    const size_t each = w.indices.empty() ? 3 : 1;
    EXPECT_EQ(wrong, got.size()) << "pixel " << wrong / each % w.width << ","
                                 << wrong / each / w.width << " differs";
    EXPECT_EQ(h.x_start, w.x);
    EXPECT_EQ(h.y_start, w.y);
    EXPECT_EQ(h.machine, w.machine);
    EXPECT_EQ(h.user, w.user);
    EXPECT_EQ(h.comment, w.comment);
    EXPECT_EQ(h.machine_type, w.machine_type);
    EXPECT_EQ(h.machine_flags, w.machine_flags);
    EXPECT_EQ(h.screen_mode, w.screen_mode);
    if (!c.existing.empty()) {
        EXPECT_NE(text_of(path), c.existing);
    }
    if (w.mki) {
        // The kind that makes the smaller file.
        const picture::Format kind = h.format;
        std::vector<uint8_t> a, b;
        // h refers to p.header, so kind is saved above before the format changes. The decoded
        // picture is encoded again both ways; equal sizes must give mki_a, as encode_mki keeps it
        // on a tie.
        p.header.format = picture::Format::mki_a;
        ASSERT_TRUE(picture::encode(p, &a));
        p.header.format = picture::Format::mki_b;
        ASSERT_TRUE(picture::encode(p, &b));
        EXPECT_EQ(file.size(), std::min(a.size(), b.size()));
        EXPECT_EQ(kind, b.size() < a.size() ? picture::Format::mki_b : picture::Format::mki_a);
    }
    if (!c.message.empty()) {
        EXPECT_TRUE(logged(path, c.message)) << batch()->gimp.err;
    }
}

TEST_F(GimpExport, WritesTheFileThatHoldsTheImagesPixelsColourMapAndHeader) {
    int exported = 0, interactive = 0;
    for (const ExportCase& c : cases()) {
        if (!c.exported) continue;
        SCOPED_TRACE(c.name);
        ++exported;
        interactive += c.interactive;
        check_exported(c, out(c));
    }
    // Without the independent pictures only the encoder's and the made
    // images are exported.
    const bool independent = !plugin_test::independent_cases().empty();
    // The counts guard against cases dropping out of every_case unnoticed, since absent pictures
    // are skipped there without a failure.
    EXPECT_GT(exported, independent ? 20 : 15);
    // Comes after the checks, because GTEST_SKIP leaves the test. Xvfb installed but not running
    // counts as a failure; Xvfb absent is a skip.
    if (!batch()->has_display) {
        if (batch()->xvfb_installed) ADD_FAILURE() << "Xvfb did not start";
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it): the "
                        "interactive exports were not run";
    }
    EXPECT_GT(interactive, 3);
    if (!independent)
        GTEST_SKIP() << "../shared/independent-pictures is not there: only the encoder's pictures "
                        "and the made images were exported";
}

TEST_F(GimpExport, RefusesWhatTheFormatsCannotHoldSayingWhyAndWritesNothing) {
    int refused = 0;
    for (const ExportCase& c : cases()) {
        if (c.exported) continue;
        SCOPED_TRACE(c.name);
        ++refused;
        EXPECT_EQ(result(c), "refused");
        EXPECT_TRUE(logged(out(c), c.message)) << batch()->gimp.err;
        // A refusal must leave the path as it was: no file where there was none, and the old
        // contents where there was one.
        if (c.existing.empty())
            EXPECT_FALSE(std::filesystem::exists(out(c)));
        else
            EXPECT_EQ(text_of(out(c)), c.existing);
    }
    EXPECT_GT(refused, 5);
    // Nothing left beside the files either.
    for (const auto& entry : std::filesystem::directory_iterator(batch()->dir + "/export")) {
        const std::string name = entry.path().filename().string();
        // Looks for a case that owns the name as its result or its output; a temporary file left
        // in the folder would match none and fail by name.
        const bool known = std::any_of(cases().begin(), cases().end(), [&](const ExportCase& c) {
            return name == c.name + ".result" || name == c.name + "." + c.extension;
        });
        EXPECT_TRUE(known) << name;
    }
}

TEST_F(GimpExport, IsRegisteredForTheExtensionsAndTypes) {
    const std::string pluginrc = text_of(batch()->dir + "/profile/pluginrc");
    const size_t at = pluginrc.find("\"file-mag-save\"");
    ASSERT_NE(at, std::string::npos) << "GIMP did not register the export";
    // The entry runs to the next proc-def. For the last one find gives npos, and the huge length
    // makes substr take the rest.
    const std::string entry = pluginrc.substr(at, pluginrc.find("(proc-def", at + 1) - at);
    EXPECT_NE(entry.find("(extensions \"mag,mki\")"), std::string::npos) << entry;
    EXPECT_NE(entry.find("(mime-types \"image/x-mag,image/x-mki\")"), std::string::npos) << entry;
    EXPECT_NE(entry.find("(save-proc"), std::string::npos) << entry;
}

// The loader's record of a header, read back as it was written, and
// nothing taken from bytes that are no such record.
TEST(GimpHeaderRecord, ReadsBackWhatWasWrittenAndNothingElse) {
    // The values lie at awkward points: a negative position, a byte of 255, line ends, and "="
    // inside two texts, which must not be taken for the one that ends the key.
    picture::Header h;
    h.format = picture::Format::mki_b;
    h.x_start = -8;
    h.y_start = 1023;
    h.line_200 = h.digital_8 = h.never_dither = true;
    h.machine_type = 3;
    h.machine_flags = 255;
    h.screen_mode = 0x87;
    h.machine = "PC98";
    h.user = "\x83\x65=\x81\x40";
    h.comment = "a = b\r\n";
    h.comment_utf8 = "\xe3\x83\x86";
    picture::Header got;
    const std::string record = gimp_mag::header_record(h);
    ASSERT_TRUE(gimp_mag::read_header_record(record.data(), record.size(), &got));
    EXPECT_EQ(got.format, h.format);
    EXPECT_EQ(got.x_start, h.x_start);
    EXPECT_EQ(got.y_start, h.y_start);
    EXPECT_TRUE(got.line_200 && got.digital_8 && got.never_dither);
    EXPECT_EQ(got.machine_type, h.machine_type);
    EXPECT_EQ(got.machine_flags, h.machine_flags);
    EXPECT_EQ(got.screen_mode, h.screen_mode);
    EXPECT_EQ(got.machine, h.machine);
    EXPECT_EQ(got.user, h.user);
    EXPECT_EQ(got.comment, h.comment);
    EXPECT_EQ(got.comment_utf8, h.comment_utf8);
    // Keys it does not know are left for later versions.
    const std::string later("format=mki_a\0later=1\0", 21);
    // The explicit length 21 counts both NULs; without a length the string would end at the first.
    ASSERT_TRUE(gimp_mag::read_header_record(later.data(), later.size(), &got));
    EXPECT_EQ(got.format, picture::Format::mki_a);

    // Those that begin with a good format entry show that one bad entry after it discards the
    // whole record.
    for (const std::string& bad : {
             std::string(""),                                    // no format
             std::string("format=mag"),                          // no NUL at the end
             std::string("x=100\0", 6),                          // no format
             std::string("format=png\0", 11),                    // no such format
             std::string("format=mag\0x=abc\0", 17),             // no number
             std::string("format=mag\0x=40000\0", 19),           // beyond 16 bits
             std::string("format=mag\0line_200=2\0", 22),        // a flag of 2
             std::string("format=mag\0machine_type=256\0", 28),  // beyond a byte
             std::string("format=mag\0x\0", 13),                 // no value
         }) {
        picture::Header untouched;
        // A mark that a partly filled or freshly reset header would lose.
        untouched.user = "kept";
        EXPECT_FALSE(gimp_mag::read_header_record(bad.data(), bad.size(), &untouched)) << bad;
        EXPECT_EQ(untouched.user, "kept");
    }
}

}  // namespace

// Fills the shared list, puts the older files in place and returns the procedures followed by one
// call a case. run_gimp calls it before GIMP starts, which the files need.
std::string export_part(const std::string& dir, bool interactive) {
    std::filesystem::create_directories(dir + "/export");
    cases() = every_case(dir, interactive);
    std::string part = export_procedures;
    for (const ExportCase& c : cases()) {
        const std::string out = out_path(dir, c);
        if (!c.existing.empty())
            plugin_test::write_file(out, {c.existing.begin(), c.existing.end()});
        // c.image is evaluated before export-as is entered, so the catch in there covers the
        // export but not the making of the image; an error in the making is not recorded as a
        // refusal.
        part += "(export-as " + c.image + " " +
                (c.interactive ? "RUN-INTERACTIVE" : "RUN-NONINTERACTIVE") + " " +
                scheme_string(out) + " " + scheme_string(dir + "/export/" + c.name + ".result") +
                ")\n";
    }
    return part;
}

}  // namespace gimp_test
