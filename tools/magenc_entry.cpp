// SPDX-License-Identifier: GPL-3.0-or-later
// magenc: turns a PNG of at most 16 (or, with --256, 256) colours into a MAG
// file, or with --mki A or --mki B a 640x400 PNG of at most 16 colours into
// an MKI file. An indexed PNG keeps its palette order; any other PNG gets
// its colours numbered in the order they first appear, row by row.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/magenc/magenc.h"

namespace {

// Command-line arguments fill a Picture and Options, a PNG supplies the pixels and palette, and
// the magenc encoder turns the result into bytes that are written to the output file. Parsing has
// to finish before the PNG is read, because the colour limit depends on --256. An MKI request
// copies the same Picture into an MkiPicture after a size check. Errors end the process at once:
// status 2 with the usage text for bad arguments, status 1 for reading, encoding or writing.
const char usage[] =
    "usage: magenc [options] input.png output.mag\n"
    "       magenc --mki A|B [options] input.png output.mki\n"
    "  --mki A|B          write an MKI file, \"MAKI01A \" or \"MAKI01B \" (640x400, 16 colours)\n"
    "  --never-dither     MKI: mark the picture as never dithered\n"
    "  --256              write a 256-colour picture (default 16 colours)\n"
    "  --at X,Y           position of the top-left pixel (default 0,0)\n"
    "  --200              mark the picture as 200-line (each row shown twice)\n"
    "  --digital8         mark the picture as digital 8-colour\n"
    "  --comment TEXT     comment bytes, as they stand (CR LF between lines);\n"
    "                     MKI: the header text, at most 23 bytes\n"
    "  --comment-file F   comment bytes read from the file F\n"
    "  --user NAME        user name (cut or padded to 18 bytes)\n"
    "  --machine CODE     machine code (4 bytes, default \"QLO \")\n"
    "  --pad-flag-b       pad flag B to an even length\n";

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "magenc: %s\n", message.c_str());
    std::exit(1);
}

[[noreturn]] void bad_usage(const std::string& message) {
    std::fprintf(stderr, "magenc: %s\n%s", message.c_str(), usage);
    std::exit(2);
}

// Fills size, pixels and palette; colours_256 must already be set, as it chooses the limit of 16
// or 256 colours.
void read_png(const char* path, magenc::Picture& picture) {
    png_image image;
    // libpng's simplified API wants the structure zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        fail(std::string(path) + ": " + image.message);
    const size_t limit = picture.colours_256 ? 256 : 16;
    // Checked before the pixel buffers are allocated, so the RGB buffer below stays within 3 MiB.
    if (image.width > 1024 || image.height > 1024) {
        png_image_free(&image);
        fail(std::string(path) + ": larger than 1024 x 1024");
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels.assign(size_t(image.width) * image.height, 0);
    picture.palette.clear();

    // An indexed PNG whose palette exceeds the limit takes the RGB route below, where only colours
    // in use count: 200 entries with 12 distinct colours used still fit a 16-colour picture.
    if ((image.format & PNG_FORMAT_FLAG_COLORMAP) && image.colormap_entries <= limit) {
        // The file's own palette, in its own order; alpha is dropped.
        image.format = PNG_FORMAT_RGBA_COLORMAP;
        std::vector<uint8_t> colormap(4 * size_t(image.colormap_entries));
        if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, colormap.data()))
            fail(std::string(path) + ": " + image.message);
        // Entries arrive as red, green, blue, alpha and are stored as green, red, blue: entry 2
        // starts at byte 8, so bytes 9, 8, 10 are pushed.
        for (size_t i = 0; i < image.colormap_entries; ++i)
            picture.palette.push_back({colormap[4 * i + 1], colormap[4 * i], colormap[4 * i + 2]});
        return;
    }
    image.format = PNG_FORMAT_RGB;
    // The buffer starts as zeros, and with no background given libpng composites transparent
    // pixels onto it, hence onto black.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        fail(std::string(path) + ": " + image.message);
    std::map<uint32_t, uint8_t> index;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        auto found = index.find(key);
        if (found == index.end()) {
            // Tested before inserting, so the new index is at most 255 and fits a byte. The map's
            // size equals the palette's, which keeps each index pointing at the entry pushed
            // below.
            if (index.size() == limit)
                fail(std::string(path) + ": more than " + std::to_string(limit) + " colours" +
                     (limit == 16 ? " (try --256)" : ""));
            found = index.emplace(key, uint8_t(index.size())).first;
            picture.palette.push_back({g, r, b});
        }
        picture.pixels[i] = found->second;
    }
}

}  // namespace

