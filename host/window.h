// The window front end (SDL2): the virtual monitor shown live in a window on
// the desktop, and the desktop's keyboard as the PC's.
//
// The window opens when there is first something to show (a picture drawn or
// a wait begun), at the largest whole multiple of the mode's size that fits
// the desktop; the 640x350 EGA mode is shown at the 4:3 shape of a monitor.
// It can be resized; the picture is scaled with sharp pixels, centred on
// black, and smoothly (bilinear) when the window is smaller than the
// picture.  A mode change scales the new picture into the window as it is.
//
// Frames are presented from the keyboard polls at most about 60 times a
// second while the program works, and at once when a wait begins or a mode
// set is about to clear the screen.  During a wait the program's keyboard
// polls and time reads sleep on the window's events.
//
// Keys reach the BIOS keyboard as a PC keyboard sends them; F11 and
// Alt+Enter toggle fullscreen, F12 writes a screenshot NNNN-NAME.png into
// the current directory, q ends the show as ESC does (see ending.h).  Closing the window types ESC
// (and ESC again at every later wait), so the slide show ends and the program exits on its own.
//
// The console's bytes also reach the host's standard output (or standard
// error) as readable text, one line per line; a line is shown when it ends
// or when a wait begins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_text.h"
#include "pc/machine.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace host {

// What a key pressed in the window does: a key for the BIOS keyboard
// (printable characters come as text instead, see window_text_keys), a host
// key, or nothing.
struct WindowKey {
    enum class Kind { none, key, ctrl_break, fullscreen, screenshot, quit } kind = Kind::none;
    uint8_t scan = 0, character = 0;
};
WindowKey window_key(int32_t sdl_keycode, uint16_t sdl_modifiers);

// Text typed in the window as BIOS keys: ASCII with US scan codes, other
// characters as their code page 932 bytes with scan code 0.  q and Q are
// the host's key (window_key), never text.
struct BiosKey {
    uint8_t scan, character;
    bool operator==(const BiosKey&) const = default;
};
std::vector<BiosKey> window_text_keys(const char* utf8);

class WindowFrontEnd : public pc::FrontEnd {
public:
    // True when a display server answers (SDL's video starts); it then stays
    // started for a WindowFrontEnd.
    static bool display_available();

    WindowFrontEnd();
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    void wait_begins() override;
    void mode_set_begins() override;
    void console_write(int handle, const uint8_t* bytes, std::size_t count) override;
    bool keys_can_come() override { return !closed_; }
    void idle() override;

    // The end of the run: the last line of text, the window closed.
    void finish();

    // Opens the window now (it otherwise opens on the first frame).
    bool open();
    bool closed() const { return closed_; }
    int frames_presented() const { return frames_; }

private:
    void present(bool force);
    void draw();
    void pump(int wait_ms);
    void handle(const SDL_Event& event);
    void toggle_fullscreen();
    void hide_cursor_over_picture();
    void screenshot();
    void close_window();
    void destroy_window();  // the window, its renderer and texture gone
    void update_title();
    // Each stream's line so far to the host, not only once it ends.
    void flush_text();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    pc::Frame frame_;
    bool have_frame_ = false;
    bool mode_changed_ = true;
    bool closed_ = false;
    bool fullscreen_ = false;
    int frames_ = 0;
    int64_t last_present_ns_ = 0;
    int64_t last_pump_ns_ = 0;
    std::string title_name_;
    HostText text_[2];  // standard output, standard error
};

}  // namespace host
