// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for the plug-ins' tests: MAG and MKI files written by the
// project's encoder, each with what a viewer must show (the picture the
// encoder was given, through its palette, the rows of a 200-line picture
// twice), and the independent encoder's pictures with the PNG of what was
// encoded.  Also damaged files and files that are no pictures.
#pragma once

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/magenc/magenc.h"

namespace plugin_test {

// An RGB picture, 3 bytes a pixel, rows top to bottom.
struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// The colour a viewer shows for a palette entry stored green, red, blue.
inline std::array<uint8_t, 3> shown_colour(const std::array<uint8_t, 3>& grb) {
    return {grb[1], grb[0], grb[2]};
}

struct Case {
    std::string name;       // a name for messages and files
    std::string extension;  // "mag" or "mki"
    std::vector<uint8_t> file;
    int colours = 16;
    int own_height = 0;                               // rows as stored
    std::vector<uint8_t> shown_indices;               // width * shown rows
    std::vector<std::array<uint8_t, 3>> palette_rgb;  // colours entries
    Rgb shown;                                        // what a viewer shows
    std::string comment_utf8;                         // the comment it carries
    std::string user_utf8;                            // the MAG user name
};

// What is shown for indices at the picture's own size.
inline void show(Case& c, int width, int height, bool line_200, const std::vector<uint8_t>& pixels,
                 const std::vector<std::array<uint8_t, 3>>& palette_grb) {
    c.own_height = height;
    for (const auto& grb : palette_grb) c.palette_rgb.push_back(shown_colour(grb));
    int repeat = line_200 ? 2 : 1;
    c.shown.width = width;
    c.shown.height = height * repeat;
    for (int y = 0; y < c.shown.height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t index = pixels[static_cast<size_t>(y / repeat) * width + x];
            c.shown_indices.push_back(index);
            const auto& rgb = c.palette_rgb[index];
            c.shown.pixels.insert(c.shown.pixels.end(), rgb.begin(), rgb.end());
        }
    }
}

inline std::vector<std::array<uint8_t, 3>> test_palette(int colours) {
    std::vector<std::array<uint8_t, 3>> palette;
    for (int i = 0; i < colours; ++i)
        palette.push_back({static_cast<uint8_t>(255 - i * 7 % 256),
                           static_cast<uint8_t>(i * 16 + 3), static_cast<uint8_t>(i * 37 + 11)});
    return palette;
}

inline Case mag_case(const std::string& name, int width, int height, bool colours_256,
                     bool line_200, int x_start, const std::string& comment_sjis,
                     const std::string& comment_utf8, const std::string& user) {
    magenc::Picture picture;
    picture.x_start = static_cast<int16_t>(x_start);
    picture.y_start = 3;
    picture.width = width;
    picture.height = height;
    picture.colours_256 = colours_256;
    picture.line_200 = line_200;
    int colours = colours_256 ? 256 : 16;
    picture.palette = test_palette(colours);
    // Areas of one colour and repeated rows (the copy codes) beside
    // changing pixels (the pixel data).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(static_cast<uint8_t>(
                (y % 9 < 4 ? x / 6 + y / 9 : x * 3 + y * 5 + (x * y) % 7) % colours));
    picture.comment = comment_sjis;
    picture.user = user;
    Case c;
    c.name = name;
    c.extension = "mag";
    c.file = magenc::encode(picture);
    c.colours = colours;
    c.comment_utf8 = comment_utf8;
    c.user_utf8 = user;
    show(c, width, height, line_200, picture.pixels, picture.palette);
    return c;
}

inline Case mki_case(const std::string& name, bool kind_b, bool line_200,
                     const std::string& text_sjis, const std::string& text_utf8) {
    magenc::MkiPicture picture;
    picture.kind_b = kind_b;
    picture.line_200 = line_200;
    picture.palette = test_palette(16);
    for (int y = 0; y < magenc::mki_height; ++y)
        for (int x = 0; x < magenc::mki_width; ++x)
            picture.pixels.push_back(
                static_cast<uint8_t>((y < 150 ? (x / 40 + y / 50) : (x ^ y) + (x * y) / 97) % 16));
    picture.text = text_sjis;
    Case c;
    c.name = name;
    c.extension = "mki";
    c.file = magenc::encode_mki(picture);
    c.comment_utf8 = text_utf8;
    show(c, magenc::mki_width, magenc::mki_height, line_200, picture.pixels, picture.palette);
    return c;
}

// The encoder's pictures: both formats, both colour counts, a width that is
// no multiple of 8 at a position that is none either, the 200-line flag,
// Shift-JIS text.
inline const std::vector<Case>& encoder_cases() {
    static const std::vector<Case> cases = {
        mag_case("mag16_odd_width", 37, 23, false, false, 5, "\x93\xfa\x96\x7b test",
                 "\xe6\x97\xa5\xe6\x9c\xac test", "tester"),
        mag_case("mag256", 61, 40, true, false, 2, "colours", "colours", "quelo"),
        mag_case("mag16_200_line", 40, 20, false, true, 0, "two hundred lines", "two hundred lines",
                 "quelo"),
        mag_case("mag256_200_line", 24, 10, true, true, 0, "", "", "quelo"),
        mki_case("mki_a", false, false, "\x83\x65\x83\x58\x83\x67",
                 "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"),
        mki_case("mki_b_200_line", true, true, "B200", "B200"),
    };
    return cases;
}

