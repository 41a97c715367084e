#include "host/window.h"

#include <SDL.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "host/ending.h"
#include "host/front_ends.h"
#include "pc/codepage.h"

namespace host {

namespace {

constexpr int64_t frame_interval_ns = 16'666'667;  // about 60 frames a second
constexpr int wait_sleep_ms = 10;                  // one tick of the PC's clock

constexpr uint8_t esc_scan = 0x01, esc_char = 0x1B;

// Console text to the host's standard output (i = 0) or standard error (1),
// shown at once.
void put_text(int i, const std::string& text) {
    std::FILE* stream = i == 1 ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The shape the monitor gives a mode: the 640x350 EGA mode fills a 4:3
// screen, every other mode has square pixels.
void display_shape(int width, int height, int& shape_width, int& shape_height) {
    shape_width = width;
    shape_height = width == 640 && height == 350 ? 480 : height;
}

// Where the picture goes in an area of the given size: the largest whole
// multiple of its shape that fits, or scaled down to fit when none does;
// centred.
SDL_Rect picture_rect(int width, int height, int area_width, int area_height) {
    int sw, sh;
    display_shape(width, height, sw, sh);
    SDL_Rect r{0, 0, area_width, area_height};
    if (sw <= 0 || sh <= 0 || area_width <= 0 || area_height <= 0) return r;
    int whole = std::min(area_width / sw, area_height / sh);
    if (whole >= 1) {
        r.w = sw * whole;
        r.h = sh * whole;
    } else if (int64_t{area_width} * sh <= int64_t{area_height} * sw) {
        r.w = area_width;
        r.h = static_cast<int>(int64_t{area_width} * sh / sw);
    } else {
        r.h = area_height;
        r.w = static_cast<int>(int64_t{area_height} * sw / sh);
    }
    r.x = (area_width - r.w) / 2;
    r.y = (area_height - r.h) / 2;
    return r;
}

struct SpecialKey {
    SDL_Keycode key;
    uint8_t scan, character;
};

// Keys that are not text, as the PC's BIOS reports them.
constexpr SpecialKey special_keys[] = {
    {SDLK_ESCAPE, 0x01, 0x1B},   {SDLK_TAB, 0x0F, 0x09},       {SDLK_RETURN, 0x1C, 0x0D},
    {SDLK_KP_ENTER, 0x1C, 0x0D}, {SDLK_BACKSPACE, 0x0E, 0x08}, {SDLK_UP, 0x48, 0},
    {SDLK_DOWN, 0x50, 0},        {SDLK_LEFT, 0x4B, 0},         {SDLK_RIGHT, 0x4D, 0},
    {SDLK_HOME, 0x47, 0},        {SDLK_END, 0x4F, 0},          {SDLK_PAGEUP, 0x49, 0},
    {SDLK_PAGEDOWN, 0x51, 0},    {SDLK_INSERT, 0x52, 0},       {SDLK_DELETE, 0x53, 0},
    {SDLK_F1, 0x3B, 0},          {SDLK_F2, 0x3C, 0},           {SDLK_F3, 0x3D, 0},
    {SDLK_F4, 0x3E, 0},          {SDLK_F5, 0x3F, 0},           {SDLK_F6, 0x40, 0},
    {SDLK_F7, 0x41, 0},          {SDLK_F8, 0x42, 0},           {SDLK_F9, 0x43, 0},
    {SDLK_F10, 0x44, 0},
};

// The next free snapshot number in a directory: one more than the highest
// NNNN-*.png there.
int next_snapshot_number(const std::string& dir) {
    int highest = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() < 9 || name[4] != '-' || name.substr(name.size() - 4) != ".png") continue;
        int n = 0;
        bool digits = true;
        for (int i = 0; i < 4; ++i) {
            if (name[i] < '0' || name[i] > '9') digits = false;
            n = n * 10 + (name[i] - '0');
        }
        if (digits) highest = std::max(highest, n);
    }
    return highest + 1;
}

}  // namespace

