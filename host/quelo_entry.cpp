// SPDX-License-Identifier: GPL-3.0-or-later
// The quelo program: QUELO on the virtual PC.
#include "host/run.h"
#include "viewer/quelo.h"
#include "viewer/startup.h"

int main(int argc, char** argv, char** envp) {
    return host::program_main("quelo", usage_text, quelo_main, argc, argv, envp);
}
