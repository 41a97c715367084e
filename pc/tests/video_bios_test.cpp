// SPDX-License-Identifier: GPL-3.0-or-later
// The video BIOS: mode sets and the state they leave, the adapter queries,
// palette and DAC services, and the VESA BIOS blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::power_on;
using machine_test::video_bios;

uint16_t word_at(const uint8_t* block, int at) {
    return static_cast<uint16_t>(block[at] | (block[at + 1] << 8));
}

std::string rom_string(uint16_t segment, uint16_t offset) {
    std::string s;
    for (char c; (c = static_cast<char>(pc::peekb(segment, offset))) != 0; ++offset) s += c;
    return s;
}

TEST(VideoBoot, ProfilesAndUnknownNames) {
    const std::vector<std::string> expected = {
        "svga",    "vga",          "ega",          "ega64",   "ega128",
        "ega192",  "mono",         "cga",          "svga-ab", "svga-split",
        "svga-4k", "svga-nomodes", "svga-badmode", "svga-6a", "svga-odd"};
    EXPECT_EQ(pc::adapter_names(), expected);
    for (const std::string& name : expected) EXPECT_TRUE(pc::adapter_exists(name)) << name;
    EXPECT_FALSE(pc::adapter_exists("vesa"));

    pc::BootOptions options;
    options.adapter = "hercules";
    std::string error;
    EXPECT_FALSE(pc::boot(options, &error));
    EXPECT_EQ(error.rfind("unknown adapter 'hercules' (known: svga, vga, ega, ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(VideoBoot, PowersOnInTextMode) {
    struct Case {
        const char* adapter;
        uint8_t mode;
        uint16_t crtc_port;
    };
    const Case cases[] = {
        {"svga", 0x03, 0x3D4}, {"ega", 0x03, 0x3D4}, {"cga", 0x03, 0x3D4}, {"mono", 0x07, 0x3B4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        power_on(c.adapter);
        EXPECT_EQ(pc::bios_mode(), c.mode);
        EXPECT_EQ(pc::peekb(0x40, 0x49), c.mode);
        EXPECT_EQ(pc::peekw(0x40, 0x4A), 80);
        EXPECT_EQ(pc::peekw(0x40, 0x63), c.crtc_port);
        pc::Regs r = video_bios(0x0F00);
        EXPECT_EQ(r.ax, pc::make_word(80, c.mode));
        EXPECT_EQ(pc::high_byte(r.bx), 0);
        // Blank cells: a space in light grey.
        EXPECT_EQ(pc::plane_byte(0, 0), 0x20);
        EXPECT_EQ(pc::plane_byte(1, 0), 0x07);
    }
}

TEST(VideoModes, ModeSetProgramsTheCard) {
    struct Case {
        const char* adapter;
        uint8_t mode;
        uint8_t offset;  // CRTC 13h
        uint16_t columns, rows, char_height;
    };
    const Case cases[] = {
        {"vga", 0x12, 40, 80, 30, 16}, {"vga", 0x10, 40, 80, 25, 14},
        {"ega", 0x10, 40, 80, 25, 14}, {"svga", 0x6A, 50, 100, 37, 16},
        {"vga", 0x03, 40, 80, 25, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " mode " + std::to_string(c.mode));
        power_on(c.adapter);
        bool vga = std::string(c.adapter) != "ega";
        // Leave the card in a state no mode set leaves.
        pc::outpw(0x3C4, 0x0102);
        pc::outpw(0x3CE, 0x0105);
        pc::outpw(0x3CE, 0x0F01);
        pc::outpw(0x3CE, 0x0700);
        pc::outpw(0x3CE, 0x0F08);
        pc::outpw(0x3CE, 0x0304);
        pc::outpw(0x3D4, 0x120C);
        pc::outpw(0x3D4, 0x3418);
        video_bios(0x1000, 0x3F03);
        if (vga) video_bios(0x1010, 0x0001, 0x0102, 0x0300);
        pc::set_plane_byte(2, 1234, 0x55);

        video_bios(c.mode);
        EXPECT_EQ(pc::bios_mode(), c.mode);
        EXPECT_EQ(pc::vesa_mode(), 0);
        EXPECT_EQ(pc::sequencer_reg(0x02), 0x0F);
        EXPECT_EQ(pc::graphics_reg(0x00), 0x00);
        EXPECT_EQ(pc::graphics_reg(0x01), 0x00);
        EXPECT_EQ(pc::graphics_reg(0x05) & 0x0B, 0x00);
        EXPECT_EQ(pc::graphics_reg(0x04), 0x00);
        EXPECT_EQ(pc::graphics_reg(0x08), 0xFF);
        EXPECT_EQ(pc::crtc_reg(0x0C), 0);
        EXPECT_EQ(pc::crtc_reg(0x0D), 0);
        EXPECT_EQ(pc::crtc_reg(0x13), c.offset);
        EXPECT_EQ(pc::crtc_reg(0x18), 0xFF);
        EXPECT_TRUE(pc::crtc_reg(0x07) & 0x10);
        if (vga) {
            EXPECT_TRUE(pc::crtc_reg(0x09) & 0x40);
        }
        const uint8_t palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
        for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(pc::attribute_reg(i), palette[i]) << int(i);
        if (vga) {
            // rgbRGB entries: 01h blue 42, 14h red 42 + green 21, 3Fh white.
            const struct {
                uint8_t index, r, g, b;
            } dac[] = {{0x00, 0, 0, 0},    {0x01, 0, 0, 42},   {0x14, 42, 21, 0},
                       {0x07, 42, 42, 42}, {0x38, 21, 21, 21}, {0x3F, 63, 63, 63},
                       {0x2A, 21, 42, 21}, {0x40, 0, 0, 0}};
            for (const auto& e : dac) {
                pc::Rgb6 got = pc::dac_entry(e.index);
                EXPECT_EQ(got.red, e.r) << int(e.index);
                EXPECT_EQ(got.green, e.g) << int(e.index);
                EXPECT_EQ(got.blue, e.b) << int(e.index);
            }
        }
        EXPECT_EQ(pc::plane_byte(2, 1234), 0x00);
        EXPECT_EQ(pc::peekb(0x40, 0x49), c.mode);
        EXPECT_EQ(pc::peekw(0x40, 0x4A), c.columns);
        EXPECT_EQ(pc::peekb(0x40, 0x84), c.rows - 1);
        EXPECT_EQ(pc::peekw(0x40, 0x85), c.char_height);
        EXPECT_EQ(pc::peekw(0x40, 0x63), 0x3D4);
        EXPECT_FALSE(pc::screen_changed());
    }
}

TEST(VideoModes, KeepMemoryBitAndUnsupportedModes) {
    power_on("vga");
    video_bios(0x0012);
    pc::set_plane_byte(3, 77, 0xA5);
    video_bios(0x0090);  // mode 10h, memory kept
    EXPECT_EQ(pc::bios_mode(), 0x10);
    EXPECT_EQ(pc::plane_byte(3, 77), 0xA5);

    struct Case {
        const char* adapter;
        uint8_t mode;
    };
    const Case refused[] = {{"vga", 0x6A}, {"ega", 0x12}, {"ega", 0x6A},  {"cga", 0x10},
                            {"cga", 0x12}, {"vga", 0x13}, {"mono", 0x03}, {"svga", 0x11}};
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.adapter) + " mode " + std::to_string(c.mode));
        power_on(c.adapter);
        uint8_t before = pc::bios_mode();
        pc::set_plane_byte(0, 5, 0x41);
        video_bios(c.mode);
        EXPECT_EQ(pc::bios_mode(), before);
        EXPECT_EQ(pc::plane_byte(0, 5), 0x41);
    }
}

