// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc/video/profiles.h"

#include <iterator>

namespace pc::video {

namespace {

constexpr uint16_t standard_modes[] = {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106,
                                       0x107, 0x108, 0x109, 0x10A, 0x10B, 0x10C};
// 10Dh is listed, yet the BIOS has no description of it.
constexpr uint16_t badmode_modes[] = {0x100, 0x101, 0x102, 0x10D, 0x103, 0x104, 0x105,
                                      0x106, 0x107, 0x108, 0x109, 0x10A, 0x10B, 0x10C};
constexpr uint16_t modes_6a[] = {0x6A,  0x100, 0x101, 0x102, 0x103, 0x104, 0x105,
                                 0x106, 0x107, 0x108, 0x109, 0x10A, 0x10B, 0x10C};
// Two OEM 16-colour modes of heights no standard mode has: one odd, one
// lower than a soft scroll's chunk.
constexpr uint16_t modes_odd[] = {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107,
                                  0x108, 0x109, 0x10A, 0x10B, 0x10C, 0x120, 0x121};

#define MODES(list) list, std::size(list)

constexpr Profile table[] = {
    {"svga", Card::vga, false, 1024, true, true, 0x07, 0x00, 64, 64, MODES(standard_modes)},
    {"vga", Card::vga, false, 256, false, false, 0x07, 0x00, 64, 64, nullptr, 0},
    {"ega", Card::ega, false, 256, false, false, 0x07, 0x00, 64, 64, nullptr, 0},
    {"ega64", Card::ega, false, 64, false, false, 0x07, 0x00, 64, 64, nullptr, 0},
    {"ega128", Card::ega, false, 128, false, false, 0x07, 0x00, 64, 64, nullptr, 0},
    {"ega192", Card::ega, false, 192, false, false, 0x07, 0x00, 64, 64, nullptr, 0},
    {"mono", Card::ega, true, 256, false, false, 0x07, 0x00, 64, 64, nullptr, 0},
    {"cga", Card::cga, false, 16, false, false, 0x00, 0x00, 64, 64, nullptr, 0},
    {"svga-ab", Card::vga, false, 1024, true, true, 0x07, 0x07, 64, 64, MODES(standard_modes)},
    {"svga-split", Card::vga, false, 1024, true, true, 0x03, 0x05, 64, 64, MODES(standard_modes)},
    {"svga-4k", Card::vga, false, 1024, true, true, 0x07, 0x00, 4, 64, MODES(standard_modes)},
    {"svga-nomodes", Card::vga, false, 1024, true, true, 0x07, 0x00, 64, 64, nullptr, 0},
    {"svga-badmode", Card::vga, false, 1024, true, true, 0x07, 0x00, 64, 64, MODES(badmode_modes)},
    {"svga-6a", Card::vga, false, 1024, true, true, 0x07, 0x00, 64, 64, MODES(modes_6a)},
    {"svga-odd", Card::vga, false, 1024, true, true, 0x07, 0x00, 64, 64, MODES(modes_odd)},
};

#undef MODES

constexpr ModeInfo bios_modes[] = {
    {0x03, 80, 25, model_text, 8, 16},     {0x07, 80, 25, model_text, 8, 16},
    {0x10, 640, 350, model_planar, 8, 14}, {0x12, 640, 480, model_planar, 8, 16},
    {0x6A, 800, 600, model_planar, 8, 16},
};

constexpr ModeInfo vesa_modes[] = {
    {0x6A, 800, 600, model_planar, 8, 16},    {0x100, 640, 400, model_packed, 8, 16},
    {0x101, 640, 480, model_packed, 8, 16},   {0x102, 800, 600, model_planar, 8, 16},
    {0x103, 800, 600, model_packed, 8, 16},   {0x104, 1024, 768, model_planar, 8, 16},
    {0x105, 1024, 768, model_packed, 8, 16},  {0x106, 1280, 1024, model_planar, 8, 16},
    {0x107, 1280, 1024, model_packed, 8, 16}, {0x108, 80, 60, model_text, 8, 8},
    {0x109, 132, 25, model_text, 8, 16},      {0x10A, 132, 43, model_text, 8, 8},
    {0x10B, 132, 50, model_text, 8, 8},       {0x10C, 132, 60, model_text, 8, 8},
    {0x120, 640, 479, model_planar, 8, 16},   {0x121, 640, 40, model_planar, 8, 16},
};

}  // namespace

const Profile* profiles(std::size_t* count) {
    *count = std::size(table);
    return table;
}

const Profile* find_profile(std::string_view name) {
    for (const Profile& p : table)
        if (name == p.name) return &p;
    return nullptr;
}

const ModeInfo* bios_mode_info(const Profile& profile, uint8_t mode) {
    bool known = false;
    switch (mode) {
        case 0x03:
            known = !profile.mono;
            break;
        case 0x07:
            known = profile.mono;
            break;
        case 0x10:
            known = profile.card != Card::cga && !profile.mono;
            break;
        case 0x12:
            known = profile.card == Card::vga;
            break;
        case 0x6A:
            known = profile.bios_6a;
            break;
    }
    if (!known) return nullptr;
    for (const ModeInfo& m : bios_modes)
        if (m.number == mode) return &m;
    return nullptr;
}

const ModeInfo* vesa_mode_info(uint16_t mode) {
    for (const ModeInfo& m : vesa_modes)
        if (m.number == mode) return &m;
    return nullptr;
}

uint32_t mode_bytes(const ModeInfo& mode) {
    switch (mode.model) {
        case model_text:
            return uint32_t{mode.width} * mode.height;
        case model_planar:
            return uint32_t{mode.width} / 8 * mode.height;
        default:
            return uint32_t{mode.width} * mode.height;
    }
}

bool mode_fits(const Profile& profile, const ModeInfo& mode) {
    uint32_t memory = profile.memory_kb * 1024;
    uint32_t room = mode.model == model_packed ? memory : memory / 4;
    return mode_bytes(mode) <= room;
}

}  // namespace pc::video
