// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs of QUELO on the virtual PC with nothing shown: the input gives
// the adapter, the command line, the QUELO variable, a keystroke script and
// one to three files.
//
// Input, four lines and then the files:
//   line 1  the adapter profile's name, and optionally a space and the
//           clock's start in hundredths of a second since midnight; a name
//           that is no profile chooses one by the sum of its bytes
//   line 2  the command-line words, separated by spaces or tabs (at most
//           126 bytes, as a DOS command line holds)
//   line 3  "=" and the value of QUELO; any other line: QUELO is not set
//   line 4  a keystroke script (see the README); one that cannot be read is none
//   then    up to three files, separated by the line "%%%%": each is a line
//           with its name and then its bytes.  A name line "lzh NAME",
//           "zip NAME" or "rar NAME" makes the file an archive NAME of
//           members: its bytes are up to eight members separated by the
//           line "%%", each a line with the member's name and then its
//           bytes.  The name line's first byte chooses how the member is
//           stored (LZH: header level 0, 1 or 2, by its value modulo 3, so
//           "0", "1", "2"; ZIP: bit 0 deflated, bit 1 the UTF-8 flag, so
//           "0" to "3"; RAR: bit 0 a wrong CRC), the rest of it is the name
//           as stored, "..", separators and all.
// The files are written into a directory of this process under /dev/shm,
// which is the current directory of the run.  Words and names are kept
// inside it: a name holds no directory separator, and no word has a ".." or
// begins with a backslash (an absolute path on the host).
//
// Nobody types: a key wait is answered by a space key at once, and a timed
// wait that has run for 10 seconds of the virtual clock gets a space key too.
// A run must end within call_budget calls into the machine; one that does
// not stops with CallBudgetSpent, a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/tests/archive_writer.h"
#include "common/settings.h"
#include "common/shared.h"
#include "decode/dither.h"
#include "display/screen.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "viewer/quelo.h"
#include "viewer/slideshow.h"

namespace {

constexpr uint64_t call_budget = 64'000'000;
constexpr std::size_t command_line_bytes = 126;
constexpr std::size_t max_files = 3;
constexpr std::size_t max_name_bytes = 64;
constexpr std::size_t max_members = 8;
constexpr int32_t wait_cut_centis = 1000;

class Nobody : public pc::FrontEnd {
public:
    void console_write(int, const uint8_t*, std::size_t) override {}
    void wait_begins() override { wait_start = pc::clock_centis(); }
    // Only a timed wait moves the virtual clock while it polls the keyboard.
    void idle() override {
        int32_t passed = pc::clock_centis() - wait_start;
        if (passed < 0) passed += 8'640'000;
        if (passed >= wait_cut_centis) {
            pc::type_key(0x39, ' ');
            wait_start = pc::clock_centis();
        }
    }
    int32_t wait_start = 0;
};
Nobody nobody;

std::string scratch;
std::vector<std::string> written;  // names of the files of the last input
std::vector<std::string> adapters;

uint64_t most_calls = 0;  // of one run, reported at the end against the budget

void finish() {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::fprintf(
        stderr, "quelo_fuzz: the longest run made %llu calls into the machine (budget %llu)\n",
        static_cast<unsigned long long>(most_calls), static_cast<unsigned long long>(call_budget));
}

std::string_view take_line(std::string_view& rest) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

bool is_separator(char c) {
    return c == ' ' || c == '\t';
}

// Keeps a word inside the scratch directory.
void confine(std::string& word) {
    for (std::size_t i = 0; i + 1 < word.size(); ++i)
        if (word[i] == '.' && word[i + 1] == '.') word[i + 1] = '_';
    if (!word.empty() && word[0] == '\\') word[0] = '_';
    if (!word.empty() && word[0] == '/')
        for (std::size_t i = 1; i < word.size(); ++i)
            if (word[i] == '/' || word[i] == '\\') word[i] = '_';
}

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_separator(text[i])) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    for (std::string& w : words) confine(w);
    return words;
}

// The variable's value, each word kept inside the scratch directory.
std::string confined_value(std::string_view value) {
    std::string out(value);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0 && !is_separator(out[i - 1])) continue;
        std::size_t end = i;
        while (end < out.size() && !is_separator(out[end])) ++end;
        std::string word = out.substr(i, end - i);
        confine(word);
        out.replace(i, end - i, word);
    }
    return out;
}

std::string file_name(std::string_view line, std::size_t index) {
    std::string name;
    for (char c : line.substr(0, max_name_bytes)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '/' || c == '\\' || byte == 0x7F) continue;
        name += c;
    }
    if (name.empty() || name == "." || name == "..") {
        static const char* const defaults[max_files] = {"A.MAG", "B.MKI", "C.MAG"};
        name = defaults[index];
    }
    return name;
}

enum class Packer { lzh, zip, rar };

