// SPDX-License-Identifier: GPL-3.0-or-later
// The window drawn by SDL2: on a Wayland compositor, and wherever SDL is
// asked for (SDL_VIDEODRIVER set, an input method named in XMODIFIERS).
#pragma once

#include <memory>

#include "host/window.h"

namespace host {

// True when SDL's video starts on a display server it is meant for here; it
// then stays started.
bool sdl_display_available();

// The window system for a WindowFrontEnd (SDL's video started).
std::unique_ptr<WindowSystem> make_sdl_window_system();

// The key SDL reports, as the window systems name it alike.
PressedKey sdl_pressed_key(int32_t sdl_keycode, uint16_t sdl_modifiers);

}  // namespace host
