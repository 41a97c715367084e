// SPDX-License-Identifier: GPL-3.0-or-later
// The video BIOS and register layer on each adapter, before any program.
#include <gtest/gtest.h>

#include "display/tests/display_machine.h"

namespace {

struct AdapterCase {
    const char* adapter;
    bool vga;           // the display combination call answers
    uint16_t ega_info;  // BX of AH=12h BL=10h
    uint8_t mode;       // the mode at power-on
};

TEST(VideoBios, AdapterQueriesAnswerAsTheAdapterDoes) {
    const AdapterCase cases[] = {
        {"svga", true, 0x0003, 0x03},    {"vga", true, 0x0003, 0x03},
        {"ega", false, 0x0003, 0x03},    {"ega64", false, 0x0000, 0x03},
        {"ega128", false, 0x0001, 0x03}, {"mono", false, 0x0103, 0x07},
        {"cga", false, 0x0010, 0x03},
    };
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(c.adapter);
        ASSERT_TRUE(power_on(c.adapter));
        EXPECT_EQ(get_display_combination() != 0xFFFF, c.vga);
        EXPECT_EQ(ega_get_info(), c.ega_info);
        EXPECT_EQ(vga_get_mode(), c.mode);
    }
}

TEST(VideoBios, ModeSetsReachTheAdapter) {
    ASSERT_TRUE(power_on("svga"));
    vga_set_mode(0x12);
    EXPECT_EQ(vga_get_mode(), 0x12);
    EXPECT_EQ(pc::bios_mode(), 0x12);
    EXPECT_EQ(vbe_set_mode(0x104), 1);
    EXPECT_EQ(pc::vesa_mode(), 0x104);
    EXPECT_EQ(vbe_set_window(0, 5), 1);
    EXPECT_EQ(pc::window_position(0), 5);
    EXPECT_EQ(vbe_set_mode(0x10D), 0);  // the BIOS does not know it

    ASSERT_TRUE(power_on("vga"));
    EXPECT_EQ(vbe_set_mode(0x104), 0);
    EXPECT_EQ(vbe_set_window(0, 1), 0);
}

TEST(VideoBios, PaletteAndDacRegistersTakeTheirValues) {
    ASSERT_TRUE(power_on("vga"));
    vga_set_mode(0x12);
    set_palette_register(0x05, 0x2A);
    set_palette_register(0x0F, 0x01);
    set_dac_register(0x07, 10, 20, 30);
    set_dac_register(0xFF, 63, 0, 1);
    EXPECT_EQ(pc::attribute_reg(0x05), 0x2A);
    EXPECT_EQ(pc::attribute_reg(0x0F), 0x01);
    pc::Rgb6 seven = pc::dac_entry(0x07);
    EXPECT_EQ(seven.red, 10);
    EXPECT_EQ(seven.green, 20);
    EXPECT_EQ(seven.blue, 30);
    pc::Rgb6 last = pc::dac_entry(0xFF);
    EXPECT_EQ(last.red, 63);
    EXPECT_EQ(last.green, 0);
    EXPECT_EQ(last.blue, 1);
}

TEST(VideoBios, RegisterWritesAreOneWordOfIndexAndValue) {
    ASSERT_TRUE(power_on("vga"));
    vga_set_mode(0x12);
    pc::log_port_writes(true);
    write_sequencer(0x02, 0x04);
    write_graphics(0x05, 0x01);
    write_graphics(0x00, 0x0A);
    const std::vector<pc::PortWrite>& writes = pc::port_writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].port, 0x3C4);
    EXPECT_EQ(writes[0].value, 0x0402);
    EXPECT_TRUE(writes[0].word);
    EXPECT_EQ(writes[1].port, 0x3CE);
    EXPECT_EQ(writes[1].value, 0x0105);
    EXPECT_EQ(writes[2].value, 0x0A00);
    EXPECT_EQ(pc::sequencer_reg(0x02), 0x04);
    EXPECT_EQ(pc::graphics_reg(0x05), 0x01);
    EXPECT_EQ(pc::graphics_reg(0x00), 0x0A);
    EXPECT_EQ(crtc_port(), 0x3D4);

    ASSERT_TRUE(power_on("mono"));
    EXPECT_EQ(crtc_port(), 0x3B4);
}

}  // namespace
