#include <SDL.h>
#include <gtest/gtest.h>

#include "host/window.h"

namespace {

using host::BiosKey;
using host::WindowKey;
using Kind = WindowKey::Kind;

struct KeyCase {
    const char* what;
    SDL_Keycode key;
    uint16_t modifiers;
    Kind kind;
    uint8_t scan, character;
};

TEST(WindowKeys, KeysAsThePcKeyboardSendsThem) {
    const KeyCase cases[] = {
        {"ESC", SDLK_ESCAPE, KMOD_NONE, Kind::key, 0x01, 0x1B},
        {"TAB", SDLK_TAB, KMOD_NONE, Kind::key, 0x0F, 0x09},
        {"Shift-TAB", SDLK_TAB, KMOD_LSHIFT, Kind::key, 0x0F, 0x00},
        {"Enter", SDLK_RETURN, KMOD_NONE, Kind::key, 0x1C, 0x0D},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, Kind::key, 0x1C, 0x0D},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, Kind::key, 0x0E, 0x08},
        {"up", SDLK_UP, KMOD_NONE, Kind::key, 0x48, 0},
        {"left", SDLK_LEFT, KMOD_NONE, Kind::key, 0x4B, 0},
        {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, Kind::key, 0x51, 0},
        {"Delete", SDLK_DELETE, KMOD_NONE, Kind::key, 0x53, 0},
        {"F1", SDLK_F1, KMOD_NONE, Kind::key, 0x3B, 0},
        {"F10", SDLK_F10, KMOD_NONE, Kind::key, 0x44, 0},
        {"Ctrl-C", SDLK_c, KMOD_LCTRL, Kind::key, 0x2E, 0x03},
        {"Ctrl-Z", SDLK_z, KMOD_RCTRL, Kind::key, 0x2C, 0x1A},
        {"Alt-X", SDLK_x, KMOD_LALT, Kind::key, 0x2D, 0},
        {"Ctrl-Break", SDLK_PAUSE, KMOD_LCTRL, Kind::ctrl_break, 0, 0},
        {"a letter alone comes as text", SDLK_a, KMOD_NONE, Kind::none, 0, 0},
        {"F11 is the host's", SDLK_F11, KMOD_NONE, Kind::fullscreen, 0, 0},
        {"Alt+Enter is the host's", SDLK_RETURN, KMOD_LALT, Kind::fullscreen, 0, 0},
        {"F12 is the host's", SDLK_F12, KMOD_NONE, Kind::screenshot, 0, 0},
        {"q is the host's", SDLK_q, KMOD_NONE, Kind::quit, 0, 0},
        {"Shift-Q too", SDLK_q, KMOD_LSHIFT, Kind::quit, 0, 0},
        {"Ctrl-Q is the program's", SDLK_q, KMOD_LCTRL, Kind::key, 0x10, 0x11},
        {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, Kind::none, 0, 0},
    };
    for (const KeyCase& c : cases) {
        WindowKey k = host::window_key(c.key, c.modifiers);
        EXPECT_EQ(k.kind, c.kind) << c.what;
        EXPECT_EQ(k.scan, c.scan) << c.what;
        EXPECT_EQ(k.character, c.character) << c.what;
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
    };
    for (const TextCase& c : cases) EXPECT_EQ(host::window_text_keys(c.text), c.keys) << c.text;
}

}  // namespace
