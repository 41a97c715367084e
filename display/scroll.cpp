// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/scroll.h"

#include <algorithm>

#include "display/vesa_window.h"
#include "display/video_bios.h"
#include "pc/pc.h"

// CRT controller registers.
constexpr uint8_t crtc_start_high = 0x0C;
constexpr uint8_t crtc_start_low = 0x0D;
constexpr uint8_t crtc_line_compare = 0x18;
constexpr uint8_t crtc_overflow = 0x07;       // bit 4: line compare bit 8
constexpr uint8_t crtc_max_scan_line = 0x09;  // bit 6: line compare bit 9 (VGA)

// Graphics controller and sequencer registers.
constexpr uint8_t gc_set_reset = 0x00;
constexpr uint8_t gc_enable_set_reset = 0x01;
constexpr uint8_t gc_read_map_select = 0x04;
constexpr uint8_t gc_mode = 0x05;
constexpr uint8_t seq_map_mask = 0x02;

void hardware_scroll(uint16_t row, uint16_t bytes_per_row, uint16_t height, uint16_t vga) {
    uint16_t r = row % height;
    uint16_t start = static_cast<uint16_t>(static_cast<uint32_t>(r) * bytes_per_row);
    uint16_t line_compare = r == 0 ? 1023 : static_cast<uint16_t>(height - r - 1);
    uint16_t port = crtc_port();

    // The CRTC's start address holds 16 bits of a plane: every row of the
    // modes up to 800x600, but only the first 512 rows of 1024x768 and 410
    // of 1280x1024.  On a screen larger than that the VESA BIOS sets the display
    // start, by scan line, so that the picture scrolls by whole rows, for
    // every row: the extended start bits it sets stay until it clears them,
    // and a CRTC write of the low 16 bits alone would land 64 KB off.  Where
    // the BIOS lacks the function the start wraps at 64 KB as before.
    uint8_t through_bios = 0;
    if (static_cast<uint32_t>(height - 1) * bytes_per_row > 0xFFFF) {
        through_bios = vbe_set_display_start(0, r);
    }
    if (through_bios == 0) {
        pc::cli();
        pc::outpw(port, pc::make_word(pc::high_byte(start), crtc_start_high));
        pc::outpw(port, pc::make_word(pc::low_byte(start), crtc_start_low));
        pc::sti();
    }
    pc::outpw(port, pc::make_word(pc::low_byte(line_compare), crtc_line_compare));
    if (vga != 0) {
        pc::outp(port, crtc_overflow);
        uint8_t overflow =
            static_cast<uint8_t>((pc::inp(port + 1) & ~0x10) | ((line_compare >> 4) & 0x10));
        pc::outpw(port, pc::make_word(overflow, crtc_overflow));
        pc::outp(port, crtc_max_scan_line);
        uint8_t max_scan =
            static_cast<uint8_t>((pc::inp(port + 1) & ~0x40) | ((line_compare >> 3) & 0x40));
        pc::outpw(port, pc::make_word(max_scan, crtc_max_scan_line));
    } else {
        // The EGA's overflow register cannot be read: written whole.
        pc::outpw(port, pc::make_word((line_compare & 0x100) != 0 ? 0x1F : 0x0F, crtc_overflow));
    }
}

void latched_copy(uint16_t from, uint16_t to, uint16_t bytes) {
    write_graphics(gc_mode, 0x01);
    pc::vram_move_string(from, to, bytes);
    write_graphics(gc_mode, 0x00);
    write_graphics(gc_enable_set_reset, 0x00);
}

void clear_vram(uint16_t to, uint16_t words) {
    write_graphics(gc_set_reset, 0x00);
    write_graphics(gc_enable_set_reset, 0x0F);
    pc::vram_store_words(to, 0, words);
    write_graphics(gc_enable_set_reset, 0x00);
}

// Clears `bytes` bytes (at most 65536 - to) of all four planes; an odd last
// byte is stored on its own under the same set/reset.
static void clear_bytes(uint16_t to, uint32_t bytes) {
    uint16_t words = static_cast<uint16_t>(bytes / 2);
    if ((bytes & 1) == 0) {
        clear_vram(to, words);
        return;
    }
    write_graphics(gc_set_reset, 0x00);
    write_graphics(gc_enable_set_reset, 0x0F);
    pc::vram_store_words(to, 0, words);
    pc::vram_write(static_cast<uint16_t>(to + bytes - 1), 0);
    write_graphics(gc_enable_set_reset, 0x00);
}

