// SPDX-License-Identifier: GPL-3.0-or-later
// The window and the terminal front ends are loadable modules,
// quelo-window.so and quelo-terminal.so, so that a run loads SDL2, or
// libchafa and GLib, only when it shows the screen in a window or in the
// terminal: `quelo --version` and runs with none or png:DIR load neither.
//
// A module is linked against its own libraries only; what it uses of the PC
// and of the host's core (pc::render, pc::type_key, host::write_screen_png,
// ...) it takes from the program that loads it, which exports them.  It
// defines one thing the program looks up, quelo_front_end_module.
#pragma once

#include "pc/machine.h"

namespace host {

// Raised whenever the table below or the classes it hands over change.
constexpr int front_end_module_interface = 2;

struct FrontEndModule {
    int interface;        // front_end_module_interface of the module's build
    const char* version;  // QUELO_VERSION of the module's build
    // True when the front end can run here: a display server answers (SDL's
    // video starts), or there is a terminal to draw in.
    bool (*available)();
    // The front end, for pc::attach; finish ends its run (the last text out,
    // the window closed or the terminal put back) and is false when the
    // front end failed on the way (the display server went away), destroy
    // deletes it.
    pc::FrontEnd* (*create)();
    bool (*finish)(pc::FrontEnd*);
    void (*destroy)(pc::FrontEnd*);
};

}  // namespace host

// The name a module defines its table under.
#define QUELO_FRONT_END_MODULE_SYMBOL "quelo_front_end_module"
extern "C" const host::FrontEndModule quelo_front_end_module;
