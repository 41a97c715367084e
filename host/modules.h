// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and loading the front end modules (see front_end_module.h), and
// the question the default display asks before any of them is loaded.
#pragma once

#include <string>
#include <vector>

#include "host/front_end_module.h"

namespace host {

// Where a module is looked for, in this order: the directory of the running
// program (the build tree has build/quelo beside build/quelo-window.so),
// then the module directory of the installed tree reached from there
// (bin/quelo finds lib/quelo/, or the system's library directory's
// quelo/), then that directory as it was configured.
std::vector<std::string> module_directories();

// Loads quelo-NAME.so ("x11", "window" or "terminal") from the first directory
// that holds it.  Null, with a one-line message, when none does, or the
// module cannot be loaded, or it belongs to another build.
const FrontEndModule* load_front_end_module(const std::string& name, std::string* error);

// Whether a display server answers, found out without loading SDL: a
// Wayland compositor listens on WAYLAND_DISPLAY (a name in XDG_RUNTIME_DIR,
// or a path), or an X server on DISPLAY ("[HOST]:N[.S]": the local socket
// /tmp/.X11-unix/XN, in the abstract namespace or the file system, or TCP
// port 6000 + N on HOST).  Null or empty values are not set.
bool display_server_answers(const char* wayland_display, const char* xdg_runtime_dir,
                            const char* display);

// What chooses the window's module: the environment's display servers and
// what the user asks of SDL.  Null or empty values are not set.
struct WindowEnvironment {
    const char* sdl_videodriver = nullptr;
    const char* wayland_display = nullptr;
    const char* xdg_runtime_dir = nullptr;
    const char* display = nullptr;
    const char* xmodifiers = nullptr;     // "@im=NAME": an X input method
    const char* sdl_im_module = nullptr;  // an input method SDL speaks to
    const char* xcomposefile = nullptr;   // a Compose table
    const char* home = nullptr;           // where ~/.XCompose would be
};
WindowEnvironment window_environment();  // from getenv

// The window's modules to try, in this order, until one can run:
//   SDL_VIDEODRIVER set              SDL ("window"), which the user asked for
//   a Wayland compositor answers     SDL, which draws there (and on the X
//                                    server of DISPLAY when it cannot)
//   an X server answers              the X server directly ("x11"), then SDL;
//                                    SDL alone when an input method is named
//                                    (XMODIFIERS "@im=NAME", SDL_IM_MODULE) or
//                                    a Compose table (XCOMPOSEFILE, ~/.XCompose):
//                                    SDL composes and speaks to them
//   none answers                     none
std::vector<std::string> window_modules(const WindowEnvironment& environment);

}  // namespace host
