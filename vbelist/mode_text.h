// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of VBELIST's listing that are worked out from the two VESA
// information blocks alone, each built into the caller's buffer with
// snprintf (never past size bytes, always NUL-terminated when size > 0).
#pragma once

#include <cstddef>
#include <cstdint>

// Size of the buffer that holds a colour count or a memory model text; every
// text of the two tables fits in it.
constexpr size_t mode_text_size = 20;

// Colour count by BitsPerPixel: "32K", "64K", "16M", "4G", or 2 to the power
// BitsPerPixel in signed 32-bit arithmetic ("1", "16", "256", ...).
void colour_count_text(uint8_t bits_per_pixel, char* text, size_t size);

// Memory model by MemoryModel: "Text" ... "YUV" for 0-7, "Model=0xNN" above.
void memory_model_text(uint8_t memory_model, char* text, size_t size);

// TotalMemory (64 KB units) in KB, worked out in 32 bits.
uint32_t total_memory_kb(uint16_t total_memory);

// "Total Memory = N KB\n" for a VbeInfoBlock; returns the length written.
int format_total_memory(const uint8_t* vbe_info, char* line, size_t size);

// The line of one mode from its ModeInfoBlock, ending in "\n":
// "Mode 0x102(258) [grph]: 800x600, 16color, 4-plane, win:A=RW,B=__".
// Returns the length written.
int format_mode_line(uint16_t mode, const uint8_t* mode_info, char* line, size_t size);
