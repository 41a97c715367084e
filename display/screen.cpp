// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/screen.h"

#include "common/settings.h"
#include "display/vbe_query.h"
#include "display/vesa_window.h"
#include "display/video_bios.h"
#include "pc/pc.h"

Screen screen;

// ModeInfoBlock fields.
constexpr int mode_win_a_attributes = 2;
constexpr int mode_win_b_attributes = 3;
constexpr int mode_win_granularity = 4;
constexpr int mode_win_size = 6;
constexpr int mode_x_resolution = 18;
constexpr int mode_y_resolution = 20;
constexpr int mode_memory_model = 27;
constexpr uint8_t memory_model_planar = 3;

// VbeInfoBlock: VideoModePtr, offset then segment.
constexpr int info_mode_list_offset = 14;
constexpr int info_mode_list_segment = 16;

void select_geometry() {
    if (screen.vga_present == 0 || settings.force_ega != 0) {
        screen.wanted_mode = 0x10;
        screen.width = 640;
        screen.height = 350;
    } else if (settings.svga != 0) {
        screen.wanted_mode = settings.svga_mode;
        screen.width = screen.svga_width;
        screen.height = screen.svga_height;
    } else {
        screen.wanted_mode = 0x12;
        screen.width = 640;
        screen.height = 480;
    }
}

void choose_windows(uint8_t win_a_attributes, uint8_t win_b_attributes, int8_t* read_window,
                    int8_t* write_window) {
    *read_window = no_window;
    *write_window = no_window;
    switch (win_a_attributes & 7) {
        case 3:
            *read_window = 0;
            break;
        case 5:
            *write_window = 0;
            break;
        case 7:
            *read_window = 0;
            *write_window = 0;
            break;
        default:
            break;
    }
    switch (win_b_attributes & 7) {
        case 3:
            *read_window = 1;
            break;
        case 5:
            *write_window = 1;
            break;
        case 7:
            *write_window = 1;
            if (*read_window == no_window) *read_window = 1;
            break;
        default:
            break;
    }
}

uint8_t vesa_geometry_usable(uint16_t x_resolution, uint16_t y_resolution,
                             uint16_t win_granularity_kb, uint16_t win_size_kb) {
    if (x_resolution == 0 || y_resolution == 0) return 0;
    if (win_size_kb == 0 || win_size_kb > 64) return 0;
    if (win_granularity_kb == 0 || win_granularity_kb > win_size_kb) return 0;
    return win_size_kb % win_granularity_kb == 0 ? 1 : 0;
}

uint8_t query_vesa_mode() {
    uint8_t info[256] = {};
    if (screen.vbe_info != nullptr && vbe_get_mode_info(settings.svga_mode, info) != 0 &&
        info[mode_memory_model] == memory_model_planar) {
        uint16_t x_resolution = block_word(info, mode_x_resolution);
        uint16_t y_resolution = block_word(info, mode_y_resolution);
        uint16_t granularity = block_word(info, mode_win_granularity);
        uint16_t size = block_word(info, mode_win_size);
        if (vesa_geometry_usable(x_resolution, y_resolution, granularity, size) != 0) {
            screen.svga_width = x_resolution;
            screen.svga_height = y_resolution;
            screen.win_granularity_kb = granularity;
            screen.win_size_kb = size;
            choose_windows(info[mode_win_a_attributes], info[mode_win_b_attributes],
                           &screen.read_window, &screen.write_window);
            return 1;
        }
    }
    // Rejected: back to the VGA mode; the window sizes stay as they were.
    settings.svga = 0;
    settings.svga_mode = 0x12;
    screen.svga_width = 640;
    screen.svga_height = 480;
    screen.read_window = 0;
    screen.write_window = 0;
    return 0;
}

uint8_t is_vesa_mode(uint16_t mode) {
    if (screen.vbe_info == nullptr) return 0;
    uint16_t offset = block_word(screen.vbe_info, info_mode_list_offset);
    uint16_t segment = block_word(screen.vbe_info, info_mode_list_segment);
    for (;; offset += 2) {
        uint16_t entry = pc::peekw(segment, offset);
        if (entry == 0xFFFF) return 0;
        if (entry == mode) return 1;
    }
}

void enter_video_mode() {
    if (screen.wanted_mode != screen.current_mode || settings.clear_screen != 0) {
        select_geometry();
        if (is_vesa_mode(screen.wanted_mode) != 0) {
            vbe_set_mode(screen.wanted_mode);
        } else if (screen.wanted_mode < 256) {
            vga_set_mode(static_cast<uint8_t>(screen.wanted_mode));
        }
    }
    screen.current_mode = screen.wanted_mode;
}