int main(int argc, char** argv) {
    magenc::Picture picture;
    magenc::Options options;
    char mki_kind = 0;  // 'A' or 'B' for an MKI file
    bool never_dither = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances the loop's own i, so the value is not parsed as an option. It may begin with a
        // minus sign, as in --at -8,0.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) bad_usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--mki") {
            const std::string kind = value();
            if (kind != "A" && kind != "B" && kind != "a" && kind != "b")
                bad_usage("--mki wants A or B");
            // Clearing bit 20h makes the letter upper case: 'a' (61h) becomes 'A' (41h).
            mki_kind = char(kind[0] & ~0x20);
        } else if (arg == "--never-dither") {
            never_dither = true;
        } else if (arg == "--256") {
            picture.colours_256 = true;
        } else if (arg == "--200") {
            picture.line_200 = true;
        } else if (arg == "--digital8") {
            picture.digital_8 = true;
        } else if (arg == "--pad-flag-b") {
            options.pad_flag_b = true;
        } else if (arg == "--at") {
            const std::string at = value();
            int x = 0, y = 0;
            char end = 0;
            // The %c catches trailing text: "8,16" converts two items, "8,16x" three and is
            // refused. The range test comes before the narrowing to int16_t.
            if (std::sscanf(at.c_str(), "%d,%d%c", &x, &y, &end) != 2 || x < -32768 || x > 32767 ||
                y < -32768 || y > 32767)
                bad_usage("--at wants X,Y");
            picture.x_start = int16_t(x);
            picture.y_start = int16_t(y);
        } else if (arg == "--comment") {
            picture.comment = value();
        } else if (arg == "--comment-file") {
            const std::string path = value();
            std::ifstream in(path, std::ios::binary);
            if (!in) fail(path + ": cannot read");
            picture.comment.assign(std::istreambuf_iterator<char>(in), {});
        } else if (arg == "--user") {
            picture.user = value();
        } else if (arg == "--machine") {
            picture.machine = value();
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            bad_usage("unknown option " + arg);
        } else {
            // Keeps the argv pointer, since arg is gone after this pass. A lone "-" also lands
            // here as a file name.
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) bad_usage("wants an input PNG and an output file");

    // Tests values, not whether the option was given, so --at 0,0 passes with --mki.
    if (mki_kind &&
        (picture.colours_256 || picture.digital_8 || picture.x_start != 0 || picture.y_start != 0))
        bad_usage("--256, --digital8 and --at are for MAG files");
    if (!mki_kind && never_dither) bad_usage("--never-dither is for MKI files");

    read_png(files[0], picture);
    std::vector<uint8_t> file;
    try {
        if (mki_kind) {
            // MkiPicture carries no size, so a wrong shape must be caught here: 800 x 320 also has
            // 256,000 pixels.
            if (picture.width != magenc::mki_width || picture.height != magenc::mki_height)
                fail(std::string(files[0]) + ": an MKI picture is 640 x 400");
            magenc::MkiPicture mki;
            mki.kind_b = mki_kind == 'B';
            mki.line_200 = picture.line_200;
            mki.never_dither = never_dither;
            mki.palette = picture.palette;
            mki.pixels = picture.pixels;
            mki.text = picture.comment;
            file = magenc::encode_mki(mki);
        } else {
            file = magenc::encode(picture, options);
        }
    } catch (const std::invalid_argument& e) {
        fail(e.what());
    }
    // Opened only after encoding succeeded, so a refused picture leaves an existing output file
    // untouched.
    std::FILE* out = std::fopen(files[1], "wb");
    // fclose is checked too, because buffered bytes may only reach the disk there.
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0)
        fail(std::string(files[1]) + ": cannot write");
    return 0;
}
