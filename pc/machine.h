// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual PC as the host and the tests see it: power-on with an adapter
// profile, the front end that shows the screen and feeds keys, the keyboard
// script, the clock, the frame the monitor shows, and read-only views of the
// hardware state for tests.
//
// Programs running on the machine never include this header (they use pc.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// ---- Power-on -------------------------------------------------------------

struct BootOptions {
    std::string adapter = "svga";          // an adapter profile name
    bool virtual_clock = true;             // waits take no real time
    int32_t clock_start_centis = -1;       // virtual clock start; -1: the host's time of day
    std::vector<std::string> environment;  // "NAME=value" strings for the DOS environment block
    uint32_t memory_limit = 0;             // bytes the far heap may hand out; 0: no limit
};

// The adapter profiles this machine can be built as, in a fixed order.
std::vector<std::string> adapter_names();
bool adapter_exists(std::string_view name);

// Powers the machine on afresh: video memory and registers, BIOS data area,
// video mode 03h, keyboard buffer empty, no key script, clock, DOS state
// (no open files, no searches, no vectors), environment block, far heap.
// Returns false with a one-line error for an unknown adapter name.
bool boot(const BootOptions& options, std::string* error);

// The state boot gives, reached by setting again only what the machine and
// its program can have changed since the last power-on or reset: the pages
// of real-mode memory written since, video memory only when it no longer
// holds what the first mode set clears it to, the registers, BIOS, DOS,
// keyboard, clock and far heap.  For running many programs in a row.
bool reset(const BootOptions& options, std::string* error);

// ---- Call budget ----------------------------------------------------------

// Every call of the program into the machine (each function of pc.h) counts
// one.  With a budget set, the call that finds it spent throws
// CallBudgetSpent instead of doing its work, so that a program that runs
// without end is stopped.  Power-on and reset take the budget away.
struct CallBudgetSpent : std::exception {
    const char* what() const noexcept override { return "the program's call budget is spent"; }
};
constexpr uint64_t no_call_budget = UINT64_MAX;
void set_call_budget(uint64_t calls);  // no_call_budget: none
uint64_t call_budget_left();

// ---- Front end ------------------------------------------------------------

// What the host attaches to show the screen and feed keys.  Every hook runs
// on the program's own thread, inside the machine call that caused it.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // The program begins a wait: it blocks on a key read with an empty
    // keyboard buffer, or reads the time of day for the first time since it
    // last did anything else.  Called before scripted keys for the wait are typed.
    virtual void wait_begins() {}
    // A video mode set is about to program the hardware and clear the screen.
    virtual void mode_set_begins() {}
    // Bytes the program wrote to the console device (DOS handle 1 or 2).
    virtual void console_write(int handle, const uint8_t* bytes, std::size_t count) = 0;
    // True when a person can type (a window or a terminal); false for batch
    // front ends, whose key waits are then answered by a space key.
    virtual bool keys_can_come() { return false; }
    // The program blocks on the keyboard, polls it, or reads the time of day
    // during a wait: pump host events, which may call type_key.  Real-clock
    // front ends may sleep briefly here while waiting() is true.
    virtual void idle() {}
};

void attach(FrontEnd* front_end);  // null detaches

// ---- Keyboard and clock ---------------------------------------------------

// Loads a QUELO_KEYS script (see README); replaces any earlier one.
// Returns false with a one-line error when the script cannot be read.
bool load_key_script(std::string_view script, std::string* error);

// A key typed now: put into the BIOS keyboard buffer (dropped when full).
// Ctrl-Break (scan 0, char 0 with break flag) is typed with type_break.
void type_key(uint8_t scan_code, uint8_t char_code);
void type_break();

uint32_t keyboard_polls();  // INT 16h function 01h calls since boot
uint32_t waits_begun();     // waits begun since boot (see FrontEnd::wait_begins)
// True while a wait is on: one began and the program has done nothing else since.
bool waiting();
// The US keyboard's scan code of a printable character (20h-7Eh), 0 for others.
uint8_t scan_code_of(char character);
int32_t clock_centis();  // time of day in hundredths since midnight
void set_clock_centis(int32_t centis);

