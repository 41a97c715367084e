// SPDX-License-Identifier: GPL-3.0-or-later
// VBELIST: asks the VESA BIOS for its controller information and for every
// mode it lists, and prints them so that a user can pick a mode for -#.
#include "vbelist/vbelist.h"

#include <cstdio>

#include "display/vbe_query.h"
#include "pc/pc.h"
#include "vbelist/mode_text.h"

// VbeInfoBlock fields.
static constexpr int signature_at = 0;
static constexpr int version_at = 4;
static constexpr int oem_string_at = 6;  // far pointer: offset, then segment
static constexpr int mode_list_at = 14;  // far pointer to mode numbers ended by FFFFh

static constexpr uint16_t mode_list_end = 0xFFFF;

// Writes count bytes to DOS handle 1 (standard output).
static void write_stdout(const char* bytes, uint16_t count) {
    if (count == 0) return;
    pc::Regs r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = count;
    r.ptr = const_cast<char*>(bytes);
    pc::int21(r);
}

// Writes count bytes of text to standard output in text mode: each line feed
// goes out as CR LF, nothing else is translated.  The count, not a NUL,
// ends the text, so a NUL from a %c goes out as it stands.
static void put_bytes(const char* text, int count) {
    int run = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            write_stdout(text + run, static_cast<uint16_t>(i - run));
            write_stdout("\r\n", 2);
            run = i + 1;
        }
    }
    write_stdout(text + run, static_cast<uint16_t>(count - run));
}

// Writes what snprintf put into a buffer of size bytes (it returned written).
static void put_formatted(const char* buffer, int written, size_t size) {
    if (written < 0) return;
    put_bytes(buffer, static_cast<size_t>(written) < size ? written : static_cast<int>(size - 1));
}

// Writes the zero-terminated text at segment:offset.  A far pointer reaches
// one segment: the walk ends where the offset would wrap.
static void put_far_text(uint16_t segment, uint16_t offset) {
    char chunk[64];
    int filled = 0;
    for (uint32_t at = offset; at <= 0xFFFF; ++at) {
        uint8_t byte = pc::peekb(segment, static_cast<uint16_t>(at));
        if (byte == 0) break;
        chunk[filled++] = static_cast<char>(byte);
        if (filled == static_cast<int>(sizeof chunk)) {
            put_bytes(chunk, filled);
            filled = 0;
        }
    }
    put_bytes(chunk, filled);
}

// Entry i of the mode list, or FFFFh past the end of the list's segment.
static uint16_t mode_entry(uint16_t segment, uint16_t offset, uint32_t i) {
    uint32_t at = offset + 2 * i;
    if (at > 0xFFFE) return mode_list_end;
    return pc::peekw(segment, static_cast<uint16_t>(at));
}

int vbelist_main(int, char**) {
    uint8_t vbe_info[256];
    uint8_t mode_info[256];
    char line[128];

    if (!vbe_get_controller_info(vbe_info)) {
        static const char message[] = "VESA-BIOS cannot be detected !\n";
        put_bytes(message, sizeof message - 1);
        return 0;
    }

    uint16_t version = block_word(vbe_info, version_at);
    int written =
        snprintf(line, sizeof line, "Signature = '%c%c%c%c', Version = %d.%d, OEM = '",
                 vbe_info[signature_at], vbe_info[signature_at + 1], vbe_info[signature_at + 2],
                 vbe_info[signature_at + 3], version / 256, version & 0xFF);
    put_formatted(line, written, sizeof line);
    put_far_text(block_word(vbe_info, oem_string_at + 2), block_word(vbe_info, oem_string_at));
    put_bytes("'\n", 2);

    written = format_total_memory(vbe_info, line, sizeof line);
    put_formatted(line, written, sizeof line);

    uint16_t list_segment = block_word(vbe_info, mode_list_at + 2);
    uint16_t list_offset = block_word(vbe_info, mode_list_at);
    put_bytes("Modes:", 6);
    for (uint32_t i = 0;; ++i) {
        uint16_t mode = mode_entry(list_segment, list_offset, i);
        if (mode == mode_list_end) break;
        written = snprintf(line, sizeof line, " 0x%X", mode);
        put_formatted(line, written, sizeof line);
    }
    put_bytes("\n\n", 2);

    for (uint32_t i = 0;; ++i) {
        uint16_t mode = mode_entry(list_segment, list_offset, i);
        if (mode == mode_list_end) break;
        if (!vbe_get_mode_info(mode, mode_info)) continue;
        written = format_mode_line(mode, mode_info, line, sizeof line);
        put_bytes(line, written);
    }
    return 0;
}
