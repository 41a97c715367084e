// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/command_line.h"

#include <cstdio>
#include <cstring>

#include "pc/codepage.h"

#ifndef QUELO_VERSION
#error "QUELO_VERSION must name the version"
#endif

namespace host {

CommandLine read_command_line(int argc, char** argv) {
    CommandLine line;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) line.action = CommandLine::Action::help;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        line.action = CommandLine::Action::version;
    return line;
}

int print_help(const char* text) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int print_version(const char* name) {
    std::printf("%s %s\n", name, QUELO_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::vector<std::string> dos_strings(int count, char** strings) {
    std::vector<std::string> out;
    for (int i = 0; i < count && strings[i] != nullptr; ++i)
        out.push_back(pc::codepage::dos_from_host(strings[i]));
    return out;
}

}  // namespace host
