// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-convert: MAG and MKI pictures to PNG files, or what their headers
// say (--info); with --to, PNG, MAG and MKI pictures to MAG or MKI files.
#include <getopt.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "convert/batch.h"
#include "convert/budget.h"
#include "convert/encode_job.h"
#include "convert/inputs.h"
#include "convert/job.h"
#include "convert/output_file.h"
#include "convert/run.h"

namespace {

const char usage_text[] =
    "Usage: quelo-convert [OPTION]... FILE...\n"
    "Converts MAG and MKI pictures into PNG files: each NAME.mag (or .mki) beside it\n"
    "as NAME.png, or into the directory DIR.  The PNG is indexed with the picture's\n"
    "palette and carries its comment and user name as text.  A directory's pictures\n"
    "are converted, found by their content whatever their names; so are an LZH or\n"
    "ZIP archive's, into a folder of the archive's name beside it (or under DIR).\n"
    "\"-\" reads standard input and writes the PNG to standard output.\n"
    "\n"
    "  -o, --output=DIR   write the PNG files into DIR (made when missing), laid out\n"
    "                     as in the directories and archives named\n"
    "  -f, --force        replace existing files (else they are left as they are)\n"
    "  -r, --recursive    take the pictures in subdirectories too, and in the\n"
    "                     archives found in the directories\n"
    "      --keep-rows    a 200-line picture keeps its own rows, and the PNG records\n"
    "                     its pixels as twice as tall as wide (default: each row\n"
    "                     twice, as the PC's screen showed it)\n"
    "  -i, --info         print what each file's header says; write nothing\n"
    "\n"
    "  -t, --to=FORMAT    the other way: PNG, MAG and MKI pictures into MAG or MKI\n"
    "                     files (FORMAT mag or mki), each NAME.png as NAME.mag, as\n"
    "                     small as the format allows, with the PNG's Comment and\n"
    "                     Author (or the picture's own comment and user name)\n"
    "      --colours=N    at most N colours: 1-16 a 16-colour file, 17-256 a\n"
    "                     256-colour MAG (default: a picture's own, 16 for a PNG\n"
    "                     that is not indexed); an indexed picture whose indices\n"
    "                     fit keeps them and its palette exactly\n"
    "      --palette=P    colours chosen of 4096 (4 bits a channel, the PC-98's;\n"
    "                     the default) or full (8 bits a channel)\n"
    "      --dither=D     diffusion (the default), ordered or none, for chosen colours\n"
    "      --position=X,Y the MAG picture's top left pixel (default 0,0)\n"
    "      --line-200     a 200-line picture: every other row of the PNG is stored\n"
    "                     and each is shown twice (a PNG whose pixels are twice as\n"
    "                     tall as wide is taken as it stands)\n"
    "      --user=NAME    the user name (UTF-8, 18 bytes in code page 932)\n"
    "      --comment=TEXT the comment (UTF-8); of an MKI file its header text of\n"
    "                     23 bytes in code page 932\n"
    "      --kind=K       the MKI kind: A (\"MAKI01A \") or B (default: the smaller)\n"
    "  -j, --jobs=N       convert N files at once (default: one per processor)\n"
    "      --memory=SIZE  the memory the files at once may take, a quarter for\n"
    "                     the files read and the rest for the pictures decoded;\n"
    "                     SIZE in bytes or with K, M or G (default: 2G, or half\n"
    "                     the memory of a machine with less than 4G)\n"
    "  -h, --help         print this help and exit\n"
    "  -V, --version      print the version and exit\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed or was\n"
    "damaged (what it holds is converted all the same), 2 for a wrong command line.\n";

int usage_error(const std::string& what) {
    std::fprintf(stderr, "quelo-convert: %s\nTry 'quelo-convert --help'.\n", what.c_str());
    return 2;
}

bool make_directories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    enum {
        keep_rows_option = 256,
        colours_option,
        palette_option,
        dither_option,
        position_option,
        line_200_option,
        user_option,
        comment_option,
        kind_option,
        memory_option
    };
    static const option long_options[] = {{"output", required_argument, nullptr, 'o'},
                                          {"force", no_argument, nullptr, 'f'},
                                          {"recursive", no_argument, nullptr, 'r'},
                                          {"keep-rows", no_argument, nullptr, keep_rows_option},
                                          {"info", no_argument, nullptr, 'i'},
                                          {"to", required_argument, nullptr, 't'},
                                          {"colours", required_argument, nullptr, colours_option},
                                          {"colors", required_argument, nullptr, colours_option},
                                          {"palette", required_argument, nullptr, palette_option},
                                          {"dither", required_argument, nullptr, dither_option},
                                          {"position", required_argument, nullptr, position_option},
                                          {"line-200", no_argument, nullptr, line_200_option},
                                          {"user", required_argument, nullptr, user_option},
                                          {"comment", required_argument, nullptr, comment_option},
                                          {"kind", required_argument, nullptr, kind_option},
                                          {"jobs", required_argument, nullptr, 'j'},
                                          {"memory", required_argument, nullptr, memory_option},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, 'V'},
                                          {nullptr, 0, nullptr, 0}};
    convert::Settings settings;
    convert::EncodeSettings encode;
    bool recursive = false, info = false, to = false;
    const char* encode_only = nullptr;  // an option of --to's, for the message without it
    int jobs = int(std::thread::hardware_concurrency());
    uint64_t memory = convert::default_memory_budget();
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":o:frij:t:hV", long_options, nullptr)) != -1;) {
        switch (c) {
            case 'o':
                settings.out_dir = optarg;
                break;
            case 'f':
                settings.force = true;
                break;
            case 'r':
                recursive = true;
                break;
            case keep_rows_option:
                settings.keep_rows = true;
                break;
            case 'i':
                info = true;
                break;
            case 't':
                if (std::strcmp(optarg, "mag") == 0)
                    encode.format = picture::Format::mag;
                else if (std::strcmp(optarg, "mki") == 0)
                    encode.format = picture::Format::mki_a;
                else
                    return usage_error(std::string("--to takes mag or mki, not '") + optarg + "'");
                to = true;
                break;
            case colours_option: {
                char* end = nullptr;
                const long n = std::strtol(optarg, &end, 10);
                if (*optarg == '\0' || *end != '\0' || n < 1 || n > 256)
                    return usage_error(std::string("not a number of colours (1-256): '") + optarg +
                                       "'");
                encode.colours = int(n);
                encode_only = "--colours";
                break;
            }
            case palette_option:
                if (std::strcmp(optarg, "4096") == 0)
                    encode.palette_4096 = true;
                else if (std::strcmp(optarg, "full") == 0)
                    encode.palette_4096 = false;
                else
                    return usage_error(std::string("--palette takes 4096 or full, not '") + optarg +
                                       "'");
                encode_only = "--palette";
                break;
            case dither_option:
                if (std::strcmp(optarg, "none") == 0)
                    encode.dither = convert::Dither::none;
                else if (std::strcmp(optarg, "ordered") == 0)
                    encode.dither = convert::Dither::ordered;
                else if (std::strcmp(optarg, "diffusion") == 0)
                    encode.dither = convert::Dither::diffusion;
                else
                    return usage_error(
                        std::string("--dither takes none, ordered or diffusion, not '") + optarg +
                        "'");
                encode_only = "--dither";
                break;
            case position_option: {
                int x = 0, y = 0, used = 0;
                if (std::sscanf(optarg, "%d,%d%n", &x, &y, &used) != 2 || optarg[used] != '\0' ||
                    x < 0 || y < 0 || x > 1023 || y > 1023)
                    return usage_error(std::string("--position takes X,Y of 0 to 1023, not '") +
                                       optarg + "'");
                encode.position_given = true;
                encode.x = x;
                encode.y = y;
                encode_only = "--position";
                break;
            }
            case line_200_option:
                encode.line_200 = true;
                encode_only = "--line-200";
                break;
            case user_option:
                encode.user_given = true;
                encode.user = optarg;
                encode_only = "--user";
                break;
            case comment_option:
                encode.comment_given = true;
                encode.comment = optarg;
                encode_only = "--comment";
                break;
            case kind_option:
                if ((optarg[0] == 'A' || optarg[0] == 'a' || optarg[0] == 'B' ||
                     optarg[0] == 'b') &&
                    optarg[1] == '\0')
                    encode.mki_kind = char(optarg[0] & ~0x20);
                else
                    return usage_error(std::string("--kind takes A or B, not '") + optarg + "'");
                encode_only = "--kind";
                break;
            case 'j': {
                char* end = nullptr;
                const long n = std::strtol(optarg, &end, 10);
                if (*optarg == '\0' || *end != '\0' || n < 1 || n > 1024)
                    return usage_error(std::string("not a number of jobs: '") + optarg + "'");
                jobs = int(n);
                break;
            }
            case memory_option:
                if (!convert::parse_size(optarg, &memory))
                    return usage_error(std::string("not a size of memory: '") + optarg + "'");
                break;
            case 'h':
                std::fputs(usage_text, stdout);
                return 0;
            case 'V':
                std::puts("quelo-convert " QUELO_VERSION);
                return 0;
            case ':':
                return usage_error(std::string("option '") + argv[optind - 1] +
                                   "' needs an argument");
            default:
                if (optopt)
                    return usage_error(std::string("unknown option '-") + char(optopt) + "'");
                return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    std::vector<std::string> operands(argv + optind, argv + argc);
    if (encode_only && !to) return usage_error(std::string(encode_only) + " goes with --to");
    if (to && info) return usage_error("--info and --to do not go together");
    if (to && settings.keep_rows) return usage_error("--keep-rows is for PNG files, not with --to");
    if (to && encode.format != picture::Format::mag && encode.colours > 16)
        return usage_error("--to mki takes at most 16 colours");
    if (to && encode.format == picture::Format::mag && encode.mki_kind)
        return usage_error("--kind is for --to mki");
    if (to && encode.format != picture::Format::mag && encode.position_given)
        return usage_error("--position is for --to mag: an MKI picture lies at 0,0");
    // A picture's buffers (the file, its indices, zlib's state) are a few
    // hundred kilobytes each: taken from the heap, not mapped and unmapped
    // for every file, since each unmapping stops every thread's processor.
    // Those of large pictures are mapped, so that their memory goes back
    // when they are done, as the memory budget counts it.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // The jobs' threads need little stack (nothing in them recurses): 1 MiB
    // each, not the 8 of the stack's limit, leaves the address space to
    // the pictures where it is bounded.
    pthread_attr_t thread_attributes;
    if (pthread_attr_init(&thread_attributes) == 0) {
        pthread_attr_setstacksize(&thread_attributes, 1 << 20);
        pthread_setattr_default_np(&thread_attributes);
        pthread_attr_destroy(&thread_attributes);
    }
    if (operands.empty()) return usage_error("no files given");
    size_t dashes = 0;
    for (const std::string& operand : operands) dashes += operand == "-";
    if (dashes > 1) return usage_error("standard input ('-') named more than once");
    jobs = std::min(std::max(jobs, 1), 64);

    std::vector<convert::Input> inputs;
    try {
        inputs = convert::gather_inputs(operands, recursive);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quelo-convert: %s\n", convert::not_enough_memory);
        return 1;
    }
    // Pictures on every processor at once: each one's colours chosen on one.
    if (jobs > 1 && inputs.size() > 1) encode.quantise_threads = 1;
    convert::MemoryBudget budget(memory);

    if (info) {
        const convert::RunReport report =
            convert::describe_all(inputs, jobs, budget, stdout, stderr);
        return report.failed > 0 ? 1 : 0;
    }

    if (!settings.out_dir.empty() && !make_directories(settings.out_dir)) {
        std::fprintf(stderr, "quelo-convert: %s: cannot make the directory: %s\n",
                     settings.out_dir.c_str(), std::strerror(errno));
        return 1;
    }
    settings.mode = convert::new_file_mode();
    convert::remove_temporary_files_on_signals();
    const convert::RunReport report = convert::convert_all(
        inputs, settings, jobs, budget, isatty(2) != 0, stderr, to ? &encode : nullptr);
    return report.failed > 0 ? 1 : 0;
}
