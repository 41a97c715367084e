// The quelo program: QUELO on the virtual PC.
#include "host/run.h"
#include "viewer/quelo.h"

int main(int argc, char** argv, char** envp) {
    return host::run_on_machine(quelo_main, argc, argv, envp);
}
