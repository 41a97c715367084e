// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/startup.h"

#include "common/console.h"
#include "common/settings.h"
#include "common/shared.h"
#include "decode/dither.h"
#include "display/screen.h"
#include "display/vbe_query.h"
#include "display/video_bios.h"
#include "pc/pc.h"
#include "viewer/loader.h"
#include "viewer/options.h"
#include "viewer/quelo.h"
#include "viewer/slideshow.h"

const char usage_text[] =
    "QUELO: shows MAG and MKI pictures on EGA, VGA and Super VGA (VESA) screens\n"
    "Usage:  QUELO [-options ...] filename[.mag|.mki] [...]\n"
    "  option:\n"
    "    --    = force to set default mode (except SVGA BIOSmode setting)\n"
    "    -w[n] = Waiting (n) in 1/10 sec. (Default: n=20 (2.0sec))\n"
    "    -k    = Key waiting after each display\n"
    "    -t[n] = Tone (n)% (Default: n=100)\n"
    "    -m    = Monochrome 16 greys\n"
    "    -d    = Dither with standard 8 Colors\n"
    "    -v    = reVerse\n"
    "    -o    = Overwrite (not clear screen)\n"
    "    -i    = Inhibit comment\n"
    "    -r    = Remain (keep) graphics screen at last\n"
    "    -a    = ANSI escape-sequence inhibit\n"
    "    -e    = EGA mode\n"
    "    -p[n] = display Portion (n=0:Left, 1:Center(Default), 2:Right)\n"
    "    -s[n] = Scroll-up mode (n=0:No(Default), 1:Soft, 2:Hard)\n"
    "    -#[n] = SVGA 800x600 (Default: n=106[BIOSmode]) or\n"
    "            VESA 16color (258:800x600, 260:1024x768, 262:1280x1024)\n"
    "  An option may also begin with \"/\" (/k); a word with a further \"/\" is a\n"
    "  path (/home/me/pics/*.mag; a file in the root directory: /./name.mag)\n"
    "  key:\n"
    "    ESC, q = end the slide show   TAB = skip to the next picture\n"
    "    F11    = full screen          F12 = screenshot (in a window)\n";

namespace {

constexpr uint16_t vbe_info_bytes = 256;
constexpr uint16_t environment_segment_at = 0x2C;  // word in the PSP

uint8_t start_mode;

void set_vector(uint8_t number, void (*handler)()) {
    pc::Regs r;
    r.ax = pc::make_word(0x25, number);
    r.handler = handler;
    pc::int21(r);
}

// Every way out: attributes back to normal when the screen is given back
// and ANSI is in use.
int finish(int status) {
    if (settings.keep_screen == 0 && settings.use_ansi != 0) put_text("\033[0m");
    return status;
}

template <typename T>
void release(T*& block) {
    if (block != nullptr) pc::far_free(block);
    block = nullptr;
}

}  // namespace

// The working buffers, given back in the reverse order of their making.
void free_buffers() {
    if (dither_state != nullptr) free_dither_state(dither_state);
    dither_state = nullptr;
    release(flag_line);
    if (row_ring != nullptr) release(row_ring[0]);
    release(row_ring);
    release(plane_row);
    release(path_directory);
    release(screen.vbe_info);
}

// path_directory, the PlaneRow, the RowRing and the FlagLine, then the
// DitherState; false at the first that cannot be had.
bool allocate_buffers() {
    plane_stride = 128;
    path_directory = static_cast<char*>(pc::far_alloc(path_directory_bytes));
    if (path_directory == nullptr) return false;
    plane_row = static_cast<uint8_t*>(pc::far_alloc(4u * plane_stride));
    if (plane_row == nullptr) return false;
    row_ring = static_cast<uint8_t**>(pc::far_alloc(row_ring_rows * sizeof(uint8_t*)));
    if (row_ring == nullptr) return false;
    row_ring[0] = static_cast<uint8_t*>(pc::far_alloc(row_ring_rows * row_ring_row_bytes));
    if (row_ring[0] == nullptr) return false;
    flag_line = static_cast<uint8_t*>(pc::far_alloc(flag_line_bytes));
    if (flag_line == nullptr) return false;
    dither_state = create_dither_state(1024);
    if (dither_state == nullptr) return false;
    for (int i = 1; i < row_ring_rows; ++i) row_ring[i] = row_ring[i - 1] + row_ring_row_bytes;
    return true;
}

