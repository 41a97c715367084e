// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/window_x11.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/window_scale.h"

namespace host {

namespace {

// The atoms the window names, asked for together when the connection opens.
enum Atom {
    wm_protocols,
    wm_delete_window,
    net_wm_name,
    utf8_string,
    net_wm_pid,
    net_wm_state,
    net_wm_state_fullscreen,
    net_workarea,
    atom_count
};
// Indexed by Atom, so the order here must stay that of the enum: x11_display_available asks for
// atom_names[i] and take_atoms stores the answer in atoms[i]. A swapped pair would compile and
// then set the wrong properties.
constexpr const char* atom_names[atom_count] = {
    "WM_PROTOCOLS",  "WM_DELETE_WINDOW",         "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID",
    "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WORKAREA"};

// The connection, opened by x11_display_available and kept for the run.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    // Filled by screen_pixels, already turned round when the server's byte order differs from
    // ours, so draw hands them straight to the scaler.
    PixelShifts shifts;
    bool local = false;  // a Unix socket: shared memory can be passed
    // Requests sent by x11_display_available whose replies are still to be collected; each cookie
    // can be redeemed once, by take_atoms.
    xcb_intern_atom_cookie_t atom_cookies[atom_count] = {};
    xcb_atom_t atoms[atom_count] = {};
    bool atoms_known = false;
};
Connection connection;

// The shift of an 8-bit component's mask, or -1 when it is not one.
int component_shift(uint32_t mask) {
    // Only whole bytes count: 0x00FF0000 gives 16, while a 10-bit mask such as 0x3FF00000 matches
    // none of 0, 8, 16, 24 and gives -1.
    for (int shift = 0; shift <= 24; shift += 8)
        if (mask == 0xFFu << shift) return shift;
    return -1;
}

// The root window's visual as 32-bit pixels, in the byte order of this
// machine; false for any other kind of screen (SDL draws those).
bool screen_pixels(const xcb_setup_t* setup, const xcb_screen_t* screen, PixelShifts& shifts) {
    bool bits32 = false;
    // The depth alone doesn't tell the size in memory: a depth of 24 may be stored in 24 or 32
    // bits per pixel, and the drawing code writes whole uint32_t values.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth) bits32 = f.data->bits_per_pixel == 32;
    if (!bits32) return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            // Only the root's visual matters, because open creates the window with it and with the
            // parent's depth.
            if (v.data->visual_id != screen->root_visual) continue;
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return false;
            shifts.red = component_shift(v.data->red_mask);
            shifts.green = component_shift(v.data->green_mask);
            shifts.blue = component_shift(v.data->blue_mask);
            if (shifts.red < 0 || shifts.green < 0 || shifts.blue < 0) return false;
            const uint16_t probe = 1;
            bool little = *reinterpret_cast<const uint8_t*>(&probe) == 1;
            // When the byte orders differ, the pixels are still written as native uint32_t, so
            // each component moves to the mirrored byte: a shift of 16 becomes 24 - 16 = 8, and 0
            // becomes 24. This spares a byte swap for each picture.
            if (little != (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)) {
                shifts.red = 24 - shifts.red;
                shifts.green = 24 - shifts.green;
                shifts.blue = 24 - shifts.blue;
            }
            return true;
        }
    }
    return false;
}

// Waits for the replies to the requests made at connection time, at most once for the run.
// Whatever calls atom() needs this to have run first, which open and desktop_size see to. A failed
// request leaves XCB_ATOM_NONE in its place.
void take_atoms() {
    if (connection.atoms_known) return;
    for (int i = 0; i < atom_count; ++i) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(connection.c, connection.atom_cookies[i], nullptr);
        connection.atoms[i] = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
    }
    connection.atoms_known = true;
}

