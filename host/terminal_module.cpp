// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-terminal.so: the terminal front end as a loadable module.
#include "host/front_end_module.h"
#include "host/terminal.h"

namespace {

bool available() {
    return host::TerminalFrontEnd::terminal_available();
}
pc::FrontEnd* create() {
    return new host::TerminalFrontEnd();
}
bool finish(pc::FrontEnd* front_end) {
    static_cast<host::TerminalFrontEnd*>(front_end)->finish();
    return true;
}
void destroy(pc::FrontEnd* front_end) {
    delete static_cast<host::TerminalFrontEnd*>(front_end);
}

}  // namespace

extern "C" const host::FrontEndModule quelo_front_end_module = {
    host::front_end_module_interface, QUELO_VERSION, available, create, finish, destroy};