// The archive an "lzh", "zip" or "rar" file's bytes describe.
std::string archive_of(Packer packer, std::string_view rest) {
    std::vector<archive_writer::LzhMember> lzh_members;
    std::vector<archive_writer::ZipMember> zip_members;
    std::vector<archive_writer::RarMember> rar_members;
    for (std::size_t i = 0; i < max_members && !rest.empty(); ++i) {
        std::size_t end = rest.find("\n%%\n");
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 4);
        std::string_view line = take_line(part);
        auto how = line.empty() ? 0u : static_cast<unsigned char>(line[0]);
        std::string name(line.empty() ? line : line.substr(1, max_name_bytes));
        switch (packer) {
            case Packer::lzh:
                lzh_members.emplace_back(name, std::string(part), static_cast<int>(how % 3));
                break;
            case Packer::zip:
                zip_members.emplace_back(name, std::string(part), (how & 2) != 0, (how & 1) != 0);
                break;
            case Packer::rar:
                rar_members.emplace_back(name, std::string(part));
                rar_members.back().bad_crc = (how & 1) != 0;
                break;
        }
    }
    switch (packer) {
        case Packer::lzh:
            return archive_writer::as_string(archive_writer::lzh(lzh_members));
        case Packer::zip:
            return archive_writer::as_string(archive_writer::zip(zip_members));
        case Packer::rar:
            break;
    }
    return archive_writer::as_string(archive_writer::rar(rar_members));
}

void write_file(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The program's records as they are when a program starts.
void clear_records() {
    settings = Settings{};
    screen = Screen{};
    abort_requested = 0;
    file_image = nullptr;
    file_length = 0;
    file_kind = 0;
    mag_header = 0;
    path_directory = nullptr;
    plane_row = nullptr;
    row_ring = nullptr;
    flag_line = nullptr;
    dither_state = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = "/dev/shm/quelo-fuzz-" + std::to_string(getpid());
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    std::atexit(finish);
    adapters = pc::adapter_names();
    std::string error;
    if (!pc::boot(pc::BootOptions{}, &error)) __builtin_trap();
    pc::attach(&nobody);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view adapter_line = take_line(rest);
    std::string_view command_line = take_line(rest).substr(0, command_line_bytes);
    std::string_view variable_line = take_line(rest);
    std::string_view keys_line = take_line(rest);

    pc::BootOptions options;
    options.virtual_clock = true;
    options.clock_start_centis = 12 * 360'000;
    std::string_view name = adapter_line.substr(0, adapter_line.find(' '));
    if (name.size() < adapter_line.size()) {
        int32_t start = std::atoi(std::string(adapter_line.substr(name.size() + 1)).c_str());
        if (start >= 0) options.clock_start_centis = start;
    }
    options.adapter = adapters[0];
    if (pc::adapter_exists(name)) {
        options.adapter = std::string(name);
    } else {
        unsigned sum = 0;
        for (char c : name) sum += static_cast<unsigned char>(c);
        options.adapter = adapters[sum % adapters.size()];
    }
    if (!variable_line.empty() && variable_line[0] == '=')
        options.environment.push_back("QUELO=" + confined_value(variable_line.substr(1)));

    // The run's current directory is the scratch directory; libFuzzer's own
    // paths between runs are relative to the one it started in.
    std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
    for (const std::string& old : written) std::remove(old.c_str());
    written.clear();
    for (std::size_t i = 0; i < max_files && !rest.empty(); ++i) {
        std::size_t end = rest.find("\n%%%%\n");
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 6);
        std::string_view line = take_line(part);
        std::string_view kind = line.substr(0, 4);
        bool archive = kind == "lzh " || kind == "zip " || kind == "rar ";
        std::string file = file_name(archive ? line.substr(4) : line, i);
        if (archive) {
            Packer packer = kind == "lzh "   ? Packer::lzh
                            : kind == "zip " ? Packer::zip
                                             : Packer::rar;
            write_file(file, archive_of(packer, part));
        } else {
            write_file(file, part);
        }
        written.push_back(file);
    }

    std::string error;
    if (!pc::reset(options, &error)) __builtin_trap();
    if (!pc::load_key_script(keys_line, &error)) pc::load_key_script("", &error);
    nobody.wait_start = pc::clock_centis();
    clear_records();

    std::vector<std::string> words = {"QUELO"};
    for (std::string& w : words_of(command_line)) words.push_back(std::move(w));
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pc::set_call_budget(call_budget);
    try {
        quelo_main(static_cast<int>(words.size()), argv.data());
    } catch (const pc::CallBudgetSpent&) {
        std::fprintf(stderr, "quelo_fuzz: the run made more than %llu calls into the machine\n",
                     static_cast<unsigned long long>(call_budget));
        __builtin_trap();
    }
    uint64_t calls = call_budget - pc::call_budget_left();
    if (calls > most_calls) most_calls = calls;
    pc::set_call_budget(pc::no_call_budget);
    pc::far_free(file_image);
    file_image = nullptr;
    std::filesystem::current_path(home);
    return 0;
}
