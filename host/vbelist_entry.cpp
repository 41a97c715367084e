// The vbelist program: VBELIST on the virtual PC.
#include "host/command_line.h"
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
    switch (host::read_command_line(argc, argv).action) {
        case host::CommandLine::Action::help:
            return host::print_help(vbelist_usage);
        case host::CommandLine::Action::version:
            return host::print_version("vbelist");
        case host::CommandLine::Action::run:
            break;
    }
    return host::run_on_machine(vbelist_main, argc, argv, envp);
}
