// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window_sdl.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace host {

namespace {

bool sdl_started = false;

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether the Wayland compositor of WAYLAND_DISPLAY offers a seat.
bool wayland_has_seat() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return false;
    bool seat = false;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, wl_seat_interface.name) == 0)
                *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seat);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return seat;
}

// With no session bus to find, the desktop bus library that SDL asks (for
// the screensaver and input methods) would start one of its own through
// the X server (dbus-launch --autolaunch): a bus daemon that outlives the
// run, with nothing on it to answer, and some 3 ms more before the first
// picture.  An address of an unknown kind makes the library give up at
// once; no program is started from here that could miss it.
void no_bus_of_our_own() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime != nullptr && *runtime != '\0' &&
        ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        return;  // the user's bus, where the library looks when no address is set
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// The keyboard's Compose table (dead keys and Compose sequences) is left
// out unless the user named one (XCOMPOSEFILE, ~/.XCompose): reading the
// locale's table (thousands of lines for UTF-8 locales) was a quarter of
// the time before the first picture, and what it composes is letters with
// accents that code page 932, and so the PC's keyboard, does not have.
void no_compose_table() {
    const char* file = std::getenv("XCOMPOSEFILE");
    if (file != nullptr && *file != '\0') return;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0' &&
        ::access((std::string(home) + "/.XCompose").c_str(), F_OK) == 0)
        return;
    setenv("XCOMPOSEFILE", "/dev/null", 1);
}

struct SdlKey {
    SDL_Keycode key;
    KeyName name;
};

constexpr SdlKey sdl_keys[] = {
    {SDLK_ESCAPE, KeyName::escape},
    {SDLK_TAB, KeyName::tab},
    {SDLK_RETURN, KeyName::enter},
    {SDLK_KP_ENTER, KeyName::keypad_enter},
    {SDLK_BACKSPACE, KeyName::backspace},
    {SDLK_UP, KeyName::up},
    {SDLK_DOWN, KeyName::down},
    {SDLK_LEFT, KeyName::left},
    {SDLK_RIGHT, KeyName::right},
    {SDLK_HOME, KeyName::home},
    {SDLK_END, KeyName::end},
    {SDLK_PAGEUP, KeyName::page_up},
    {SDLK_PAGEDOWN, KeyName::page_down},
    {SDLK_INSERT, KeyName::insert},
    {SDLK_DELETE, KeyName::del},
    {SDLK_F1, KeyName::f1},
    {SDLK_F2, KeyName::f2},
    {SDLK_F3, KeyName::f3},
    {SDLK_F4, KeyName::f4},
    {SDLK_F5, KeyName::f5},
    {SDLK_F6, KeyName::f6},
    {SDLK_F7, KeyName::f7},
    {SDLK_F8, KeyName::f8},
    {SDLK_F9, KeyName::f9},
    {SDLK_F10, KeyName::f10},
    {SDLK_F11, KeyName::f11},
    {SDLK_F12, KeyName::f12},
    {SDLK_PAUSE, KeyName::pause},
    {SDLK_CANCEL, KeyName::cancel},
    {SDLK_SCROLLLOCK, KeyName::scroll_lock},
};

class SdlWindowSystem : public WindowSystem {
public:
    ~SdlWindowSystem() override { close(); }

    bool open(int width, int height) override {
        window_ = SDL_CreateWindow("QUELO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, SDL_WINDOW_RESIZABLE);
        if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr) {
            std::fprintf(stderr, "quelo: cannot open a window: %s\n", SDL_GetError());
            close();
            return false;
        }
        return true;
    }

    void desktop_size(int& width, int& height) override {
        SDL_Rect usable{0, 0, width, height};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        width = usable.w;
        height = usable.h;
    }

    void set_title(const std::string& utf8) override {
        if (window_ != nullptr) SDL_SetWindowTitle(window_, utf8.c_str());
    }

    void show(const pc::Frame& frame) override {
        if (renderer_ == nullptr) return;
        if (texture_ == nullptr || texture_width_ != frame.width ||
            texture_height_ != frame.height) {
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24,
                                         SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            texture_width_ = frame.width;
            texture_height_ = frame.height;
        }
        if (texture_ != nullptr)
            SDL_UpdateTexture(texture_, nullptr, frame.rgb.data(), frame.width * 3);
        draw();
    }

