// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux conventions of a program's command line, answered by the host
// before the machine is powered on, and the arguments as the DOS side holds
// them.
#pragma once

#include <string>
#include <vector>

namespace host {

// What the process should do with its command line.
struct CommandLine {
    enum class Action { run, help, version };
    Action action = Action::run;
};

// "--help" or "--version" as the sole argument; anything else runs the
// program (where "--" keeps the program's own meaning).
CommandLine read_command_line(int argc, char** argv);

// Writes text to standard output and returns 0, the exit status of --help.
int print_help(const char* text);
// Writes "NAME VERSION" and a line feed to standard output; returns 0.
int print_version(const char* name);

// The arguments and environment strings as a Japanese DOS holds them: each
// converted from UTF-8 to code page 932, or unchanged when it does not convert.
std::vector<std::string> dos_strings(int count, char** strings);

}  // namespace host
