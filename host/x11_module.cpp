// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-x11.so: the window front end drawn on the X server (xcb), as a loadable module.
#include "host/front_end_module.h"
#include "host/window_x11.h"

namespace {

bool available() {
    return host::x11_display_available();
}
pc::FrontEnd* create() {
    return new host::WindowFrontEnd(host::make_x11_window_system());
}
bool finish(pc::FrontEnd* front_end) {
    return static_cast<host::WindowFrontEnd*>(front_end)->finish();
}
void destroy(pc::FrontEnd* front_end) {
    delete static_cast<host::WindowFrontEnd*>(front_end);
}

}  // namespace

extern "C" const host::FrontEndModule quelo_front_end_module = {
    host::front_end_module_interface, QUELO_VERSION, available, create, finish, destroy};
