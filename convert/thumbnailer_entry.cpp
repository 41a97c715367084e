// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-thumbnailer: the thumbnail of a MAG or MKI picture, for the
// desktop's thumbnail services (the quelo.thumbnailer entry runs it).
//   quelo-thumbnailer [-u URI] -s SIZE INPUT OUTPUT
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "convert/info.h"
#include "convert/output_file.h"
#include "convert/read_file.h"
#include "convert/thumbnail.h"
#include "picture/picture.h"

namespace {

const char usage_text[] =
    "Usage: quelo-thumbnailer [-u URI] -s SIZE INPUT OUTPUT\n"
    "Writes the thumbnail of the MAG or MKI picture INPUT into the PNG file OUTPUT:\n"
    "the picture in full colour as the PC's screen showed it, its longer side made\n"
    "SIZE pixels (never larger than the picture) by averaging, with the keys of the\n"
    "freedesktop thumbnail convention (URI: the file's, unless -u gives it).\n"
    "\n"
    "  -s, --size=SIZE    the longest side of the thumbnail (default 256)\n"
    "  -u, --uri=URI      the URI of the file the thumbnail stands for\n"
    "  -h, --help         print this help and exit\n"
    "  -V, --version      print the version and exit\n"
    "\n"
    "OUTPUT is written into, not replaced (a thumbnail service may hold it open).\n"
    "\n"
    "Exit status: 0 when the thumbnail was written, 1 when INPUT is no picture or\n"
    "OUTPUT cannot be written (no part of a thumbnail is left then), 2 for a wrong\n"
    "command line.\n";

int usage_error(const std::string& what) {
    std::fprintf(stderr, "quelo-thumbnailer: %s\nTry 'quelo-thumbnailer --help'.\n", what.c_str());
    return 2;
}

int fail(const std::string& name, const std::string& what) {
    std::fprintf(stderr, "quelo-thumbnailer: %s: %s\n", convert::printable(name).c_str(),
                 what.c_str());
    return 1;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    const std::string dir = cwd;
    return (dir == "/" ? "" : dir) + "/" + path;
}

// Reads the picture (as far as it can use), makes its thumbnail and
// writes it into the output.
int make(const std::string& input_path, const std::string& output_path, int size,
         const std::string& uri) {
    std::vector<uint8_t> data;
    std::string error;
    const convert::ReadStatus read = convert::read_picture_file(input_path, {}, &data, &error);
    if (read == convert::ReadStatus::failed) return fail(input_path, error);
    picture::Picture picture;
    const picture::Result result = picture::decode(data.data(), data.size(), &picture);
    if (!result) {
        return fail(input_path, result.error == picture::Error::not_a_picture
                                    ? "not a MAG or MKI picture"
                                    : result.message);
    }

    convert::Source source;
    source.format = picture.header.format;
    struct stat info;
    if (stat(input_path.c_str(), &info) == 0) {
        source.mtime = info.st_mtim.tv_sec;
        source.size = info.st_size;
    } else {
        source.size = (long long)data.size();
    }
    source.uri = uri.empty() ? convert::file_uri(absolute(input_path)) : uri;
    data = {};

    const convert::Thumbnail thumbnail = convert::make_thumbnail(picture, size);
    picture = {};
    const png::PngImage image = convert::thumbnail_png(thumbnail, source);
    char* buffer = nullptr;
    size_t length = 0;
    FILE* memory = open_memstream(&buffer, &length);
    if (!memory) throw std::bad_alloc();
    const bool made = png::write_png(memory, image, &error);
    const bool closed = std::fclose(memory) == 0;
    const std::string png = made && closed ? std::string(buffer, length) : std::string();
    std::free(buffer);
    if (!made || !closed) return fail(output_path, "cannot write: " + error);
    if (!convert::write_in_place(output_path, png, convert::new_file_mode(), &error))
        return fail(output_path, "cannot write: " + error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    static const option long_options[] = {{"size", required_argument, nullptr, 's'},
                                          {"uri", required_argument, nullptr, 'u'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, 'V'},
                                          {nullptr, 0, nullptr, 0}};
    int size = 256;
    std::string uri;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":s:u:hV", long_options, nullptr)) != -1;) {
        switch (c) {
            case 's': {
                char* end = nullptr;
                const long n = std::strtol(optarg, &end, 10);
                if (*optarg == '\0' || *end != '\0' || n < 1 || n > 65536)
                    return usage_error(std::string("not a size: '") + optarg + "'");
                size = int(n);
                break;
            }
            case 'u':
                uri = optarg;
                break;
            case 'h':
                std::fputs(usage_text, stdout);
                return 0;
            case 'V':
                std::puts("quelo-thumbnailer " QUELO_VERSION);
                return 0;
            case ':':
                return usage_error(std::string("option '") + argv[optind - 1] +
                                   "' needs an argument");
            default:
                return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (argc - optind != 2) return usage_error("give one INPUT and one OUTPUT");
    const std::string input_path = argv[optind], output_path = argv[optind + 1];

    try {
        return make(input_path, output_path, size, uri);
    } catch (const std::bad_alloc&) {
        return fail(input_path, "not enough memory");
    }
}