TEST(VideoBios, AdapterQueries) {
    struct Case {
        const char* adapter;
        uint16_t ega_bx;  // AH=12h BL=10h, BX out (1310h when unchanged)
        uint8_t combination_al;
        uint16_t combination_bx;
    };
    const Case cases[] = {
        {"svga", 0x0003, 0x1A, 0x0008},   {"vga", 0x0003, 0x1A, 0x0008},
        {"ega", 0x0003, 0x00, 0x1234},    {"ega64", 0x0000, 0x00, 0x1234},
        {"ega128", 0x0001, 0x00, 0x1234}, {"ega192", 0x0002, 0x00, 0x1234},
        {"mono", 0x0103, 0x00, 0x1234},   {"cga", 0x1310, 0x00, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        power_on(c.adapter);
        pc::Regs r = video_bios(0x1200, 0x1310, 0xFFFF);
        EXPECT_EQ(r.bx, c.ega_bx);
        if (c.ega_bx == 0x1310)
            EXPECT_EQ(r.cx, 0xFFFF);
        else
            EXPECT_EQ(r.cx, std::string(c.adapter) == "mono" ? 0x000B : 0x0009);
        r = video_bios(0x1A00, 0x1234);
        EXPECT_EQ(pc::low_byte(r.ax), c.combination_al);
        EXPECT_EQ(r.bx, c.combination_bx);
    }
}

TEST(VideoBios, PaletteAndDacServices) {
    power_on("vga");
    video_bios(0x0012);
    video_bios(0x1000, 0x2A05);  // palette register 5 = 2Ah
    EXPECT_EQ(pc::attribute_reg(5), 0x2A);
    EXPECT_EQ(video_bios(0x1007, 0x0005).bx >> 8, 0x2A);
    video_bios(0x1010, 0x0021, 0x0A0B, 0x3F00);  // DAC 21h = 3Fh, 0Ah, 0Bh
    pc::Rgb6 e = pc::dac_entry(0x21);
    EXPECT_EQ(e.red, 0x3F);
    EXPECT_EQ(e.green, 0x0A);
    EXPECT_EQ(e.blue, 0x0B);
    pc::Regs r = video_bios(0x1015, 0x0021);
    EXPECT_EQ(r.dx >> 8, 0x3F);
    EXPECT_EQ(r.cx, 0x0A0B);

    // The DAC ports: write index, three values per entry, auto-increment; read back.
    pc::outp(0x3C8, 0x80);
    const uint8_t values[6] = {1, 2, 3, 4, 5, 6};
    for (uint8_t v : values) pc::outp(0x3C9, v);
    EXPECT_EQ(pc::dac_entry(0x81).green, 5);
    pc::outp(0x3C7, 0x80);
    for (uint8_t v : values) EXPECT_EQ(pc::inp(0x3C9), v);

    // An EGA has palette registers but no DAC.
    power_on("ega");
    video_bios(0x0010);
    video_bios(0x1000, 0x3F01);
    EXPECT_EQ(pc::attribute_reg(1), 0x3F);
    pc::Rgb6 before = pc::dac_entry(1);
    video_bios(0x1010, 0x0001, 0x3F3F, 0x3F00);
    EXPECT_EQ(pc::dac_entry(1).red, before.red);
}

TEST(VideoBios, PaletteAndDacBlocks) {
    power_on("vga");
    video_bios(0x0012);
    uint8_t palette[17];
    for (int i = 0; i < 17; ++i) palette[i] = static_cast<uint8_t>(0x3F - i);
    video_bios(0x1002, 0, 0, 0, palette);
    EXPECT_EQ(pc::attribute_reg(0x00), 0x3F);
    EXPECT_EQ(pc::attribute_reg(0x0F), 0x30);
    EXPECT_EQ(pc::attribute_reg(0x11), 0x2F);

    uint8_t dac[6] = {10, 20, 30, 40, 50, 60};
    video_bios(0x1012, 0x00FF, 2, 0, dac);  // entries FFh and 00h (the index wraps)
    EXPECT_EQ(pc::dac_entry(0xFF).blue, 30);
    EXPECT_EQ(pc::dac_entry(0x00).red, 40);
    uint8_t back[6] = {};
    video_bios(0x1017, 0x00FF, 2, 0, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(dac, dac + 6));
}

TEST(VideoBios, CrtcReadBackAndProtection) {
    power_on("vga");
    video_bios(0x0012);
    // Registers 00h-07h are write-protected after a mode set, except the
    // line compare bit 4 of 07h.
    uint8_t overflow = pc::crtc_reg(0x07);
    pc::outpw(0x3D4, 0x0007);
    EXPECT_EQ(pc::crtc_reg(0x07), overflow & ~0x10);
    pc::outp(0x3D4, 0x07);
    EXPECT_EQ(pc::inp(0x3D5), overflow & ~0x10);
    pc::outpw(0x3D4, 0x5001);
    EXPECT_EQ(pc::crtc_reg(0x01), 0x4F);

    // The EGA's CRT controller reads back only at 0Ch-0Fh; its 07h is written whole.
    power_on("ega");
    video_bios(0x0010);
    pc::outpw(0x3D4, 0x0F07);
    EXPECT_EQ(pc::crtc_reg(0x07), 0x0F);
    pc::outp(0x3D4, 0x07);
    EXPECT_EQ(pc::inp(0x3D5), 0xFF);
    pc::outpw(0x3D4, 0x2A0C);
    pc::outp(0x3D4, 0x0C);
    EXPECT_EQ(pc::inp(0x3D5), 0x2A);
}

TEST(Vesa, ControllerInfo) {
    struct Case {
        const char* adapter;
        std::vector<uint16_t> modes;
    };
    const std::vector<uint16_t> standard = {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106,
                                            0x107, 0x108, 0x109, 0x10A, 0x10B, 0x10C};
    std::vector<uint16_t> bad = standard;
    bad.insert(bad.begin() + 3, 0x10D);
    std::vector<uint16_t> with_6a = standard;
    with_6a.insert(with_6a.begin(), 0x6A);
    std::vector<uint16_t> with_odd = standard;
    with_odd.insert(with_odd.end(), {0x120, 0x121});
    const Case cases[] = {{"svga", standard},
                          {"svga-nomodes", {}},
                          {"svga-badmode", bad},
                          {"svga-6a", with_6a},
                          {"svga-odd", with_odd}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        power_on(c.adapter);
        uint8_t block[256];
        std::memset(block, 0xEE, sizeof block);
        pc::Regs r = video_bios(0x4F00, 0, 0, 0, block);
        EXPECT_EQ(r.ax, 0x004F);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "VESA");
        EXPECT_EQ(word_at(block, 4), 0x0102);
        EXPECT_EQ(rom_string(word_at(block, 8), word_at(block, 6)), "QUELO Virtual SVGA");
        EXPECT_EQ(word_at(block, 18), 16);
        std::vector<uint16_t> listed;
        uint16_t seg = word_at(block, 16), off = word_at(block, 14);
        for (uint16_t m; (m = pc::peekw(seg, off)) != 0xFFFF && listed.size() < 64; off += 2)
            listed.push_back(m);
        EXPECT_EQ(listed, c.modes);
        EXPECT_EQ(block[255], 0);
    }
    for (const char* adapter : {"vga", "ega", "cga"}) {
        power_on(adapter);
        uint8_t block[256] = {};
        EXPECT_EQ(video_bios(0x4F00, 0, 0, 0, block).ax, 0x4F00) << adapter;
        EXPECT_EQ(block[0], 0) << adapter;
    }
}

