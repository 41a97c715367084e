// SPDX-License-Identifier: GPL-3.0-or-later
// The vbelist program: VBELIST on the virtual PC.
#include "host/run.h"
#include "vbelist/vbelist.h"

namespace {

const char vbelist_usage[] =
    "VBELIST: lists the VESA BIOS's controller information and video modes\n"
    "Usage:  VBELIST\n"
    "  No options; arguments are ignored.  A 16-colour mode it lists (memory model\n"
    "  planar, 4 bits per pixel) can be given to QUELO's option -#, such as -#260.\n";

}  // namespace

int main(int argc, char** argv, char** envp) {
    return host::program_main("vbelist", vbelist_usage, vbelist_main, argc, argv, envp);
}
