// The vbelist program: VBELIST on the virtual PC.
#include "host/run.h"
#include "vbelist/vbelist.h"

int main(int argc, char** argv, char** envp) {
    return host::run_on_machine(vbelist_main, argc, argv, envp);
}