    void set_fullscreen(bool on) override {
        if (window_ == nullptr) return;
        fullscreen_ = on;
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (on) {
            hide_cursor_over_picture();
        } else {
            SDL_ShowCursor(SDL_ENABLE);
        }
        draw();
    }

    void pump(int wait_ms, WindowFrontEnd& front_end) override {
        SDL_Event event;
        if (wait_ms > 0 && SDL_WaitEventTimeout(&event, wait_ms) != 0) handle(event, front_end);
        while (SDL_PollEvent(&event) != 0) handle(event, front_end);
    }

    void close() override {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
    }

private:
    void draw() {
        if (renderer_ == nullptr) return;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (texture_ != nullptr) {
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(renderer_, &w, &h);
            WindowRect place = picture_rect(texture_width_, texture_height_, w, h);
            SDL_Rect target{place.x, place.y, place.w, place.h};
            SDL_SetTextureScaleMode(texture_, smooth_scaling(texture_width_, texture_height_, place)
                                                  ? SDL_ScaleModeLinear
                                                  : SDL_ScaleModeNearest);
            SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        }
        SDL_RenderPresent(renderer_);
    }

    void handle(const SDL_Event& event, WindowFrontEnd& front_end) {
        switch (event.type) {
            case SDL_QUIT:
                front_end.close_requested();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    front_end.close_requested();
                } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    draw();
                }
                break;
            case SDL_KEYDOWN:
                front_end.key_pressed(sdl_pressed_key(event.key.keysym.sym, event.key.keysym.mod),
                                      event.key.repeat != 0);
                break;
            case SDL_TEXTINPUT:
                // Ctrl and Alt with a letter are typed from the key itself.
                if ((SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) == 0)
                    front_end.text_typed(event.text.text);
                break;
            case SDL_MOUSEMOTION:
                if (fullscreen_) hide_cursor_over_picture();
                break;
            default:
                break;
        }
    }

    void hide_cursor_over_picture() {
        if (window_ == nullptr || texture_ == nullptr) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        WindowRect r = picture_rect(texture_width_, texture_height_, w, h);
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        SDL_ShowCursor(r.contains(x, y) ? SDL_DISABLE : SDL_ENABLE);
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    bool fullscreen_ = false;
};

}  // namespace

PressedKey sdl_pressed_key(int32_t sdl_keycode, uint16_t sdl_modifiers) {
    PressedKey key;
    key.ctrl = (sdl_modifiers & KMOD_CTRL) != 0;
    key.alt = (sdl_modifiers & KMOD_ALT) != 0;
    key.shift = (sdl_modifiers & KMOD_SHIFT) != 0;
    if (sdl_keycode >= SDLK_a && sdl_keycode <= SDLK_z) {
        key.name = KeyName::letter;
        key.letter = static_cast<char>(sdl_keycode);
        return key;
    }
    for (const SdlKey& k : sdl_keys)
        if (k.key == sdl_keycode) key.name = k.name;
    return key;
}

bool sdl_display_available() {
    if (sdl_started) return true;
    if (!set("SDL_VIDEODRIVER")) {
        // Only the display servers named in the environment are asked (SDL
        // would otherwise go on to drivers that need none).
        // A compositor without a seat (no keyboard or pointer: weston's
        // headless backend) is passed over: SDL's Wayland driver ends the
        // process there (SDL 2.26 takes the seat's pointer for given).
        bool wayland = set("WAYLAND_DISPLAY") && wayland_has_seat();
        if (wayland && set("DISPLAY")) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
        } else if (wayland) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        } else if (set("DISPLAY")) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        } else {
            return false;
        }
    }
    // SDL's software renderer on the window's own framebuffer (shared
    // memory on a local X server), as other picture viewers draw: an OpenGL
    // renderer and its framebuffer took 80-110 ms to start before the first
    // picture, longer than the whole run of a viewer that draws with the
    // processor.  SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in the
    // environment still choose otherwise.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour unless set per texture
    no_bus_of_our_own();
    no_compose_table();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        return false;
    }
    sdl_started = true;
    return true;
}

std::unique_ptr<WindowSystem> make_sdl_window_system() {
    sdl_display_available();
    return std::make_unique<SdlWindowSystem>();
}

}  // namespace host
