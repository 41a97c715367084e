// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual PC as a program running on it sees it: software interrupts
// with a register block, I/O ports, real-mode memory, the CPU window onto
// video memory at segment A000h, and the far heap.
//
// QUELO and VBELIST include this header and nothing else of the machine.
#pragma once

#include <cstdint>

namespace pc {

// The register block of a software interrupt.  Values go in, results come
// back in the same block, as with INT n on the real machine.
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, ds = 0, es = 0;
    bool carry = false;  // CF on return: a DOS call failed, AX holds the error
    bool zero = false;   // ZF on return: INT 16h function 01h sets it when no key waits
    // ES:DI or DS:DX when the call points into the program's own memory
    // (a VbeInfoBlock or ModeInfoBlock buffer, a path, a read buffer, a DTA).
    void* ptr = nullptr;
    // DS:DX of INT 21h function 25h (set interrupt vector).
    void (*handler)() = nullptr;
};

inline uint8_t high_byte(uint16_t r) {
    return static_cast<uint8_t>(r >> 8);
}
inline uint8_t low_byte(uint16_t r) {
    return static_cast<uint8_t>(r & 0xFF);
}
inline uint16_t make_word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}

void int10(Regs& r);  // video BIOS, with the VESA BIOS Extension (AH = 4Fh)
void int16(Regs& r);  // BIOS keyboard: AH = 00h read, 01h status
void int21(Regs& r);  // DOS

// I/O ports.  outpw writes the low byte to port and the high byte to port + 1,
// as one 16-bit OUT does (index and value of the EGA/VGA register files).
void outp(uint16_t port, uint8_t value);
void outpw(uint16_t port, uint16_t value);
uint8_t inp(uint16_t port);

// Interrupt flag (CLI / STI).
void cli();
void sti();

// Real-mode memory outside the video window: the BIOS data area (0040h),
// the PSP and environment block, the video BIOS ROM (C000h).
uint8_t peekb(uint16_t segment, uint16_t offset);
uint16_t peekw(uint16_t segment, uint16_t offset);

// The CPU window at A000h (64 KB).  A read loads the four latches through the
// window that reads; a write goes through the sequencer and graphics
// controller into video memory through the window that writes.  Offsets wrap
// within the segment, as string instructions do.
constexpr uint16_t video_segment = 0xA000;
uint8_t vram_read(uint16_t offset);               // MOV AL, ES:[offset]
void vram_write(uint16_t offset, uint8_t value);  // MOV ES:[offset], AL
void vram_write_string(uint16_t offset, const uint8_t* source,
                       uint16_t count);                                  // REP MOVSB to A000h
void vram_move_string(uint16_t from, uint16_t to, uint16_t count);       // REP MOVSB within A000h
void vram_store_words(uint16_t offset, uint16_t value, uint16_t count);  // REP STOSW

// The far heap (DOS memory).  far_alloc returns null when the memory is gone.
void* far_alloc(uint32_t bytes);
void far_free(void* block);

// DOS find record (the disk transfer area of INT 21h functions 4Eh/4Fh).
// The name field holds a whole host name (up to 255 bytes and a NUL).
struct FindRecord {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[256];
};

// The critical-error handler (interrupt 24h) as INT 21h function 25h installs
// it: device error word (AX), error code (DI), device header (BP:SI).  Its
// result is the action: 0 ignore, 1 retry, 2 abort, 3 fail the call.
using CriticalErrorHandler = uint8_t (*)(uint16_t device_error, uint16_t error_code,
                                         const void* device_header);

// DOS error codes returned in AX with CF set.
constexpr uint16_t dos_file_not_found = 0x02;
constexpr uint16_t dos_path_not_found = 0x03;
constexpr uint16_t dos_access_denied = 0x05;
constexpr uint16_t dos_invalid_handle = 0x06;
constexpr uint16_t dos_no_more_files = 0x12;
constexpr uint16_t dos_fail_on_int24 = 0x53;

}  // namespace pc
