// SPDX-License-Identifier: GPL-3.0-or-later
// The window drawn on the X server directly (xcb): the picture scaled by
// the processor into shared memory (MIT-SHM) that the server copies into
// the window, or sent in PutImage requests where the server is not on this
// machine; the keyboard read through xkbcommon.
#pragma once

#include <cstdint>
#include <memory>

#include "host/window.h"

namespace host {

// True when the X server of DISPLAY accepts the connection and has a
// screen of 32-bit true colour pixels; the connection is then kept for the
// window.
bool x11_display_available();

// The window system for a WindowFrontEnd (x11_display_available first).
std::unique_ptr<WindowSystem> make_x11_window_system();

// A key as the X keyboard's symbol for it (keysym) and the modifiers held
// (the core state mask: Shift 1, Control 4, Mod1 (Alt) 8) name it.
PressedKey x11_pressed_key(uint32_t keysym, uint16_t state);

}  // namespace host