// The independent pictures: MAG and MKI files of other encoders, each with
// the PNG of the indices and palette it encoded.  Empty when the folder is
// missing.
struct IndependentCase {
    std::string name;
    std::string mag_path;  // the picture file, .mag or .mki
    Rgb shown;
};

inline bool read_png_rgb(const std::string& path, Rgb* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels.assign(PNG_IMAGE_SIZE(image), 0);
    bool ok = png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A folder of the shared pictures: under QUELO_SHARED_DIR when that is
// set, else ../shared beside the source tree (or beside the folder of work
// trees that holds it); empty when there is none.
inline std::string shared_folder(const std::string& name) {
    if (const char* shared = std::getenv("QUELO_SHARED_DIR")) {
        std::string path = std::string(shared) + "/" + name;
        return std::filesystem::is_directory(path) ? path : "";
    }
    for (const char* up : {"/../shared/", "/../../shared/"}) {
        std::string path = std::string(QUELO_SOURCE_DIR) + up + name;
        if (std::filesystem::is_directory(path)) return path;
    }
    return "";
}

inline std::vector<IndependentCase> independent_cases() {
    std::vector<IndependentCase> cases;
    std::string dir = shared_folder("independent-pictures");
    if (dir.empty()) return cases;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".mag" && entry.path().extension() != ".mki") continue;
        IndependentCase c;
        c.name = entry.path().stem().string();
        c.mag_path = entry.path().string();
        Rgb own;
        std::string png = entry.path().parent_path() / (c.name + ".png");
        // A PNG that cannot be read leaves the case with no picture: it fails.
        if (!read_png_rgb(png, &own)) own = Rgb{};
        // Only the name says that the header has the 200-line flag.
        bool line_200 = c.name.find("200line") != std::string::npos;
        int repeat = line_200 ? 2 : 1;
        c.shown.width = own.width;
        c.shown.height = own.height * repeat;
        size_t row = static_cast<size_t>(own.width) * 3;
        for (int y = 0; y < c.shown.height; ++y) {
            auto begin = own.pixels.begin() + static_cast<ptrdiff_t>((y / repeat) * row);
            c.shown.pixels.insert(c.shown.pixels.end(), begin, begin + static_cast<ptrdiff_t>(row));
        }
        cases.push_back(std::move(c));
    }
    std::sort(cases.begin(), cases.end(),
              [](const IndependentCase& a, const IndependentCase& b) { return a.name < b.name; });
    return cases;
}

#ifdef QUELO_SANITIZER_PRELOAD
// What a program built without the sanitizers (a viewer, Python,
// gdk-pixbuf-thumbnailer) needs to load a plug-in built with them (the
// tests that run such programs are given QUELO_SANITIZER_PRELOAD).
inline std::vector<std::pair<std::string, std::string>> sanitizer_environment() {
    if (!*QUELO_SANITIZER_PRELOAD) return {};
    return {{"LD_PRELOAD", QUELO_SANITIZER_PRELOAD}, {"ASAN_OPTIONS", "detect_leaks=0"}};
}
#endif

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Where the header and palette of a MAG file end: a file cut shorter holds
// no picture, one cut anywhere later a damaged picture.
inline size_t mag_header_end(const std::vector<uint8_t>& file, int colours) {
    size_t text_end = 0;
    while (text_end < file.size() && file[text_end] != 0x1a) ++text_end;
    return text_end + 1 + 32 + 3 * static_cast<size_t>(colours);
}

// Files no plug-in may crash on; none of them is a picture a viewer could
// show.
struct BadCase {
    std::string name;
    std::vector<uint8_t> file;
};

inline std::vector<BadCase> bad_cases() {
    const Case& mag = encoder_cases()[0];
    std::vector<uint8_t> huge = mag.file;
    // The header's x_end and y_end (bytes 8-11 after the text's 1Ah) at
    // their largest: a claim of 65536 x 65536 pixels.
    size_t header = 0;
    while (header < huge.size() && huge[header] != 0x1a) ++header;
    ++header;
    for (size_t i = header + 8; i < header + 12; ++i) huge[i] = 0xff;
    std::vector<uint8_t> text(mag.file.size(), 'x');
    return {
        {"empty", {}},
        {"signature_only", {'M', 'A', 'K', 'I', '0', '2', ' ', ' '}},
        {"mag_header_cut", std::vector<uint8_t>(mag.file.begin(), mag.file.begin() + 40)},
        {"mag_huge_size", huge},
        {"text", text},
        {"mki_header_cut", std::vector<uint8_t>(encoder_cases()[4].file.begin(),
                                                encoder_cases()[4].file.begin() + 60)},
    };
}

}  // namespace plugin_test
