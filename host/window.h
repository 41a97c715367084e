// SPDX-License-Identifier: GPL-3.0-or-later
// The window front end: the virtual monitor shown live in a window on the
// desktop, and the desktop's keyboard as the PC's.  One front end over two
// window systems: the X server spoken to directly (window_x11.h), and SDL2
// (window_sdl.h) for Wayland and wherever SDL is asked for.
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
// the current directory, q ends the show as ESC does (see ending.h).  Closing
// the window types ESC (and ESC again at every later wait), so the slide show
// ends and the program exits on its own; so does losing the display server,
// with a message, and the run's status is then 1.
//
// The console's bytes also reach the host's standard output (or standard
// error) as readable text, one line per line; a line is shown when it ends
// or when a wait begins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_text.h"
#include "pc/machine.h"

namespace host {

// ---- Keys -------------------------------------------------------------------

// A key of the desktop's keyboard as the window systems name it alike: the
// keys that are not text, a letter (its lower case in `letter`), or another.
enum class KeyName : uint8_t {
    other,
    letter,
    escape,
    tab,
    enter,
    keypad_enter,
    backspace,
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    pause,
    cancel,
    scroll_lock,
};

struct PressedKey {
    KeyName name = KeyName::other;
    char letter = 0;  // 'a'-'z' for KeyName::letter
    bool ctrl = false, alt = false, shift = false;
};

// What a key pressed in the window does: a key for the BIOS keyboard
// (printable characters come as text instead, see window_text_keys), a host
// key, or nothing.
struct WindowKey {
    enum class Kind { none, key, ctrl_break, fullscreen, screenshot, quit } kind = Kind::none;
    uint8_t scan = 0, character = 0;
};
WindowKey window_key(const PressedKey& key);

// Text typed in the window as BIOS keys: ASCII with US scan codes, other
// characters as their code page 932 bytes with scan code 0.  q and Q are
// the host's key (window_key), never text.
struct BiosKey {
    uint8_t scan, character;
    bool operator==(const BiosKey&) const = default;
};
std::vector<BiosKey> window_text_keys(const char* utf8);

// ---- Where the picture goes -------------------------------------------------

struct WindowRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The shape the monitor gives a mode: the 640x350 EGA mode fills a 4:3
// screen, every other mode has square pixels.
void display_shape(int width, int height, int& shape_width, int& shape_height);

// Where a picture of the given size goes in an area: the largest whole
// multiple of its shape that fits, or scaled down to fit when none does;
// centred.
WindowRect picture_rect(int width, int height, int area_width, int area_height);

// Whether the picture is shown smoothly (bilinear) in that place: when it is
// smaller than the picture either way; else with sharp pixels.
bool smooth_scaling(int width, int height, const WindowRect& place);

// The window's first size for a picture: the largest whole multiple of its
// shape that fits the desktop's usable area (at least one).
void first_window_size(int width, int height, int desktop_width, int desktop_height,
                       int& window_width, int& window_height);

// ---- The window system ------------------------------------------------------

class WindowFrontEnd;

// What a window system does for the front end.  Every call is made on the
// program's thread.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Opens the window at the given size, titled "QUELO"; false (with a
    // message on standard error) when it cannot.
    virtual bool open(int width, int height) = 0;
    // The desktop's usable area, for the window's first size.
    virtual void desktop_size(int& width, int& height) = 0;
    virtual void set_title(const std::string& utf8) = 0;
    // The frame into the window now, scaled by the rules above; drawn again
    // from it when the window is exposed or resized.  The frame is the front
    // end's and stays as it is until the next show.
    virtual void show(const pc::Frame& frame) = 0;
    // Fullscreen on or off (the cursor hidden over the picture while on).
    virtual void set_fullscreen(bool on) = 0;
    // The window's events, waiting at most wait_ms for the first (0: only
    // those there are): keys, text and the close go to the front end.
    virtual void pump(int wait_ms, WindowFrontEnd& front_end) = 0;
    // The window gone (its resources given back).
    virtual void close() = 0;
};

// ---- The front end ----------------------------------------------------------

class WindowFrontEnd : public pc::FrontEnd {
public:
    explicit WindowFrontEnd(std::unique_ptr<WindowSystem> system);
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    void wait_begins() override;
    void mode_set_begins() override;
    void console_write(int handle, const uint8_t* bytes, std::size_t count) override;
    bool keys_can_come() override { return !closed_; }
    void idle() override;

    // The end of the run: the last line of text, the window closed.  False
    // when the display server went away during the run.
    bool finish();

    // Opens the window now (it otherwise opens on the first frame).
    bool open();
    bool closed() const { return closed_; }
    int frames_presented() const { return frames_; }

    // From the window system's events.
    void key_pressed(const PressedKey& key, bool repeat);
    void text_typed(const char* utf8);  // not with Ctrl or Alt held
    void close_requested();
    // The display server is gone: the message, and the run ends as on a
    // close, failed (finish says so).
    void display_lost(const char* message);

private:
    void present(bool force);
    void pump(int wait_ms);
    void screenshot();
    void update_title();
    // Each stream's line so far to the host, not only once it ends.
    void flush_text();

    std::unique_ptr<WindowSystem> system_;
    bool opened_ = false;
    pc::Frame frame_;
    bool have_frame_ = false;
    bool mode_changed_ = true;
    bool closed_ = false;
    bool lost_ = false;
    bool fullscreen_ = false;
    int frames_ = 0;
    int64_t last_present_ns_ = 0;
    int64_t last_pump_ns_ = 0;
    std::string title_name_;
    HostText text_[2];  // standard output, standard error
};

}  // namespace host
