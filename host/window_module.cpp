// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-window.so: the window front end drawn by SDL2, as a loadable module.
#include "host/front_end_module.h"
#include "host/window_sdl.h"

namespace {

bool available() {
    return host::sdl_display_available();
}
pc::FrontEnd* create() {
    return new host::WindowFrontEnd(host::make_sdl_window_system());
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