// SIGPIPE held back while the connection is written: a server gone away
// is then an error of the connection, told and ended as such, not a
// process killed without a word.
class QuietPipe {
public:
    // Blocks SIGPIPE for the calling thread, then notes whether one was already waiting, so that
    // the destructor can tell a signal raised in this scope from an older one. Scopes nest, as
    // when open calls set_title: the inner one restores a mask that still blocks SIGPIPE.
    QuietPipe() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~QuietPipe() {
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE raised in this scope has to be taken off before the old mask returns, or it
        // would be delivered at that moment. One that was pending earlier is left for whoever
        // blocked it.
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            // A zero timeout makes sigtimedwait take the pending signal or return at once, never
            // sleep.
            timespec zero{};
            sigtimedwait(&pipe, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    sigset_t old_;
    bool was_pending_;
};

struct X11Key {
    xkb_keysym_t keysym;
    KeyName name;
};

// Searched from end to end by x11_pressed_key. Several keysyms may share one KeyName, as both Tab
// entries do, but a keysym should stand here once, since the last match would win. Letters are not
// listed because that function handles them by range.
constexpr X11Key x11_keys[] = {
    {XKB_KEY_Escape, KeyName::escape},
    {XKB_KEY_Tab, KeyName::tab},
    {XKB_KEY_ISO_Left_Tab, KeyName::tab},  // Shift+Tab on most layouts
    {XKB_KEY_Return, KeyName::enter},
    {XKB_KEY_KP_Enter, KeyName::keypad_enter},
    {XKB_KEY_BackSpace, KeyName::backspace},
    {XKB_KEY_Up, KeyName::up},
    {XKB_KEY_Down, KeyName::down},
    {XKB_KEY_Left, KeyName::left},
    {XKB_KEY_Right, KeyName::right},
    {XKB_KEY_Home, KeyName::home},
    {XKB_KEY_End, KeyName::end},
    {XKB_KEY_Prior, KeyName::page_up},
    {XKB_KEY_Next, KeyName::page_down},
    {XKB_KEY_Insert, KeyName::insert},
    {XKB_KEY_Delete, KeyName::del},
    {XKB_KEY_F1, KeyName::f1},
    {XKB_KEY_F2, KeyName::f2},
    {XKB_KEY_F3, KeyName::f3},
    {XKB_KEY_F4, KeyName::f4},
    {XKB_KEY_F5, KeyName::f5},
    {XKB_KEY_F6, KeyName::f6},
    {XKB_KEY_F7, KeyName::f7},
    {XKB_KEY_F8, KeyName::f8},
    {XKB_KEY_F9, KeyName::f9},
    {XKB_KEY_F10, KeyName::f10},
    {XKB_KEY_F11, KeyName::f11},
    {XKB_KEY_F12, KeyName::f12},
    {XKB_KEY_Pause, KeyName::pause},
    {XKB_KEY_Break, KeyName::pause},  // Ctrl+Pause on most layouts
    {XKB_KEY_Cancel, KeyName::cancel},
    {XKB_KEY_Scroll_Lock, KeyName::scroll_lock},
};

class X11WindowSystem : public WindowSystem {
public:
    // Copies the pointers out of the shared connection, so x11_display_available must have
    // succeeded before an object is made.
    X11WindowSystem() : c_(connection.c), screen_(connection.screen) {}
    ~X11WindowSystem() override {
        // The window goes first, while the connection is still in use; the connection itself is
        // not closed here, as it belongs to the run and not to this object.
        close();
        if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
        if (state_ != nullptr) xkb_state_unref(state_);
        if (context_ != nullptr) xkb_context_unref(context_);
        std::free(read_ahead_);
    }

    // Queues every request that makes the window, then flushes once and looks for a broken
    // connection. window_ is set early because set_title does nothing while it is 0. Nothing is
    // drawn here: the first picture waits for the Expose event that follows mapping.
    bool open(int width, int height) override {
        QuietPipe quiet;
        take_atoms();
        width_ = width;
        height_ = height;
        window_ = xcb_generate_id(c_);
        // The values must follow the order of the bits in the value mask, background pixel before
        // event mask, whatever order the flags are written in.
        uint32_t values[] = {screen_->black_pixel,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION};
        // Centred on the screen: 1280 wide on a screen of 1920 gives x = 320. A window larger than
        // the screen would give a negative place and is put at 0 instead.
        int x = std::max(0, (screen_->width_in_pixels - width) / 2);
        int y = std::max(0, (screen_->height_in_pixels - height) / 2);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        set_title("QUELO");
        // WM_CLASS is two strings, instance and class, each with its own terminating zero; sizeof
        // counts both zeros, 12 bytes in all, where strlen would stop after the first.
        static const char wm_class[] = "quelo\0QUELO";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                            8, sizeof wm_class, wm_class);
        // Announcing WM_DELETE_WINDOW makes the window manager send a message when the user closes
        // the window, which handle passes on, rather than cut the connection.
        xcb_atom_t protocols[] = {atom(wm_delete_window)};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom(wm_protocols), XCB_ATOM_ATOM,
                            32, 1, protocols);
        uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom(net_wm_pid), XCB_ATOM_CARDINAL,
                            32, 1, &pid);
        // One byte is kept back from gethostname, so the name stays terminated even when it is cut
        // short.
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLIENT_MACHINE,
                                XCB_ATOM_STRING, 8, static_cast<uint32_t>(std::strlen(host)), host);
        // WM_NORMAL_HINTS: the place and size are the program's own.
        uint32_t hints[18] = {};
        hints[0] = 4 | 8;  // PPosition, PSize
        hints[1] = static_cast<uint32_t>(x);
        hints[2] = static_cast<uint32_t>(y);
        hints[3] = static_cast<uint32_t>(width);
        hints[4] = static_cast<uint32_t>(height);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        gc_ = xcb_generate_id(c_);
        // Without this, copies made with this context could be answered by GraphicsExposure or
        // NoExposure events that nobody here wants.
        uint32_t no_exposures = 0;
        xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
        start_shared_memory(width, height);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        if (xcb_connection_has_error(c_) != 0) {
            std::fprintf(stderr,
                         "quelo: cannot open a window: the X server closed the connection\n");
            // With window_ at 0 the methods that need a window return early, and close has nothing
            // to undo.
            window_ = 0;
            return false;
        }
        return true;
    }

    // Needs no window. Starts from the whole screen and narrows it to the work area when the
    // window manager publishes one, which leaves out panels and docks.
    void desktop_size(int& width, int& height) override {
        QuietPipe quiet;
        width = screen_->width_in_pixels;
        height = screen_->height_in_pixels;
        take_atoms();
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, screen_->root, atom(net_workarea), XCB_ATOM_CARDINAL, 0, 4),
            nullptr);
        // The property holds x, y, width and height, four 32-bit words or 16 bytes, for each
        // desktop; only the first four are asked for. A shorter or differently typed answer leaves
        // the screen's size in place.
        if (r != nullptr && r->format == 32 && xcb_get_property_value_length(r) >= 16) {
            const auto* area = static_cast<const uint32_t*>(xcb_get_property_value(r));
            if (area[2] > 0 && area[3] > 0) {
                // Capped to what a signed 16-bit coordinate holds, the range X uses for positions.
                width = static_cast<int>(std::min<uint32_t>(area[2], 32767));
                height = static_cast<int>(std::min<uint32_t>(area[3], 32767));
            }
        }
        std::free(r);
    }

    // Sets both the old WM_NAME and the newer _NET_WM_NAME, since window managers differ in which
    // they read. It doesn't flush: the requests go out with the next flush, at the latest when
    // pump starts.
    void set_title(const std::string& utf8) override {
        if (window_ == 0) return;
        QuietPipe quiet;
        auto length = static_cast<uint32_t>(utf8.size());
        bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        // The STRING type means Latin-1, which agrees with UTF-8 only for ASCII; other titles are
        // therefore marked as UTF8_STRING.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                            ascii ? xcb_atom_t{XCB_ATOM_STRING} : atom(utf8_string), 8, length,
                            utf8.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom(net_wm_name),
                            atom(utf8_string), 8, length, utf8.data());
    }

    void show(const pc::Frame& frame) override {
        // Only the address is kept, and later exposures and resizes read the frame again, so it
        // must stay alive and in place until another is shown.
        frame_ = &frame;
        // The caller may have drawn new contents into the same frame, so the address can't tell
        // whether the scaled pixels are still right; each show scales afresh.
        scaled_ = false;
        QuietPipe quiet;
        draw();
    }

    // Asks the window manager, through a message to the root window, and changes no size itself.
    // If the request is granted, the new size arrives as a ConfigureNotify and pump redraws.
    void set_fullscreen(bool on) override {
        if (window_ == 0) return;
        QuietPipe quiet;
        fullscreen_ = on;
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window_;
        e.type = atom(net_wm_state);
        e.data.data32[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD, _REMOVE
        e.data.data32[1] = atom(net_wm_state_fullscreen);
        e.data.data32[3] = 1;  // asked by an application
        xcb_send_event(c_, 0, screen_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&e));
        // Leaving fullscreen brings the pointer back at once, as handle touches it only on motion
        // while fullscreen is on. On entering, it is hidden by the first motion over the picture.
        if (!on) set_cursor_hidden(false);
        xcb_flush(c_);
    }

    // Handles all events at hand, sleeping up to wait_ms only if there were none to begin with,
    // then redraws at most once and reports a lost connection.
    void pump(int wait_ms, WindowFrontEnd& front_end) override {
        QuietPipe quiet;
        xcb_flush(c_);
        // Allows one sleep per call. It is also set once an event has been handled, so a call that
        // found work returns without waiting for more.
        bool waited = wait_ms <= 0;
        for (;;) {
            // The queue is asked before poll, because xcb may already have read events off the
            // socket, and poll would not wake for those.
            xcb_generic_event_t* e = next_event();
            if (e == nullptr && !waited && xcb_connection_has_error(c_) == 0) {
                waited = true;
                pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
                // Readable data need not be a complete event, so the queue is tried again; waited
                // is already true, and a second empty answer ends the loop.
                if (poll(&p, 1, wait_ms) > 0) continue;
            }
            if (e == nullptr) break;
            waited = true;
            handle(e, front_end);
            std::free(e);
            // A callback of the front end may have closed the window, after which the remaining
            // events have nothing to act on.
            if (window_ == 0) break;  // closed
        }
        // Exposures and new sizes drawn once they have all come.
        if (redraw_ && window_ != 0) {
            redraw_ = false;
            draw();
        }
        if (xcb_connection_has_error(c_) != 0) {
            // Cleared before the callback, so that calls the front end makes from it find no
            // window and send nothing to the dead connection.
            window_ = 0;
            front_end.display_lost("the X server closed the connection");
        }
    }

    void close() override {
        // Makes a second call harmless; the destructor relies on this after an explicit close.
        if (window_ == 0) return;
        QuietPipe quiet;
        if (cursor_ != 0) xcb_free_cursor(c_, cursor_);
        if (shm_segment_ != 0) xcb_shm_detach(c_, shm_segment_);
        xcb_free_gc(c_, gc_);
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
        window_ = 0;
        cursor_ = 0;
        shm_segment_ = 0;
        if (shm_pixels_ != nullptr) munmap(shm_pixels_, shm_bytes_);
        shm_pixels_ = nullptr;
    }

