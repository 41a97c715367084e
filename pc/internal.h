// SPDX-License-Identifier: GPL-3.0-or-later
// Seams between the blocks of the virtual PC.  Only the virtual PC's own sources include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace pc::detail {

// ---- Provided by the video side (video hardware, video BIOS, profiles) ----

// Builds the adapter of the named profile and sets video mode 03h.
// Writes the BIOS data area words it owns (0040:0049 mode, 0040:004A
// columns, 0040:0063 CRTC port) and the VESA BIOS ROM area.  With `again`
// (a reset), video memory that still holds what the mode set would clear it
// to is left as it is.
bool video_boot(std::string_view adapter, std::string* error, bool again = false);

// What the console device draws on: the kind and size of the mode shown,
// and video memory as four planes packed one word per address (byte k of a
// word is plane k; a text cell holds its character in plane 0 and its
// attribute in plane 1).
struct VideoSurface {
    enum class Kind : uint8_t { none, text, planar };
    Kind kind = Kind::none;  // none: a mode the console does not draw on
    uint16_t width = 0;      // text: cells; planar: pixels
    uint16_t height = 0;     // text: cells; planar: pixel rows
    uint32_t* planes = nullptr;
    uint32_t plane_bytes = 0;
};
VideoSurface video_surface();
// Words of those planes: a 4-bit plane set or colour code with byte k FFh
// where bit k is set, and one byte in every plane.
constexpr uint32_t expand_bits(unsigned bits) {
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k)
        if (bits & (1u << k)) w |= 0xFFu << (8 * k);
    return w;
}
constexpr uint32_t replicate(uint8_t byte) {
    return byte * 0x01010101u;
}
// The console wrote video memory, within its first `words` words: the
// screen changed.
void video_drawn(uint32_t words);

// ---- Provided by the console device (console/console.cpp) ----

// A video mode set: cursor home, attributes back to the default, any
// half-read sequence forgotten.
void console_reset();
// Bytes written to the console (DOS handles 1 and 2), drawn on the screen.
void console_write(const uint8_t* bytes, std::size_t count);

// ---- Provided by the machine side (memory, CPU flags, DOS, keyboard, clock) ----

// Real-mode memory, 1 MB: conventional memory, the BIOS data area, the ROM
// area at C000h.  Video memory (A000h-BFFFh) is not in it.
constexpr uint16_t bios_data = 0x0040;  // the BIOS data area's segment
void pokeb(uint16_t segment, uint16_t offset, uint8_t value);
void pokew(uint16_t segment, uint16_t offset, uint16_t value);

// The program did something other than wait (a video write, a BIOS call,
// a port write, a DOS call other than the time of day).  Ends a wait, so
// the next time-of-day read begins a new one.
void activity();

// The front end attached, or null.
FrontEnd* front_end();

// Every call of the program into the machine (pc.h) counts against the call
// budget; the call that finds it spent throws CallBudgetSpent.
extern uint64_t calls_left;
[[noreturn]] void call_budget_spent();
inline void count_call() {
    if (calls_left == no_call_budget) return;
    if (calls_left == 0) call_budget_spent();
    --calls_left;
}

// Files opened through DOS since boot; the video side notes it with every
// change of the screen, so that the file whose picture the screen shows
// can be named (see shown_file_name).
extern uint32_t files_opened;
// The value of files_opened at the last change of the screen.
uint32_t files_opened_at_last_change();

}  // namespace pc::detail
