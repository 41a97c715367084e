// SPDX-License-Identifier: GPL-3.0-or-later
// Adapter profiles: what card and video BIOS the machine is built with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc::video {

enum class Card : uint8_t { cga, ega, vga };

// Memory models of the VESA ModeInfoBlock that this card knows.
constexpr uint8_t model_text = 0;
constexpr uint8_t model_planar = 3;  // 4-plane, 16 colours
constexpr uint8_t model_packed = 4;  // one byte per pixel, 256 colours

// A video mode the card can show.  Graphics modes are sized in pixels, text
// modes in character cells of char_width x char_height.
struct ModeInfo {
    uint16_t number;
    uint16_t width;
    uint16_t height;
    uint8_t model;
    uint8_t char_width;
    uint8_t char_height;
};

struct Profile {
    const char* name;
    Card card;
    bool mono;           // EGA BIOS on a monochrome display (mode 07h)
    uint32_t memory_kb;  // video memory in all; a plane holds a quarter
    bool bios_6a;        // AH=00h knows mode 6Ah
    bool vesa;           // VESA BIOS Extension 1.2
    uint8_t win_a;       // WinAAttributes (bit 0 present, 1 readable, 2 writable)
    uint8_t win_b;       // WinBAttributes
    uint16_t granularity_kb;
    uint16_t win_size_kb;
    const uint16_t* modes;  // the VESA mode list, without its FFFFh end
    std::size_t mode_count;
};

// The profiles in their fixed order, and lookup by name (null when unknown).
const Profile* profiles(std::size_t* count);
const Profile* find_profile(std::string_view name);

// The BIOS modes of AH=00h that the profile's BIOS sets (null when not).
const ModeInfo* bios_mode_info(const Profile& profile, uint8_t mode);
// The VESA mode table the VESA BIOS describes (null for a number it lacks).
const ModeInfo* vesa_mode_info(uint16_t mode);

// Bytes of one plane (planar and text modes) or of all memory (packed)
// that one screen of the mode takes.
uint32_t mode_bytes(const ModeInfo& mode);
// Whether one screen of the mode fits the profile's memory.
bool mode_fits(const Profile& profile, const ModeInfo& mode);

}  // namespace pc::video
