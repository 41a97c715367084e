// quelo-convert: MAG and MKI pictures to PNG files, or what their headers
// say (--info).
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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
    "are converted, found by their content whatever their names.  \"-\" reads standard\n"
    "input and writes the PNG to standard output.\n"
    "\n"
    "  -o, --output=DIR   write the PNG files into DIR (made when missing), laid out\n"
    "                     as in the directories named\n"
    "  -f, --force        replace existing files (else they are left as they are)\n"
    "  -r, --recursive    take the pictures in subdirectories too\n"
    "      --keep-rows    a 200-line picture keeps its own rows, and the PNG records\n"
    "                     its pixels as twice as tall as wide (default: each row\n"
    "                     twice, as the PC's screen showed it)\n"
    "  -i, --info         print what each file's header says; write nothing\n"
    "  -j, --jobs=N       convert N files at once (default: one per processor)\n"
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
    enum { keep_rows_option = 256 };
    static const option long_options[] = {{"output", required_argument, nullptr, 'o'},
                                          {"force", no_argument, nullptr, 'f'},
                                          {"recursive", no_argument, nullptr, 'r'},
                                          {"keep-rows", no_argument, nullptr, keep_rows_option},
                                          {"info", no_argument, nullptr, 'i'},
                                          {"jobs", required_argument, nullptr, 'j'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, 'V'},
                                          {nullptr, 0, nullptr, 0}};
    convert::Settings settings;
    bool recursive = false, info = false;
    int jobs = int(std::thread::hardware_concurrency());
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
    if (operands.empty()) return usage_error("no files given");
    size_t dashes = 0;
    for (const std::string& operand : operands) dashes += operand == "-";
    if (dashes > 1) return usage_error("standard input ('-') named more than once");
    jobs = std::min(std::max(jobs, 1), 64);

    const std::vector<convert::Input> inputs = convert::gather_inputs(operands, recursive);

    if (info) {
        const convert::RunReport report =
            convert::run_all(inputs.size(), jobs, false, stdout, stderr, [&](size_t i) {
                convert::Outcome outcome = convert::describe_input(inputs[i]);
                if (i > 0 && !outcome.out.empty()) outcome.out.insert(0, "\n");
                return outcome;
            });
        return report.failed > 0 ? 1 : 0;
    }

    if (!settings.out_dir.empty() && !make_directories(settings.out_dir)) {
        std::fprintf(stderr, "quelo-convert: %s: cannot make the directory: %s\n",
                     settings.out_dir.c_str(), std::strerror(errno));
        return 1;
    }
    settings.mode = convert::new_file_mode();
    convert::remove_temporary_files_on_signals();

    // Each input's PNG; an input whose PNG is another's fails, so that no
    // run's result depends on which of two files was done first.
    std::vector<std::string> outputs(inputs.size());
    std::vector<long> same_as(inputs.size(), -1);
    std::unordered_map<std::string, size_t> claimed;
    for (size_t i = 0; i < inputs.size(); ++i) {
        outputs[i] =
            inputs[i].path == "-" ? "-" : convert::output_path(inputs[i], settings.out_dir);
        if (outputs[i] == "-") continue;
        auto [at, fresh] = claimed.emplace(outputs[i], i);
        if (!fresh) same_as[i] = long(at->second);
    }

    const convert::RunReport report =
        convert::run_all(inputs.size(), jobs, isatty(2) != 0, stdout, stderr, [&](size_t i) {
            const convert::Input& input = inputs[i];
            if (outputs[i] == "-" && isatty(1)) {
                convert::Outcome outcome;
                outcome.err = convert::message(input.path, "standard output is a terminal");
                return outcome;
            }
            std::string conflict;
            if (same_as[i] >= 0)
                conflict = outputs[i] + " is also the PNG of " + inputs[size_t(same_as[i])].path;
            return convert::convert_input(input, outputs[i], settings, conflict);
        });
    return report.failed > 0 ? 1 : 0;
}