// The windows of one soft scroll: the one that reads, the one that writes
// (the same one when the mode has a single window), and the window index
// each of A and B was last moved to.
struct ScrollWindows {
    uint8_t read;
    uint8_t write;
    uint16_t at[2];
    uint16_t win_size_kb;
};

static void move_window(ScrollWindows& windows, uint8_t window, uint16_t index) {
    if (windows.at[window] == index) return;
    vbe_set_window(window, window_position(index, windows.win_size_kb));
    windows.at[window] = index;
}

// With a single window the latches cannot carry bytes from one window
// position to another: each plane is read through the read map select into
// ordinary memory, the window is moved, and the planes are written back one
// map mask at a time (write mode 0, set/reset off, as the caller left it).
constexpr uint16_t carry_piece = 4096;
static uint8_t carried_planes[4][carry_piece];

static void carry_across(ScrollWindows& windows, uint16_t from_index, uint16_t from,
                         uint16_t to_index, uint16_t to, uint32_t bytes) {
    for (uint32_t done = 0; done < bytes;) {
        uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(carry_piece, bytes - done));
        move_window(windows, windows.read, from_index);
        for (uint8_t plane = 0; plane < 4; ++plane) {
            write_graphics(gc_read_map_select, plane);
            for (uint16_t i = 0; i < piece; ++i) {
                carried_planes[plane][i] = pc::vram_read(static_cast<uint16_t>(from + done + i));
            }
        }
        move_window(windows, windows.write, to_index);
        for (uint8_t plane = 0; plane < 4; ++plane) {
            write_sequencer(seq_map_mask, static_cast<uint8_t>(1 << plane));
            pc::vram_write_string(static_cast<uint16_t>(to + done), carried_planes[plane], piece);
        }
        write_sequencer(seq_map_mask, 0x0F);
        done += piece;
    }
    write_graphics(gc_read_map_select, 0);
}

// The screen is T bytes of each plane seen through window positions of W
// bytes.  Every byte below the shift S moves up by S: in spans that lie in
// one read position and one write position, through the latches, or, with a
// single window and the two in different positions, through ordinary
// memory.  The last S bytes of the screen are then cleared.  Nothing at or
// past T is read or written, also when T is a whole number of positions or
// the last position holds fewer than S bytes.
void software_scroll(uint16_t width, uint16_t height, uint16_t rows, int8_t read_window,
                     int8_t write_window, uint16_t win_size_kb) {
    if (read_window < 0 || write_window < 0) return;
    uint32_t row_bytes = width / 8;
    uint32_t window_bytes = static_cast<uint32_t>(win_size_kb) * 1024;
    uint32_t screen_bytes = row_bytes * height;
    uint32_t shift = std::min(row_bytes * rows, screen_bytes);
    if (shift == 0) return;

    ScrollWindows windows{
        static_cast<uint8_t>(read_window), static_cast<uint8_t>(write_window), {0, 0}, win_size_kb};
    vbe_set_window(windows.read, 0);
    vbe_set_window(windows.write, 0);

    uint32_t kept = screen_bytes - shift;
    for (uint32_t to = 0; to < kept;) {
        uint32_t from = to + shift;
        uint16_t from_index = static_cast<uint16_t>(from / window_bytes);
        uint16_t to_index = static_cast<uint16_t>(to / window_bytes);
        uint16_t from_offset = static_cast<uint16_t>(from % window_bytes);
        uint16_t to_offset = static_cast<uint16_t>(to % window_bytes);
        // A span is at most 65535 bytes, one string move (only a shift of a
        // whole number of 64 KB windows could make it longer).
        uint32_t bytes = std::min(
            {window_bytes - from_offset, window_bytes - to_offset, kept - to, uint32_t{0xFFFF}});
        if (from_index == to_index || windows.read != windows.write) {
            move_window(windows, windows.read, from_index);
            move_window(windows, windows.write, to_index);
            latched_copy(from_offset, to_offset, static_cast<uint16_t>(bytes));
        } else {
            carry_across(windows, from_index, from_offset, to_index, to_offset, bytes);
        }
        to += bytes;
    }

    for (uint32_t at = kept; at < screen_bytes;) {
        uint16_t index = static_cast<uint16_t>(at / window_bytes);
        uint16_t offset = static_cast<uint16_t>(at % window_bytes);
        uint32_t bytes = std::min(window_bytes - offset, screen_bytes - at);
        move_window(windows, windows.write, index);
        clear_bytes(offset, bytes);
        at += bytes;
    }

    vbe_set_window(windows.read, 0);
    vbe_set_window(windows.write, 0);
}
