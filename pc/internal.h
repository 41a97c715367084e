// Seams between the blocks of the virtual PC.  Only the virtual PC's own sources include this.
#pragma once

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

// ---- Provided by the machine side (memory, CPU flags, DOS, keyboard, clock) ----

// Real-mode memory, 1 MB: conventional memory, the BIOS data area, the ROM
// area at C000h.  Video memory (A000h-BFFFh) is not in it.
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
