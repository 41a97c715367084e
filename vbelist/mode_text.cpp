// SPDX-License-Identifier: GPL-3.0-or-later
#include "vbelist/mode_text.h"

#include <cstdio>

#include "display/vbe_query.h"

// ModeInfoBlock fields.
static constexpr int mode_attributes_at = 0;
static constexpr int win_a_attributes_at = 2;
static constexpr int win_b_attributes_at = 3;
static constexpr int x_resolution_at = 18;
static constexpr int y_resolution_at = 20;
static constexpr int bits_per_pixel_at = 25;
static constexpr int memory_model_at = 27;

// VbeInfoBlock field.
static constexpr int total_memory_at = 18;

void colour_count_text(uint8_t bits_per_pixel, char* text, size_t size) {
    switch (bits_per_pixel) {
        case 15:
            snprintf(text, size, "32K");
            return;
        case 16:
            snprintf(text, size, "64K");
            return;
        case 24:
            snprintf(text, size, "16M");
            return;
        case 32:
            snprintf(text, size, "4G");
            return;
        default:
            break;
    }
    // Doubling 1 in 32 bits: 31 wraps to the negative number 80000000h and
    // anything above 32 to 0, as a 32-bit long does.
    uint32_t count = 1;
    for (int i = 0; i < bits_per_pixel; ++i) count <<= 1;
    snprintf(text, size, "%ld", static_cast<long>(static_cast<int32_t>(count)));
}

void memory_model_text(uint8_t memory_model, char* text, size_t size) {
    static const char* const names[] = {"Text",
                                        "CGA",
                                        "Hercules",
                                        "4-plane",
                                        "Packed pixel",
                                        "Nonchain4,256color",
                                        "Direct 15/16/24bit",
                                        "YUV"};
    if (memory_model < sizeof names / sizeof names[0])
        snprintf(text, size, "%s", names[memory_model]);
    else
        snprintf(text, size, "Model=0x%02X", memory_model);
}

uint32_t total_memory_kb(uint16_t total_memory) {
    return uint32_t{total_memory} * 64;
}

int format_total_memory(const uint8_t* vbe_info, char* line, size_t size) {
    unsigned long kb = total_memory_kb(block_word(vbe_info, total_memory_at));
    return snprintf(line, size, "Total Memory = %lu KB\n", kb);
}

// R or _ for bit 1 (readable), W or _ for bit 2 (writable).
static char read_letter(uint8_t attributes) {
    return (attributes & 0x02) ? 'R' : '_';
}
static char write_letter(uint8_t attributes) {
    return (attributes & 0x04) ? 'W' : '_';
}

// snprintf's count, held to what the buffer kept.
static size_t kept(int written, size_t room) {
    if (written < 0) return 0;
    return static_cast<size_t>(written) < room ? static_cast<size_t>(written) : room - 1;
}

int format_mode_line(uint16_t mode, const uint8_t* mode_info, char* line, size_t size) {
    if (size == 0) return 0;
    uint16_t attributes = block_word(mode_info, mode_attributes_at);
    uint8_t win_a = mode_info[win_a_attributes_at];
    uint8_t win_b = mode_info[win_b_attributes_at];
    char text[mode_text_size];

    colour_count_text(mode_info[bits_per_pixel_at], text, sizeof text);
    size_t length =
        kept(snprintf(line, size, "Mode 0x%X(%d) [%s]: %dx%d, %s%s, ", mode, mode,
                      (attributes & 0x10) ? "grph" : "text", block_word(mode_info, x_resolution_at),
                      block_word(mode_info, y_resolution_at), text,
                      (attributes & 0x08) ? "color" : "grey"),
             size);

    memory_model_text(mode_info[memory_model_at], text, sizeof text);
    length += kept(snprintf(line + length, size - length, "%s, ", text), size - length);

    length += kept(snprintf(line + length, size - length, "win:A=%c%c,B=%c%c\n", read_letter(win_a),
                            write_letter(win_a), read_letter(win_b), write_letter(win_b)),
                   size - length);
    return static_cast<int>(length);
}