TEST(Vesa, ModeInfoBlocks) {
    struct Case {
        const char* adapter;
        uint16_t mode;
        uint16_t attributes;
        uint8_t win_a, win_b;
        uint16_t granularity, win_size, seg_a, seg_b;
        uint16_t pitch, width, height;
        uint8_t char_w, char_h, planes, bits, model, pages;
    };
    const Case cases[] = {
        // 4-plane: a plane of 256 KB holds 4 screens of 800x600 (60000 bytes).
        {"svga", 0x102, 0x1F, 7, 0, 64, 64, 0xA000, 0, 100, 800, 600, 8, 16, 4, 4, 3, 3},
        {"svga", 0x104, 0x1F, 7, 0, 64, 64, 0xA000, 0, 128, 1024, 768, 8, 16, 4, 4, 3, 1},
        {"svga", 0x106, 0x1F, 7, 0, 64, 64, 0xA000, 0, 160, 1280, 1024, 8, 16, 4, 4, 3, 0},
        // Packed: 1 MB holds 3 screens of 640x480 (307200 bytes); 1280x1024 does not fit.
        {"svga", 0x101, 0x1F, 7, 0, 64, 64, 0xA000, 0, 640, 640, 480, 8, 16, 1, 8, 4, 2},
        {"svga", 0x107, 0x1E, 7, 0, 64, 64, 0xA000, 0, 1280, 1280, 1024, 8, 16, 1, 8, 4, 0},
        // Text: sizes in characters.
        {"svga", 0x109, 0x0F, 7, 0, 64, 64, 0xA000, 0, 264, 132, 25, 8, 16, 4, 4, 0, 78},
        {"svga-ab", 0x104, 0x1F, 7, 7, 64, 64, 0xA000, 0xA000, 128, 1024, 768, 8, 16, 4, 4, 3, 1},
        {"svga-split", 0x106, 0x1F, 3, 5, 64, 64, 0xA000, 0xA000, 160, 1280, 1024, 8, 16, 4, 4, 3,
         0},
        {"svga-4k", 0x102, 0x1F, 7, 0, 4, 64, 0xA000, 0, 100, 800, 600, 8, 16, 4, 4, 3, 3},
        {"svga-6a", 0x6A, 0x1F, 7, 0, 64, 64, 0xA000, 0, 100, 800, 600, 8, 16, 4, 4, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.mode));
        power_on(c.adapter);
        uint8_t b[256];
        std::memset(b, 0xEE, sizeof b);
        ASSERT_EQ(video_bios(0x4F01, 0, c.mode, 0, b).ax, 0x004F);
        EXPECT_EQ(word_at(b, 0), c.attributes);
        EXPECT_EQ(b[2], c.win_a);
        EXPECT_EQ(b[3], c.win_b);
        EXPECT_EQ(word_at(b, 4), c.granularity);
        EXPECT_EQ(word_at(b, 6), c.win_size);
        EXPECT_EQ(word_at(b, 8), c.seg_a);
        EXPECT_EQ(word_at(b, 10), c.seg_b);
        EXPECT_EQ(pc::peekb(word_at(b, 14), word_at(b, 12)), 0xCB);  // the window function: RETF
        EXPECT_EQ(word_at(b, 16), c.pitch);
        EXPECT_EQ(word_at(b, 18), c.width);
        EXPECT_EQ(word_at(b, 20), c.height);
        EXPECT_EQ(b[22], c.char_w);
        EXPECT_EQ(b[23], c.char_h);
        EXPECT_EQ(b[24], c.planes);
        EXPECT_EQ(b[25], c.bits);
        EXPECT_EQ(b[26], 1);
        EXPECT_EQ(b[27], c.model);
        EXPECT_EQ(b[28], 0);
        EXPECT_EQ(b[29], c.pages);
        EXPECT_EQ(b[30], 1);
        EXPECT_EQ(b[31], 0);
    }
    struct Refused {
        const char* adapter;
        uint16_t mode;
    };
    const Refused refused[] = {{"svga-badmode", 0x10D}, {"svga", 0x10D},  {"svga", 0x6A},
                               {"svga-nomodes", 0x102}, {"svga", 0x0012}, {"vga", 0x102}};
    for (const Refused& c : refused) {
        power_on(c.adapter);
        uint8_t b[256] = {};
        pc::Regs r = video_bios(0x4F01, 0, c.mode, 0, b);
        EXPECT_EQ(r.ax, std::string(c.adapter) == "vga" ? 0x4F01 : 0x014F)
            << c.adapter << " " << c.mode;
    }
}

