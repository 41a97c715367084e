// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "host/window.h"
#include "host/window_sdl.h"
#include "host/window_x11.h"

namespace {

using host::BiosKey;
using host::WindowKey;
using Kind = WindowKey::Kind;

// X's core modifier bits.
constexpr uint16_t x_shift = 1, x_ctrl = 4, x_alt = 8;

struct KeyCase {
    const char* what;
    SDL_Keycode key;  // as SDL reports it
    uint16_t modifiers;
    uint32_t keysym;  // as the X keyboard reports it
    uint16_t state;
    Kind kind;
    uint8_t scan, character;
};

TEST(WindowKeys, KeysAsThePcKeyboardSendsThem) {
    const KeyCase cases[] = {
        {"ESC", SDLK_ESCAPE, KMOD_NONE, XKB_KEY_Escape, 0, Kind::key, 0x01, 0x1B},
        {"TAB", SDLK_TAB, KMOD_NONE, XKB_KEY_Tab, 0, Kind::key, 0x0F, 0x09},
        {"Shift-TAB", SDLK_TAB, KMOD_LSHIFT, XKB_KEY_ISO_Left_Tab, x_shift, Kind::key, 0x0F, 0x00},
        {"Enter", SDLK_RETURN, KMOD_NONE, XKB_KEY_Return, 0, Kind::key, 0x1C, 0x0D},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, XKB_KEY_KP_Enter, 0, Kind::key, 0x1C, 0x0D},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, XKB_KEY_BackSpace, 0, Kind::key, 0x0E, 0x08},
        {"up", SDLK_UP, KMOD_NONE, XKB_KEY_Up, 0, Kind::key, 0x48, 0},
        {"down", SDLK_DOWN, KMOD_NONE, XKB_KEY_Down, 0, Kind::key, 0x50, 0},
        {"left", SDLK_LEFT, KMOD_NONE, XKB_KEY_Left, 0, Kind::key, 0x4B, 0},
        {"right", SDLK_RIGHT, KMOD_NONE, XKB_KEY_Right, 0, Kind::key, 0x4D, 0},
        {"Home", SDLK_HOME, KMOD_NONE, XKB_KEY_Home, 0, Kind::key, 0x47, 0},
        {"End", SDLK_END, KMOD_NONE, XKB_KEY_End, 0, Kind::key, 0x4F, 0},
        {"Page Up", SDLK_PAGEUP, KMOD_NONE, XKB_KEY_Prior, 0, Kind::key, 0x49, 0},
        {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, XKB_KEY_Next, 0, Kind::key, 0x51, 0},
        {"Insert", SDLK_INSERT, KMOD_NONE, XKB_KEY_Insert, 0, Kind::key, 0x52, 0},
        {"Delete", SDLK_DELETE, KMOD_NONE, XKB_KEY_Delete, 0, Kind::key, 0x53, 0},
        {"F1", SDLK_F1, KMOD_NONE, XKB_KEY_F1, 0, Kind::key, 0x3B, 0},
        {"F10", SDLK_F10, KMOD_NONE, XKB_KEY_F10, 0, Kind::key, 0x44, 0},
        {"Ctrl-C", SDLK_c, KMOD_LCTRL, XKB_KEY_c, x_ctrl, Kind::key, 0x2E, 0x03},
        {"Ctrl-Z", SDLK_z, KMOD_RCTRL, XKB_KEY_z, x_ctrl, Kind::key, 0x2C, 0x1A},
        {"Ctrl-Shift-Z", SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, XKB_KEY_Z, x_ctrl | x_shift, Kind::key,
         0x2C, 0x1A},
        {"Alt-X", SDLK_x, KMOD_LALT, XKB_KEY_x, x_alt, Kind::key, 0x2D, 0},
        {"Ctrl-Break", SDLK_PAUSE, KMOD_LCTRL, XKB_KEY_Break, x_ctrl, Kind::ctrl_break, 0, 0},
        {"Ctrl-Scroll Lock", SDLK_SCROLLLOCK, KMOD_LCTRL, XKB_KEY_Scroll_Lock, x_ctrl,
         Kind::ctrl_break, 0, 0},
        {"Pause alone", SDLK_PAUSE, KMOD_NONE, XKB_KEY_Pause, 0, Kind::none, 0, 0},
        {"a letter alone comes as text", SDLK_a, KMOD_NONE, XKB_KEY_a, 0, Kind::none, 0, 0},
        {"F11 is the host's", SDLK_F11, KMOD_NONE, XKB_KEY_F11, 0, Kind::fullscreen, 0, 0},
        {"Alt+Enter is the host's", SDLK_RETURN, KMOD_LALT, XKB_KEY_Return, x_alt, Kind::fullscreen,
         0, 0},
        {"F12 is the host's", SDLK_F12, KMOD_NONE, XKB_KEY_F12, 0, Kind::screenshot, 0, 0},
        {"q is the host's", SDLK_q, KMOD_NONE, XKB_KEY_q, 0, Kind::quit, 0, 0},
        {"Shift-Q too", SDLK_q, KMOD_LSHIFT, XKB_KEY_Q, x_shift, Kind::quit, 0, 0},
        {"Ctrl-Q is the program's", SDLK_q, KMOD_LCTRL, XKB_KEY_q, x_ctrl, Kind::key, 0x10, 0x11},
        {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, XKB_KEY_Shift_L, x_shift, Kind::none, 0, 0},
    };
    for (const KeyCase& c : cases) {
        WindowKey sdl = host::window_key(host::sdl_pressed_key(c.key, c.modifiers));
        WindowKey x = host::window_key(host::x11_pressed_key(c.keysym, c.state));
        for (const WindowKey& k : {sdl, x}) {
            const char* path = &k == &sdl ? "SDL" : "X11";
            EXPECT_EQ(k.kind, c.kind) << c.what << ", " << path;
            EXPECT_EQ(k.scan, c.scan) << c.what << ", " << path;
            EXPECT_EQ(k.character, c.character) << c.what << ", " << path;
        }
    }
}

TEST(WindowKeys, TextAsBiosKeys) {
    struct TextCase {
        const char* text;
        std::vector<BiosKey> keys;
    };
    const TextCase cases[] = {
        {"a", {{0x1E, 'a'}}},
        {"A ", {{0x1E, 'A'}, {0x39, ' '}}},
        {"?1", {{0x35, '?'}, {0x02, '1'}}},
        {"\xe6\x97\xa5", {{0, 0x93}, {0, 0xFA}}},  // a kanji: its two Shift-JIS bytes
        {"\xef\xbd\xb1", {{0, 0xB1}}},             // a half-width katakana: one byte
        {"\xf0\x9f\x98\x80", {}},                  // nothing in code page 932
        {"aqQb", {{0x1E, 'a'}, {0x30, 'b'}}},      // q is the host's key
        {"\r\x1b", {}},                            // control characters are keys, not text
    };
    for (const TextCase& c : cases) EXPECT_EQ(host::window_text_keys(c.text), c.keys) << c.text;
}

}  // namespace