void on_ctrl_break() {}

uint8_t on_critical_error(uint16_t device_error, uint16_t error_code, const void* device_header) {
    (void)device_error;
    (void)error_code;
    (void)device_header;
    return 3;  // fail the call
}

bool find_environment(const char* name, std::string* value) {
    pc::Regs r;
    r.ax = 0x6200;
    pc::int21(r);
    uint16_t segment = pc::peekw(r.bx, environment_segment_at);

    // Strings "NAME=value" with a NUL each, an empty string after the last;
    // the block lies within its segment.
    uint32_t at = 0;
    while (at < 0x10000 && pc::peekb(segment, static_cast<uint16_t>(at)) != 0) {
        uint32_t i = 0;
        while (name[i] != '\0' && at + i < 0x10000 &&
               pc::peekb(segment, static_cast<uint16_t>(at + i)) == static_cast<uint8_t>(name[i])) {
            ++i;
        }
        bool match = name[i] == '\0' && at + i < 0x10000 &&
                     pc::peekb(segment, static_cast<uint16_t>(at + i)) == '=';
        if (match) at += i + 1;
        std::string text;
        for (; at < 0x10000; ++at) {
            uint8_t byte = pc::peekb(segment, static_cast<uint16_t>(at));
            if (byte == 0) break;
            if (match) text.push_back(static_cast<char>(byte));
        }
        if (match) {
            *value = text;
            return true;
        }
        ++at;  // past the NUL
    }
    return false;
}

bool start_run() {
    uint16_t info = ega_get_info();
    if (pc::low_byte(info) == 0x10) {
        put_line("Not found EGA BIOS");
        return false;
    }
    if ((info & 0x0F) < 3) {
        put_line("VRAM is less than 256KB");
        return false;
    }
    if (pc::high_byte(info) != 0) {
        put_line("Monochrome CRT mode");
        return false;
    }

    // No memory for the VbeInfoBlock is taken as no VESA BIOS.
    screen.vbe_info = static_cast<uint8_t*>(pc::far_alloc(vbe_info_bytes));
    if (screen.vbe_info != nullptr && vbe_get_controller_info(screen.vbe_info) == 0) {
        pc::far_free(screen.vbe_info);
        screen.vbe_info = nullptr;
    }

    start_mode = vga_get_mode();
    screen.vga_present = get_display_combination() != 0xFFFF ? 1 : 0;

    if (!allocate_buffers()) {
        put_line("Not enough memory!");
        free_buffers();
        return false;
    }

    settings.svga_mode = 106;
    reset_settings();
    screen.current_mode = 0;
    abort_requested = 0;
    files_failed = 0;
    return true;
}

void end_run() {
    free_buffers();
    if (settings.keep_screen == 0) vga_set_mode(start_mode);
}

int quelo_main(int argc, char** argv) {
    set_vector(0x23, on_ctrl_break);
    set_vector(0x24, reinterpret_cast<void (*)()>(on_critical_error));

    std::string environment;
    bool has_environment = find_environment("QUELO", &environment);

    if (argc < 2) {
        put_line(usage_text);
        put_text("     set QUELO=");
        if (has_environment) put_text(environment.c_str());
        put_text("\n");
        return finish(1);
    }

    if (!start_run()) return finish(1);

    if (has_environment) apply_environment(environment.c_str());
    for (int i = 1; i < argc && abort_requested == 0; ++i) process_argument(argv[i]);

    end_run();
    // 1 when a file was missing, could not be read or held, or was named
    // exactly and held no picture.
    return finish(files_failed != 0 ? 1 : 0);
}