WindowKey window_key(int32_t sdl_keycode, uint16_t sdl_modifiers) {
    SDL_Keycode key = sdl_keycode;
    bool ctrl = (sdl_modifiers & KMOD_CTRL) != 0, alt = (sdl_modifiers & KMOD_ALT) != 0,
         shift = (sdl_modifiers & KMOD_SHIFT) != 0;
    using Kind = WindowKey::Kind;
    if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)))
        return {Kind::fullscreen};
    if (key == SDLK_F12) return {Kind::screenshot};
    if (key == SDLK_q && !ctrl && !alt) return {Kind::quit};
    if (ctrl && (key == SDLK_PAUSE || key == SDLK_CANCEL || key == SDLK_SCROLLLOCK))
        return {Kind::ctrl_break};
    if (key == SDLK_TAB && shift) return {Kind::key, 0x0F, 0};
    for (const SpecialKey& k : special_keys)
        if (k.key == key) return {Kind::key, k.scan, k.character};
    if (key >= SDLK_a && key <= SDLK_z) {
        uint8_t scan = pc::scan_code_of(static_cast<char>(key));
        if (ctrl) return {Kind::key, scan, static_cast<uint8_t>(key - SDLK_a + 1)};
        if (alt) return {Kind::key, scan, 0};
    }
    return {};
}

std::vector<BiosKey> window_text_keys(const char* utf8) {
    std::vector<BiosKey> keys;
    std::string_view rest(utf8);
    while (!rest.empty()) {
        auto lead = static_cast<uint8_t>(rest[0]);
        std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        n = std::min(n, rest.size());
        std::string_view character = rest.substr(0, n);
        rest.remove_prefix(n);
        if (n == 1) {
            if (lead == 'q' || lead == 'Q') continue;  // the host's key
            if (lead >= 0x20 && lead < 0x7F)
                keys.push_back({pc::scan_code_of(static_cast<char>(lead)), lead});
            continue;
        }
        // A character of an input method: its code page 932 bytes, as a
        // Japanese DOS's input front end delivers them.
        std::string dos;
        if (pc::codepage::utf8_to_cp932(character, dos))
            for (char c : dos) keys.push_back({0, static_cast<uint8_t>(c)});
    }
    return keys;
}

namespace {

bool sdl_started = false;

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

}  // namespace

bool WindowFrontEnd::display_available() {
    if (sdl_started) return true;
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    bool chosen_driver = set("SDL_VIDEODRIVER");
    if (!chosen_driver) {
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

WindowFrontEnd::WindowFrontEnd() {
    display_available();
}

WindowFrontEnd::~WindowFrontEnd() {
    finish();
}

bool WindowFrontEnd::open() {
    if (window_ != nullptr) return true;
    if (closed_ || !display_available()) return false;
    if (!have_frame_) {
        pc::render(frame_);
        have_frame_ = true;
    }
    SDL_Rect usable{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    int sw, sh;
    display_shape(frame_.width, frame_.height, sw, sh);
    int whole = std::max(1, std::min(usable.w / std::max(sw, 1), usable.h / std::max(sh, 1)));
    window_ = SDL_CreateWindow("QUELO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, sw * whole,
                               sh * whole, SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        std::fprintf(stderr, "quelo: cannot open a window: %s\n", SDL_GetError());
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        window_ = nullptr;
        closed_ = true;
        return false;
    }
    title_name_ = "\x01";  // not a name: the first frame sets the title
    return true;
}

void WindowFrontEnd::update_title() {
    std::string name = pc::shown_file_name();
    if (name == title_name_) return;
    title_name_ = name;
    std::string title = name.empty() ? "QUELO" : "QUELO - " + name;
    SDL_SetWindowTitle(window_, title.c_str());
}

void WindowFrontEnd::present(bool force) {
    if (closed_) return;
    bool changed = pc::screen_changed();
    if (window_ == nullptr) {
        if (!force && !changed) return;
    } else if (!force && !changed && !mode_changed_) {
        return;
    }
    pc::render(frame_);
    pc::clear_screen_changed();
    have_frame_ = true;
    mode_changed_ = false;
    if (window_ == nullptr && !open()) return;
    if (texture_ == nullptr || texture_width_ != frame_.width || texture_height_ != frame_.height) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     frame_.width, frame_.height);
        texture_width_ = frame_.width;
        texture_height_ = frame_.height;
    }
    if (texture_ != nullptr)
        SDL_UpdateTexture(texture_, nullptr, frame_.rgb.data(), frame_.width * 3);
    update_title();
    draw();
    ++frames_;
    last_present_ns_ = now_ns();
}

void WindowFrontEnd::draw() {
    if (renderer_ == nullptr) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        SDL_Rect target = picture_rect(texture_width_, texture_height_, w, h);
        // Sharp pixels at a whole multiple (and on the EGA's stretch to 4:3);
        // shrunk below the picture's size, an average of the pixels each
        // window pixel covers, so that thin lines and text stay readable.
        SDL_ScaleMode scale = target.w < texture_width_ || target.h < texture_height_
                                  ? SDL_ScaleModeLinear
                                  : SDL_ScaleModeNearest;
        SDL_SetTextureScaleMode(texture_, scale);
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
}

void WindowFrontEnd::idle() {
    if (pc::waiting()) {
        present(false);
        pump(wait_sleep_ms);
        return;
    }
    int64_t now = now_ns();
    if (now - last_pump_ns_ < frame_interval_ns) return;
    last_pump_ns_ = now;
    pump(0);
    if (now - last_present_ns_ >= frame_interval_ns) present(false);
}

void WindowFrontEnd::wait_begins() {
    // The line the console is on is shown now, not only once it ends.
    flush_text();
    if (closed_) {
        pc::type_key(esc_scan, esc_char);
        return;
    }
    present(true);
    pump(0);
}

void WindowFrontEnd::mode_set_begins() {
    if (window_ != nullptr) present(false);
    mode_changed_ = true;
}

void WindowFrontEnd::pump(int wait_ms) {
    SDL_Event event;
    if (wait_ms > 0) {
        if (SDL_WaitEventTimeout(&event, wait_ms) != 0) handle(event);
    }
    while (SDL_PollEvent(&event) != 0) handle(event);
}

void WindowFrontEnd::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            close_window();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                close_window();
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                draw();
            }
            break;
        case SDL_KEYDOWN: {
            WindowKey key = window_key(event.key.keysym.sym, event.key.keysym.mod);
            bool first = event.key.repeat == 0;
            switch (key.kind) {
                case WindowKey::Kind::key:
                    pc::type_key(key.scan, key.character);
                    break;
                case WindowKey::Kind::ctrl_break:
                    pc::type_break();
                    break;
                case WindowKey::Kind::fullscreen:
                    if (first) toggle_fullscreen();
                    break;
                case WindowKey::Kind::screenshot:
                    if (first) screenshot();
                    break;
                case WindowKey::Kind::quit:
                    request_end(0);
                    break;
                case WindowKey::Kind::none:
                    break;
            }
            break;
        }
        case SDL_TEXTINPUT:
            // Ctrl and Alt with a letter are typed from the key itself.
            if ((SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) == 0)
                for (const BiosKey& k : window_text_keys(event.text.text))
                    pc::type_key(k.scan, k.character);
            break;
        case SDL_MOUSEMOTION:
            if (fullscreen_) hide_cursor_over_picture();
            break;
        default:
            break;
    }
}

