// quelo-convert: MAG and MKI pictures to PNG files, or what their headers
// say (--info).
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
#include "convert/inputs.h"
#include "convert/output_file.h"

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
    enum { keep_rows_option = 256, memory_option };
    static const option long_options[] = {{"output", required_argument, nullptr, 'o'},
                                          {"force", no_argument, nullptr, 'f'},
                                          {"recursive", no_argument, nullptr, 'r'},
                                          {"keep-rows", no_argument, nullptr, keep_rows_option},
                                          {"info", no_argument, nullptr, 'i'},
                                          {"jobs", required_argument, nullptr, 'j'},
                                          {"memory", required_argument, nullptr, memory_option},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, 'V'},
                                          {nullptr, 0, nullptr, 0}};
    convert::Settings settings;
    bool recursive = false, info = false;
    int jobs = int(std::thread::hardware_concurrency());
    uint64_t memory = convert::default_memory_budget();
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":o:frij:hV", long_options, nullptr)) != -1;) {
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
    const convert::RunReport report =
        convert::convert_all(inputs, settings, jobs, budget, isatty(2) != 0, stderr);
    return report.failed > 0 ? 1 : 0;
}