private:
    xcb_atom_t atom(Atom a) const { return connection.atoms[a]; }

    // A segment of shared memory for the window's whole size, handed to the
    // server as a file descriptor (MIT-SHM 1.2); its attachment is checked
    // when the first picture is put (a server of an older MIT-SHM refuses
    // it, and the picture goes in PutImage requests).
    void start_shared_memory(int width, int height) {
        if (!connection.local) return;
        // For a local connection the query was sent ahead by x11_display_available, so this
        // usually just collects the answer.
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c_, &xcb_shm_id);
        if (shm != nullptr && shm->present)
            attach_shared_memory(static_cast<std::size_t>(width) * height * 4);
    }

    // Replaces any present segment with one of at least the given size. If a step fails,
    // shm_segment_ stays 0 and pixels() turns to ordinary memory, so callers need no error from
    // here.
    void attach_shared_memory(std::size_t bytes) {
        if (shm_segment_ != 0) {
            wait_for_server_copy();
            xcb_shm_detach(c_, shm_segment_);
            munmap(shm_pixels_, shm_bytes_);
            shm_segment_ = 0;
            shm_pixels_ = nullptr;
        }
        // mmap refuses a length of zero, and memory is handed out in pages anyway.
        bytes = std::max<std::size_t>(bytes, 4096);
        int fd = memfd_create("quelo-window", MFD_CLOEXEC);
        if (fd < 0) return;
        // Starting as failed lets a refused ftruncate and a refused mmap share the same way out.
        void* p = MAP_FAILED;
        if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
            p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            return;
        }
        shm_pixels_ = static_cast<uint32_t*>(p);
        shm_bytes_ = bytes;
        shm_segment_ = xcb_generate_id(c_);
        // The last argument makes the server's mapping read-only. Our own mapping outlives the
        // descriptor, so pixels can be written after xcb has closed it.
        shm_check_ = xcb_shm_attach_fd_checked(c_, shm_segment_, fd, 1);  // xcb closes fd
        shm_checked_ = false;
    }

    // The picture's pixels: the shared segment, or memory of our own that
    // goes in PutImage requests.
    uint32_t* pixels(std::size_t count) {
        check_attachment();
        if (shm_segment_ != 0 && count * 4 > shm_bytes_) {
            attach_shared_memory(count * 4);
            check_attachment();
        }
        if (shm_segment_ != 0) {
            wait_for_server_copy();
            return shm_pixels_;
        }
        if (own_pixels_.size() < count) own_pixels_.resize(count);
        return own_pixels_.data();
    }

    void check_attachment() {
        if (shm_segment_ == 0 || shm_checked_) return;
        shm_checked_ = true;
        // May wait for the server, which is why it is put off until pixels are needed and done
        // once for each segment.
        xcb_generic_error_t* error = xcb_request_check(c_, shm_check_);
        if (error == nullptr) return;
        std::free(error);  // a server that cannot map it: PutImage then
        // There is no detach here, because the server never attached the segment; only our mapping
        // has to go.
        munmap(shm_pixels_, shm_bytes_);
        shm_segment_ = 0;
        shm_pixels_ = nullptr;
    }

    // The server reads the shared segment after the request: it is written
    // again only once the server has done so, as its completion event says
    // or, when that has not come yet, a round trip (the server takes
    // requests in order, and never leaves one without an answer).
    void wait_for_server_copy() {
        if (!shm_busy_) return;
        // The answer itself is thrown away; any request with a reply would do.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        shm_busy_ = false;
    }

    bool is_shm_completion(const xcb_generic_event_t* e) const {
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c_, &xcb_shm_id);
        return shm != nullptr && shm->present &&
               (e->response_type & 0x7F) == shm->first_event + XCB_SHM_COMPLETION;
    }

    // Puts the current frame in the window, scaling it only if the pixels at hand don't fit.
    // Returns quietly before the first exposure or the first frame; the later Expose or show then
    // does the drawing.
    void draw() {
        if (window_ == 0 || !exposed_ || frame_ == nullptr) return;
        WindowRect place = picture_rect(frame_->width, frame_->height, width_, height_);
        if (place.w <= 0 || place.h <= 0 || frame_->width <= 0) {
            // No picture fits, so the window is blanked: a width and height of 0 stand for the
            // rest of the window in a ClearArea request.
            xcb_clear_area(c_, 0, window_, 0, 0, 0, 0);
            xcb_flush(c_);
            return;
        }
        std::size_t count = static_cast<std::size_t>(place.w) * place.h;
        uint32_t* out = pixels(count);
        // An exposure at an unchanged size sends the same pixels again. They are made anew when
        // the frame, the size or the buffer is another one, since a new buffer doesn't hold the
        // old pixels.
        if (!scaled_ || place.w != scaled_w_ || place.h != scaled_h_ || out != scaled_at_) {
            scale_frame(*frame_, place.w, place.h,
                        smooth_scaling(frame_->width, frame_->height, place), connection.shifts,
                        out, static_cast<std::size_t>(place.w));
            scaled_ = true;
            scaled_w_ = place.w;
            scaled_h_ = place.h;
            scaled_at_ = out;
        }
        // The black around the picture.
        auto clear = [&](int x, int y, int w, int h) {
            // Zero must not reach the server, where it means up to the window's edge and would
            // wipe the picture's area. With a 1440 by 1080 picture at 240, 0 in a 1920 by 1080
            // window, the strips above and below have height 0 and are skipped, and the sides are
            // 240 wide at x 0 and 1680.
            if (w > 0 && h > 0)
                xcb_clear_area(c_, 0, window_, static_cast<int16_t>(x), static_cast<int16_t>(y),
                               static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        };
        clear(0, 0, width_, place.y);
        clear(0, place.y + place.h, width_, height_ - place.y - place.h);
        clear(0, place.y, place.x, place.h);
        clear(place.x + place.w, place.y, width_ - place.x - place.w, place.h);
        auto w = static_cast<uint16_t>(place.w);
        // Without a segment shm_pixels_ is null, while out points to at least one pixel, so the
        // two are equal only for shared memory.
        if (out == shm_pixels_) {
            xcb_shm_put_image(c_, window_, gc_, w, static_cast<uint16_t>(place.h), 0, 0, w,
                              static_cast<uint16_t>(place.h), static_cast<int16_t>(place.x),
                              static_cast<int16_t>(place.y), screen_->root_depth,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, 1, shm_segment_, 0);
            // The 1 near the end of the request asks for a completion event. Until that event or a
            // round trip clears this flag, pixels() must not give the segment out for writing.
            shm_busy_ = true;
        } else {
            // Rows in requests of at most 256 KB (the length every server
            // takes, BIG-REQUESTS or not), less the header: a request the
            // server copies at once, and the same requests on every server.
            std::size_t most =
                std::min<std::size_t>(xcb_get_maximum_request_length(c_), 65535) * std::size_t{4} -
                64;
            // At least one row, or the loop below would never advance.
            int rows = static_cast<int>(std::max<std::size_t>(1, most / (std::size_t{w} * 4)));
            for (int y = 0; y < place.h; y += rows) {
                int n = std::min(rows, place.h - y);
                xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, w,
                              static_cast<uint16_t>(n), static_cast<int16_t>(place.x),
                              static_cast<int16_t>(place.y + y), 0, screen_->root_depth,
                              static_cast<uint32_t>(std::size_t{w} * n * 4),
                              reinterpret_cast<const uint8_t*>(out + std::size_t{w} * y));
            }
        }
        xcb_flush(c_);
    }

    // The one place events are taken from, so that an event put back by the key release case is
    // seen before newer ones and the order is kept. The caller owns the result and frees it.
    xcb_generic_event_t* next_event() {
        if (read_ahead_ != nullptr) {
            xcb_generic_event_t* e = read_ahead_;
            read_ahead_ = nullptr;
            return e;
        }
        return xcb_poll_for_event(c_);
    }

    void handle(xcb_generic_event_t* e, WindowFrontEnd& front_end) {
        // The top bit marks events sent by another client, such as the window manager's request to
        // close, and has to be masked off for them to match. Errors arrive here with type 0 and
        // fall through to the default case.
        switch (e->response_type & 0x7F) {
            case XCB_EXPOSE:
                // The count tells how many Expose events of the same group are still to come; as
                // the whole window is redrawn, the last one is enough.
                if (reinterpret_cast<xcb_expose_event_t*>(e)->count == 0) {
                    exposed_ = true;
                    redraw_ = true;
                }
                break;
            case XCB_CONFIGURE_NOTIFY: {
                auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                // Moving the window sends this event too, and only a change of size calls for a
                // redraw.
                if (c->window == window_ && (c->width != width_ || c->height != height_)) {
                    width_ = c->width;
                    height_ = c->height;
                    redraw_ = true;
                }
                break;
            }
            case XCB_KEY_PRESS:
                key_press(reinterpret_cast<xcb_key_press_event_t*>(e), false, front_end);
                break;
            case XCB_KEY_RELEASE: {
                // A key held down: its release and the next press at the
                // same moment.
                auto* release = reinterpret_cast<xcb_key_release_event_t*>(e);
                xcb_generic_event_t* next = next_event();
                if (next == nullptr) break;
                auto* press = reinterpret_cast<xcb_key_press_event_t*>(next);
                // The type is tested first, since the other fields mean something only in a key
                // press. A release and a press of the same keycode, both at time 5000, are a
                // repeat; a press at 5090 is a new stroke and goes back to be handled on its own.
                if ((next->response_type & 0x7F) == XCB_KEY_PRESS &&
                    press->detail == release->detail && press->time == release->time) {
                    key_press(press, true, front_end);
                    std::free(next);
                } else {
                    // The slot is empty here, because next_event has just emptied it before giving
                    // out this event, so nothing is overwritten.
                    read_ahead_ = next;
                }
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == atom(wm_protocols) && m->format == 32 &&
                    m->data.data32[0] == atom(wm_delete_window)) {
                    // The window is not destroyed here; the front end decides, and pump stops if
                    // it calls close.
                    front_end.close_requested();
                }
                break;
            }
            case XCB_MOTION_NOTIFY: {
                auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
                if (fullscreen_ && frame_ != nullptr) {
                    WindowRect r = picture_rect(frame_->width, frame_->height, width_, height_);
                    // Hidden over the picture and shown over the black around it. Repeated motions
                    // cost nothing, as set_cursor_hidden ignores an unchanged state.
                    set_cursor_hidden(r.contains(m->event_x, m->event_y));
                }
                break;
            }
            case XCB_MAPPING_NOTIFY:
                if (reinterpret_cast<xcb_mapping_notify_event_t*>(e)->request !=
                    XCB_MAPPING_POINTER)
                    keyboard_stale_ = true;
                break;
            default:
                if (shm_busy_ && is_shm_completion(e)) shm_busy_ = false;
                break;
        }
    }

    // The keyboard's layout, read from the server at the first key (not
    // before the first picture).
    bool keyboard() {
        if (state_ != nullptr && !keyboard_stale_) return true;
        if (keyboard_failed_) return false;
        if (context_ == nullptr) {
            if (xkb_x11_setup_xkb_extension(c_, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                            XKB_X11_MIN_MINOR_XKB_VERSION,
                                            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                            nullptr, nullptr) == 0 ||
                (context_ = xkb_context_new(static_cast<xkb_context_flags>(
                     XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES))) ==
                    nullptr) {
                keyboard_failed_ = true;
                return false;
            }
            device_ = xkb_x11_get_core_keyboard_device_id(c_);
        }
        xkb_keymap* keymap =
            xkb_x11_keymap_new_from_device(context_, c_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap == nullptr) {
            keyboard_failed_ = state_ == nullptr;
            return state_ != nullptr;
        }
        // The old layout is let go only now that its replacement has been built.
        if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
        if (state_ != nullptr) xkb_state_unref(state_);
        keymap_ = keymap;
        state_ = xkb_state_new(keymap_);
        keyboard_stale_ = false;
        return state_ != nullptr;
    }

    void key_press(const xcb_key_press_event_t* e, bool repeat, WindowFrontEnd& front_end) {
        if (!keyboard()) return;
        // The modifiers and the group from the event itself, as the server
        // had them when the key went down.
        xkb_state_update_mask(state_, e->state & 0xFF, 0, 0, 0, 0, (e->state >> 13) & 3);
        xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_, e->detail);
        PressedKey key = x11_pressed_key(keysym, e->state);
        // A key with a meaning for the window goes out as a key, any other as the text it types.
        // Ctrl and Alt combinations without such a meaning are dropped, so they don't turn into
        // stray characters.
        if (window_key(key).kind != WindowKey::Kind::none) {
            front_end.key_pressed(key, repeat);
        } else if (!key.ctrl && !key.alt) {
            char text[64];
            if (xkb_state_key_get_utf8(state_, e->detail, text, sizeof text) > 0)
                front_end.text_typed(text);
        }
    }

    void set_cursor_hidden(bool hidden) {
        if (hidden == cursor_hidden_ || window_ == 0) return;
        cursor_hidden_ = hidden;
        // The invisible cursor is made at the first hiding and kept until close frees it.
        if (hidden && cursor_ == 0) {
            // A cursor of one pixel that its mask leaves out.
            xcb_pixmap_t blank = xcb_generate_id(c_);
            xcb_create_pixmap(c_, 1, blank, window_, 1, 1);
            xcb_gcontext_t gc = xcb_generate_id(c_);
            uint32_t zero = 0;
            xcb_create_gc(c_, gc, blank, XCB_GC_FOREGROUND, &zero);
            xcb_rectangle_t all{0, 0, 1, 1};
            // A new pixmap's contents are undefined, so its one pixel is set to 0 before it serves
            // as the mask.
            xcb_poly_fill_rectangle(c_, blank, gc, 1, &all);
            xcb_free_gc(c_, gc);
            cursor_ = xcb_generate_id(c_);
            xcb_create_cursor(c_, cursor_, blank, blank, 0, 0, 0, 0, 0, 0, 0, 0);
            xcb_free_pixmap(c_, blank);
        }
        // No cursor of its own means the window shows its parent's, the usual pointer.
        uint32_t cursor = hidden ? cursor_ : uint32_t{XCB_CURSOR_NONE};
        xcb_change_window_attributes(c_, window_, XCB_CW_CURSOR, &cursor);
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    int width_ = 0, height_ = 0;
    // Pictures sent before the window is on the screen would be lost, so draw waits for this.
    bool exposed_ = false;
    bool redraw_ = false;  // exposed or resized since the last draw
    bool fullscreen_ = false;
    const pc::Frame* frame_ = nullptr;
    bool scaled_ = false;  // the frame is in the pixels at this size
    int scaled_w_ = 0, scaled_h_ = 0;
    // Compared with the buffer in use, never read through: it may point to memory that has since
    // been released.
    const uint32_t* scaled_at_ = nullptr;

    xcb_shm_seg_t shm_segment_ = 0;
    uint32_t* shm_pixels_ = nullptr;
    std::size_t shm_bytes_ = 0;
    xcb_void_cookie_t shm_check_{};
    // True while there is nothing to check; attach_shared_memory clears it for each new segment.
    bool shm_checked_ = true;
    bool shm_busy_ = false;
    std::vector<uint32_t> own_pixels_;

    xcb_generic_event_t* read_ahead_ = nullptr;  // the event after a key's release

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    int32_t device_ = -1;
    bool keyboard_stale_ = false;
    bool keyboard_failed_ = false;

    xcb_cursor_t cursor_ = 0;
    bool cursor_hidden_ = false;
};

}  // namespace

