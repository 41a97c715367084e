// The quelo program: QUELO on the virtual PC.
#include "host/command_line.h"
#include "host/run.h"
#include "viewer/quelo.h"
#include "viewer/startup.h"

int main(int argc, char** argv, char** envp) {
    switch (host::read_command_line(argc, argv).action) {
        case host::CommandLine::Action::help:
            return host::print_help(usage_text);
        case host::CommandLine::Action::version:
            return host::print_version("quelo");
        case host::CommandLine::Action::run:
            break;
    }
    return host::run_on_machine(quelo_main, argc, argv, envp);
}