TEST(Vesa, SetModeAndWindows) {
    power_on("svga-ab");
    pc::set_plane_byte(1, 300000 / 4, 0x77);
    pc::Regs r = video_bios(0x4F02, 0x0104);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(pc::vesa_mode(), 0x104);
    EXPECT_EQ(pc::crtc_reg(0x13), 64);
    EXPECT_EQ(pc::crtc_reg(0x18), 0xFF);
    EXPECT_EQ(pc::graphics_reg(0x05), 0x00);
    EXPECT_EQ(pc::peekw(0x40, 0x4A), 128);
    EXPECT_EQ(pc::plane_byte(1, 300000 / 4), 0);
    EXPECT_EQ(video_bios(0x4F03).bx, 0x104);

    // Windows: set, get, reset by a mode set.
    EXPECT_EQ(video_bios(0x4F05, 0x0000, 0, 2).ax, 0x004F);
    EXPECT_EQ(video_bios(0x4F05, 0x0001, 0, 3).ax, 0x004F);
    EXPECT_EQ(video_bios(0x4F05, 0x0100).dx, 2);
    EXPECT_EQ(video_bios(0x4F05, 0x0101).dx, 3);
    EXPECT_EQ(video_bios(0x4F05, 0x0002, 0, 1).ax, 0x014F);  // no window C
    pc::set_plane_byte(0, 9, 0x99);
    video_bios(0x4F02, 0x8106);  // 1280x1024, memory kept
    EXPECT_EQ(pc::window_position(0), 0);
    EXPECT_EQ(pc::window_position(1), 0);
    EXPECT_EQ(pc::plane_byte(0, 9), 0x99);
    EXPECT_EQ(pc::crtc_reg(0x13), 80);

    // A mode the card cannot show, or one the BIOS does not list, changes nothing.
    EXPECT_EQ(video_bios(0x4F02, 0x0107).ax, 0x014F);
    EXPECT_EQ(video_bios(0x4F02, 0x0110).ax, 0x014F);
    EXPECT_EQ(pc::vesa_mode(), 0x106);
    EXPECT_EQ(pc::plane_byte(0, 9), 0x99);

    // A BIOS mode number through the VESA BIOS.
    EXPECT_EQ(video_bios(0x4F02, 0x0012).ax, 0x004F);
    EXPECT_EQ(pc::bios_mode(), 0x12);
    EXPECT_EQ(pc::vesa_mode(), 0);
    EXPECT_EQ(video_bios(0x4F03).bx, 0x12);

    // Window B where the mode has none.
    power_on("svga");
    video_bios(0x4F02, 0x0102);
    r = video_bios(0x4F05, 0x0001, 0, 1);
    EXPECT_EQ(r.ax, 0x014F);
    EXPECT_EQ(pc::window_position(1), 0);

    // 6Ah as a listed VESA mode.
    power_on("svga-6a");
    EXPECT_EQ(video_bios(0x4F02, 0x006A).ax, 0x004F);
    EXPECT_EQ(pc::vesa_mode(), 0x6A);
    EXPECT_EQ(pc::crtc_reg(0x13), 50);

    // Without a VESA BIOS, AH=4Fh leaves AX as it was.
    power_on("vga");
    EXPECT_EQ(video_bios(0x4F02, 0x0102).ax, 0x4F02);
    EXPECT_EQ(video_bios(0x4F05, 0x0000, 0, 1).ax, 0x4F05);
    EXPECT_EQ(pc::bios_mode(), 0x03);
}

}  // namespace