// Reduces a keysym to the window systems' common names. Letters come out in lower case with Shift
// told apart, so Shift+A gives 'a' and shift. A keysym that is neither a letter nor in the table
// leaves the name as PressedKey sets it.
PressedKey x11_pressed_key(uint32_t keysym, uint16_t state) {
    PressedKey key;
    key.shift = (state & XCB_MOD_MASK_SHIFT) != 0;
    key.ctrl = (state & XCB_MOD_MASK_CONTROL) != 0;
    // Mod1, the modifier that Alt is bound to by convention.
    key.alt = (state & XCB_MOD_MASK_1) != 0;
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) {
        key.name = KeyName::letter;
        key.letter = static_cast<char>(keysym);
    } else if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) {
        key.name = KeyName::letter;
        key.letter = static_cast<char>(keysym - XKB_KEY_A + 'a');
    } else {
        for (const X11Key& k : x11_keys)
            if (k.keysym == keysym) key.name = k.name;
    }
    return key;
}

// Connects and checks that the screen can be drawn to. The shared connection is filled only after
// every test has passed, so a failure leaves it empty and another call tries afresh; after a
// success it just returns true.
bool x11_display_available() {
    if (connection.c != nullptr) return true;
    QuietPipe quiet;
    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c) != 0) {
        // xcb_connect gives an object even when it fails, and that too has to be released.
        xcb_disconnect(c);
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup);
    // The display's name may choose a screen: ":0.1" gives 1, hence one step along the list. If
    // the list is too short, rem reaches 0 and the test below refuses it before s.data is used.
    for (int i = 0; i < screen_number && s.rem > 0; ++i) xcb_screen_next(&s);
    PixelShifts shifts;
    if (s.rem == 0 || !screen_pixels(setup, s.data, shifts)) {
        xcb_disconnect(c);
        return false;
    }
    connection.c = c;
    connection.screen = s.data;
    connection.shifts = shifts;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    connection.local = getsockname(xcb_get_file_descriptor(c),
                                   reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                       address.ss_family == AF_UNIX;
    // What the window will ask first, asked now: the answers come while
    // the program starts.
    for (int i = 0; i < atom_count; ++i)
        connection.atom_cookies[i] =
            xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(atom_names[i])), atom_names[i]);
    // Asked ahead for draw, which needs the limit when it splits a picture into PutImage requests.
    xcb_prefetch_maximum_request_length(c);
    if (connection.local) xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_flush(c);
    return true;
}

std::unique_ptr<WindowSystem> make_x11_window_system() {
    // Returns at once when the connection is already open; otherwise it has to be made before the
    // constructor copies its pointers.
    x11_display_available();
    return std::make_unique<X11WindowSystem>();
}

}  // namespace host