void WindowFrontEnd::hide_cursor_over_picture() {
    if (window_ == nullptr || texture_ == nullptr) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_Rect r = picture_rect(texture_width_, texture_height_, w, h);
    SDL_Point p{0, 0};
    SDL_GetMouseState(&p.x, &p.y);
    SDL_ShowCursor(SDL_PointInRect(&p, &r) ? SDL_DISABLE : SDL_ENABLE);
}

void WindowFrontEnd::toggle_fullscreen() {
    if (window_ == nullptr) return;
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (fullscreen_) {
        hide_cursor_over_picture();
    } else {
        SDL_ShowCursor(SDL_ENABLE);
    }
    draw();
}

void WindowFrontEnd::screenshot() {
    pc::IndexedFrame indexed;
    pc::Frame frame;
    std::string name = pc::shown_file_name();
    if (name.empty()) name = "screen";
    char number[16];
    std::snprintf(number, sizeof number, "%04d", next_snapshot_number("."));
    std::string path = std::string(number) + "-" + name + ".png";
    if (write_screen_png(path, indexed, frame)) {
        std::fprintf(stderr, "quelo: screenshot %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "quelo: cannot write '%s'\n", path.c_str());
    }
}

void WindowFrontEnd::destroy_window() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

void WindowFrontEnd::close_window() {
    if (closed_) return;
    closed_ = true;
    destroy_window();
    pc::type_key(esc_scan, esc_char);  // the slide show ends as with ESC
}

void WindowFrontEnd::console_write(int handle, const uint8_t* bytes, std::size_t count) {
    std::string text;
    int i = handle == 2 ? 1 : 0;
    text_[i].write(bytes, count, text);
    if (!text.empty()) put_text(i, text);
}

void WindowFrontEnd::flush_text() {
    for (int i = 0; i < 2; ++i) {
        std::string text;
        text_[i].flush(text);
        put_text(i, text);
    }
}

void WindowFrontEnd::finish() {
    flush_text();
    destroy_window();
}

}  // namespace host
