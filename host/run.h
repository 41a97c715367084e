// SPDX-License-Identifier: GPL-3.0-or-later
// Running a program of ours on the virtual PC from a host process: read the
// host settings, power the machine on, attach the front end, run the
// program's entry routine with its arguments, and finish the front end.
#pragma once

namespace host {

using ProgramEntry = int (*)(int argc, char** argv);

// The process's exit status: the program's own, or 2 when a host setting is
// bad.  SIGINT, SIGTERM and the front ends' q key end the run as ESC does
// (see ending.h).
int run_on_machine(ProgramEntry entry, int argc, char** argv, char** envp);

// A program's main: --help writes its usage, --version its name and version,
// anything else runs it on the machine.  The process's exit status; after a
// run that SIGINT or SIGTERM ended, the process ends by that signal.
int program_main(const char* name, const char* usage, ProgramEntry entry, int argc, char** argv,
                 char** envp);

}  // namespace host
