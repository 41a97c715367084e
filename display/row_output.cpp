// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/row_output.h"

#include "display/screen.h"
#include "display/vesa_window.h"
#include "display/video_bios.h"
#include "pc/pc.h"

constexpr uint8_t map_mask_index = 0x02;

uint16_t window_position(uint16_t index, uint16_t win_size_kb) {
    return static_cast<uint16_t>(static_cast<uint32_t>(index) * win_size_kb /
                                 screen.win_granularity_kb);
}

// Both windows, A then B, to one position.
static void move_windows(uint16_t position) {
    vbe_set_window(0, position);
    vbe_set_window(1, position);
}

// What is left of a source plane after `used` bytes; nothing when the span
// ran past the plane.
static uint16_t trail_after(uint16_t plane_stride, uint16_t used) {
    int16_t trail = static_cast<int16_t>(plane_stride - used);
    return trail < 0 ? 0 : static_cast<uint16_t>(trail);
}

void copy_planes(uint16_t destination, const uint8_t* source, uint16_t lead, uint16_t n,
                 uint16_t trail) {
    for (uint8_t mask = 0x01; mask <= 0x08; mask <<= 1) {
        write_sequencer(map_mask_index, mask);
        source += lead;
        pc::vram_write_string(destination, source, n);
        source += n;
        source += trail;
    }
    write_sequencer(map_mask_index, 0x0F);
}

void put_plane_row(uint16_t bytes_per_row, uint16_t x, uint16_t row, const uint8_t* source,
                   uint16_t plane_stride, uint16_t start, uint16_t count, uint16_t win_size_kb) {
    uint32_t address = static_cast<uint32_t>(row) * bytes_per_row + x / 8;
    uint32_t window_bytes = static_cast<uint32_t>(win_size_kb) * 1024;
    uint16_t bank = static_cast<uint16_t>(address / window_bytes);
    uint16_t offset = static_cast<uint16_t>(address - static_cast<uint32_t>(bank) * window_bytes);
    uint32_t room = window_bytes - offset;

    uint16_t first = room >= count ? count : static_cast<uint16_t>(room);
    uint16_t second = static_cast<uint16_t>(count - first);

    move_windows(window_position(bank, win_size_kb));
    copy_planes(offset, source, start, first,
                trail_after(plane_stride, static_cast<uint16_t>(start + first)));
    if (second != 0) {
        move_windows(window_position(static_cast<uint16_t>(bank + 1), win_size_kb));
        uint16_t lead = static_cast<uint16_t>(start + first);
        copy_planes(0, source, lead, second,
                    trail_after(plane_stride, static_cast<uint16_t>(lead + second)));
    }
    move_windows(0);
}