// The file last opened through DOS (its base name), empty before any.
std::string last_opened_name();
// The file whose picture the screen shows: the base name of the file last
// opened before the screen last changed (a mode set counts as a change, a
// move of the display start does not: the same picture is shown from
// another row), empty before any.
std::string shown_file_name();

// ---- What the monitor shows -----------------------------------------------

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom
};

// The picture the monitor shows now, made from the hardware state alone.
void render(Frame& frame);

// The same picture as colour numbers 0-15 and the 16 colours they stand
// for, the form a planar or text screen has (each pixel's 4 bits, taken
// through the palette registers and the DAC, or the EGA's levels).  Decoded
// through its palette it is the frame render gives, pixel for pixel.
struct IndexedFrame {
    int width = 0;
    int height = 0;
    int stride = 0;               // bytes a row: (width + 1) / 2
    std::vector<uint8_t> pixels;  // two pixels a byte, the left one in the high 4 bits
    uint8_t palette[16][3] = {};  // red, green, blue of each colour number
};

// False, with an empty frame, when the screen is not made of 16 colours
// (no mode, or a packed-pixel mode of 256): render gives that picture.
bool render_indexed(IndexedFrame& frame);

// True when something visible changed since the last clear_screen_changed:
// video memory written, palette, DAC or display start changed.  A mode set
// clears it (a freshly cleared screen holds nothing worth keeping).
bool screen_changed();
void clear_screen_changed();

// ---- Views of the hardware, for tests -------------------------------------

uint32_t plane_size();  // bytes of one plane of video memory
uint8_t plane_byte(int plane, uint32_t address);
void set_plane_byte(int plane, uint32_t address, uint8_t value);
uint8_t sequencer_reg(uint8_t index);
uint8_t graphics_reg(uint8_t index);
uint8_t crtc_reg(uint8_t index);
uint16_t display_start();  // the CRTC start address, registers 0Ch (high) and 0Dh
// The display start address in bytes of a plane: the CRTC's 16 bits and an
// SVGA's extended bits above them (set through VESA function 07h).
uint32_t display_start_address();
uint8_t attribute_reg(uint8_t index);  // 00h-0Fh palette, 10h mode, ...
struct Rgb6 {
    uint8_t red, green, blue;
};
Rgb6 dac_entry(uint8_t index);
uint16_t window_position(int window);  // 0 = A, 1 = B, in granularity units
uint8_t bios_mode();                   // the mode the BIOS set last (0040:0049)
uint16_t vesa_mode();                  // the VESA mode set last, 0 when none
bool interrupts_enabled();
int critical_errors_handled();  // calls of the installed INT 24h handler
int breaks_handled();           // calls of the installed INT 23h handler

// Every port write, in order, while logging is on (tests of register sequences).
struct PortWrite {
    uint16_t port;
    uint16_t value;      // the byte, or the word of a 16-bit OUT
    bool word;           // a 16-bit OUT
    bool interrupts_on;  // the interrupt flag at the time of the write
};
void log_port_writes(bool on);  // turning it on empties the log
const std::vector<PortWrite>& port_writes();

// Every video BIOS call, in order, while logging is on: AX, BX, CX, DX in.
struct BiosCall {
    uint16_t ax, bx, cx, dx;
};
void log_bios_calls(bool on);  // turning it on empties the log
const std::vector<BiosCall>& bios_calls();

// ---- Faults, for tests ------------------------------------------------------

// The next file reads through DOS deliver at most this many bytes in all
// before coming up short (0 bytes per further read); -1 turns it off.
void set_read_limit(int64_t bytes);
// The next DOS open, read or find fails as a device error (INT 24h).
void fail_next_device_call();
// The same for the DOS open, read or find after the next `calls` ones,
// which succeed (0: the next one fails).
void fail_device_call_after(uint32_t calls);

}  // namespace pc
