// SPDX-License-Identifier: GPL-3.0-or-later
// Video memory through the A000h window: the write modes, the latches, the
// map mask and bit mask, set/reset, and the VESA windows of each profile.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::power_on;

void set_mode(uint8_t mode) {
    pc::Regs r;
    r.ax = mode;
    pc::int10(r);
}

void seq(uint8_t index, uint8_t value) {
    pc::outpw(0x3C4, pc::make_word(value, index));
}
void gc(uint8_t index, uint8_t value) {
    pc::outpw(0x3CE, pc::make_word(value, index));
}

void set_planes(uint32_t address, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    pc::set_plane_byte(0, address, p0);
    pc::set_plane_byte(1, address, p1);
    pc::set_plane_byte(2, address, p2);
    pc::set_plane_byte(3, address, p3);
}

std::vector<uint8_t> planes_at(uint32_t address) {
    return {pc::plane_byte(0, address), pc::plane_byte(1, address), pc::plane_byte(2, address),
            pc::plane_byte(3, address)};
}

class VideoMemory : public ::testing::Test {
protected:
    void SetUp() override {
        power_on("vga");
        set_mode(0x12);
    }
};

TEST_F(VideoMemory, WriteModeZeroCombinesRegisters) {
    // The latches hold 0F 33 55 AA (loaded from address 100); the CPU byte is C3h.
    struct Case {
        const char* what;
        uint8_t map_mask, set_reset, enable, rotate_function, bit_mask;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"plain", 0x0F, 0x00, 0x00, 0x00, 0xFF, {0xC3, 0xC3, 0xC3, 0xC3}},
        {"map mask 05h keeps planes 1 and 3",
         0x05,
         0x00,
         0x00,
         0x00,
         0xFF,
         {0xC3, 0x11, 0xC3, 0x11}},
        {"bit mask F0h: low bits from the latches",
         0x0F,
         0x00,
         0x00,
         0x00,
         0xF0,
         {0xCF, 0xC3, 0xC5, 0xCA}},
        {"set/reset 0Ah on planes 1 and 2", 0x0F, 0x0A, 0x06, 0x00, 0xFF, {0xC3, 0xFF, 0x00, 0xC3}},
        {"set/reset enabled everywhere ignores the data",
         0x0F,
         0x05,
         0x0F,
         0x00,
         0xFF,
         {0xFF, 0x00, 0xFF, 0x00}},
        {"AND with the latches", 0x0F, 0x00, 0x00, 0x08, 0xFF, {0x03, 0x03, 0x41, 0x82}},
        {"OR with the latches", 0x0F, 0x00, 0x00, 0x10, 0xFF, {0xCF, 0xF3, 0xD7, 0xEB}},
        {"XOR with the latches", 0x0F, 0x00, 0x00, 0x18, 0xFF, {0xCC, 0xF0, 0x96, 0x69}},
        {"rotate right by 1", 0x0F, 0x00, 0x00, 0x01, 0xFF, {0xE1, 0xE1, 0xE1, 0xE1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_planes(100, 0x0F, 0x33, 0x55, 0xAA);
        set_planes(7, 0x11, 0x11, 0x11, 0x11);
        pc::vram_read(100);
        seq(0x02, c.map_mask);
        gc(0x00, c.set_reset);
        gc(0x01, c.enable);
        gc(0x03, c.rotate_function);
        gc(0x08, c.bit_mask);
        pc::vram_write(7, 0xC3);
        EXPECT_EQ(planes_at(7), c.expected);
        seq(0x02, 0x0F);
        gc(0x00, 0);
        gc(0x01, 0);
        gc(0x03, 0);
        gc(0x08, 0xFF);
    }
}

TEST_F(VideoMemory, WriteModesOneTwoThree) {
    set_planes(100, 0x0F, 0x33, 0x55, 0xAA);
    set_planes(7, 0x11, 0x22, 0x44, 0x88);
    pc::vram_read(100);

    gc(0x05, 0x01);  // write mode 1: the latches, whatever the CPU writes
    seq(0x02, 0x0B);
    pc::vram_write(7, 0x00);
    EXPECT_EQ(planes_at(7), (std::vector<uint8_t>{0x0F, 0x33, 0x44, 0xAA}));

    seq(0x02, 0x0F);
    gc(0x05, 0x02);  // write mode 2: colour 9 under bit mask 3Ch, latches elsewhere
    gc(0x08, 0x3C);
    pc::vram_write(8, 0x09);
    EXPECT_EQ(planes_at(8), (std::vector<uint8_t>{0x3F, 0x03, 0x41, 0xBE}));

    gc(0x05, 0x03);  // write mode 3: set/reset colour 6 where data AND bit mask
    gc(0x00, 0x06);
    gc(0x08, 0xF0);
    pc::vram_write(9, 0x3C);  // mask 30h
    EXPECT_EQ(planes_at(9), (std::vector<uint8_t>{0x0F, 0x33, 0x75, 0x8A}));
}

TEST_F(VideoMemory, ReadModes) {
    // Planes 0F 33 55 AA: the pixels, bit 7 to bit 0, have the colours
    // 8, 4, A, 6, 9, 5, B, 7.
    set_planes(200, 0x0F, 0x33, 0x55, 0xAA);
    for (uint8_t plane = 0; plane < 4; ++plane) {
        gc(0x04, plane);
        EXPECT_EQ(pc::vram_read(200), planes_at(200)[plane]) << int(plane);
    }
    // Read mode 1: a bit is set where the pixel equals the compare colour in
    // the planes that the colour don't-care register selects.
    struct Case {
        uint8_t compare, care, expected;
    };
    const Case cases[] = {
        {0x08, 0x0F, 0x80}, {0x07, 0x0F, 0x01},
        {0x0A, 0x0F, 0x20}, {0x01, 0x01, 0x0F},  // plane 0 only
        {0x00, 0x0C, 0x00},                      // planes 2 and 3 clear: none of these pixels
        {0x0F, 0x00, 0xFF},                      // nothing compared: every pixel matches
    };
    gc(0x05, 0x08);
    for (const Case& c : cases) {
        gc(0x02, c.compare);
        gc(0x07, c.care);
        EXPECT_EQ(pc::vram_read(200), c.expected) << int(c.compare) << "/" << int(c.care);
    }
}

TEST_F(VideoMemory, LatchedCopyAndSetResetFill) {
    for (uint32_t a = 0; a < 16; ++a)
        set_planes(a, uint8_t(a), uint8_t(a + 0x10), uint8_t(a + 0x20), uint8_t(a + 0x30));
    gc(0x05, 0x01);
    pc::vram_move_string(0, 1000, 16);
    gc(0x05, 0x00);
    for (uint32_t a = 0; a < 16; ++a) EXPECT_EQ(planes_at(1000 + a), planes_at(a)) << a;

    // Overlapping forward copy repeats the first byte, as REP MOVSB does.
    pc::vram_move_string(0, 1, 4);  // write mode 0: plane 0 (read map 0) to all planes
    EXPECT_EQ(planes_at(4), (std::vector<uint8_t>{0, 0, 0, 0}));

    gc(0x00, 0x0C);
    gc(0x01, 0x0F);
    pc::vram_store_words(2000, 0x1234, 3);
    gc(0x01, 0x00);
    for (uint32_t a = 2000; a < 2006; ++a)
        EXPECT_EQ(planes_at(a), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF})) << a;
    EXPECT_EQ(planes_at(2006), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Without set/reset the words' bytes go out low byte first.
    pc::vram_store_words(3000, 0x1234, 2);
    EXPECT_EQ(pc::plane_byte(0, 3000), 0x34);
    EXPECT_EQ(pc::plane_byte(3, 3001), 0x12);
    EXPECT_EQ(pc::plane_byte(1, 3003), 0x12);
}

// The latched copy of write mode 1 moves all four planes byte after byte
// forwards, as REP MOVSB does: an overlap with the destination behind the
// source moves the block, one with the destination inside it repeats bytes.
TEST_F(VideoMemory, LatchedCopyIsAForwardCopy) {
    struct Case {
        uint16_t from, to, count;
    };
    const Case cases[] = {
        {100, 40, 200},  // up, overlapping (a scroll)
        {40, 100, 200},  // down, the destination inside the source
        {40, 41, 200},   // down by one byte
        {300, 0, 100},   // apart
        {7, 7, 50},      // onto itself
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> model(600);
        for (uint32_t a = 0; a < 600; ++a) {
            set_planes(a, uint8_t(a), uint8_t(a * 3), uint8_t(a ^ 0x55), uint8_t(a >> 1));
            model[a] = planes_at(a);
        }
        for (uint32_t i = 0; i < c.count; ++i) model[c.to + i] = model[c.from + i];
        gc(0x05, 0x01);
        pc::vram_move_string(c.from, c.to, c.count);
        gc(0x05, 0x00);
        for (uint32_t a = 0; a < 600; ++a)
            ASSERT_EQ(planes_at(a), model[a]) << c.from << " to " << c.to << ", address " << a;
    }
}

TEST_F(VideoMemory, StringWriteWrapsInTheSegment) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    pc::vram_write_string(0xFFFE, bytes, 4);
    EXPECT_EQ(pc::plane_byte(0, 0xFFFE), 1);
    EXPECT_EQ(pc::plane_byte(2, 0xFFFF), 2);
    EXPECT_EQ(pc::plane_byte(1, 0x0000), 3);
    EXPECT_EQ(pc::plane_byte(3, 0x0001), 4);
    EXPECT_EQ(pc::plane_byte(0, 0x10000), 0);
}

// The VESA windows: which one reads, which one writes, and where each
// position lands in video memory.
TEST(VideoWindows, ReadAndWriteWindowsOfEachProfile) {
    struct Case {
        const char* adapter;
        int read_window, write_window;  // -1 none
    };
    const Case cases[] = {
        {"svga", 0, 0}, {"svga-ab", 0, 1}, {"svga-split", 0, 1}, {"svga-4k", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        power_on(c.adapter);
        set_mode(0x12);
        // Move window A to position 1 and window B to position 2 (in 64 KB
        // units, 16 for the 4 KB granularity).
        uint16_t unit = std::string(c.adapter) == "svga-4k" ? 16 : 1;
        for (int w = 0; w < 2; ++w) {
            pc::Regs r;
            r.ax = 0x4F05;
            r.bx = static_cast<uint16_t>(w);
            r.dx = static_cast<uint16_t>((w + 1) * unit);
            pc::int10(r);
        }
        uint32_t read_base = (c.read_window + 1) * 0x10000u;
        uint32_t write_base = (c.write_window + 1) * 0x10000u;
        pc::set_plane_byte(0, read_base + 5, 0x5A);
        pc::set_plane_byte(1, read_base + 5, 0x77);
        EXPECT_EQ(pc::vram_read(5), 0x5A);
        pc::vram_write(6, 0x99);
        EXPECT_EQ(pc::plane_byte(0, write_base + 6), 0x99);
        // A latched copy reads through one window and writes through the other.
        pc::outpw(0x3CE, 0x0105);
        pc::vram_move_string(5, 40, 1);
        pc::outpw(0x3CE, 0x0005);
        EXPECT_EQ(pc::plane_byte(1, write_base + 40), 0x77);
    }
}

TEST(VideoWindows, FourKilobyteGranularity) {
    power_on("svga-4k");
    set_mode(0x12);
    pc::Regs r;
    r.ax = 0x4F05;
    r.bx = 0x0000;
    r.dx = 3;  // 3 x 4 KB
    pc::int10(r);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(pc::window_position(0), 3);
    pc::vram_write(0x10, 0x42);
    EXPECT_EQ(pc::plane_byte(0, 3 * 4096 + 0x10), 0x42);
    // The window is 64 KB: its top offset lands 64 KB past its start.
    pc::vram_write(0xFFFF, 0x43);
    EXPECT_EQ(pc::plane_byte(0, 3 * 4096 + 0xFFFF), 0x43);
}

TEST(VideoWindows, PositionsPastMemoryReachNothing) {
    power_on("svga");  // 256 KB per plane: positions 0-3
    set_mode(0x12);
    pc::Regs r;
    r.ax = 0x4F05;
    r.dx = 4;
    pc::int10(r);
    pc::vram_write(0, 0x12);
    EXPECT_EQ(pc::vram_read(0), 0xFF);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(pc::plane_byte(0, p * 0x10000), 0) << p;
}

TEST(VideoWindows, SplitWindowsRefuseTheOtherDirection) {
    // svga-split: A reads only, B writes only.  With B moved away, a write
    // never lands at A's position.
    power_on("svga-split");
    set_mode(0x12);
    pc::Regs r;
    r.ax = 0x4F05;
    r.bx = 0x0001;
    r.dx = 2;
    pc::int10(r);
    pc::vram_write(0, 0x66);
    EXPECT_EQ(pc::plane_byte(0, 0), 0x00);
    EXPECT_EQ(pc::plane_byte(0, 0x20000), 0x66);
    EXPECT_EQ(pc::vram_read(0), 0x00);
}

TEST(VideoWindows, EgaPlaneSizes) {
    struct Case {
        const char* adapter;
        uint32_t plane;
    };
    const Case cases[] = {{"svga", 262144}, {"vga", 65536},    {"ega", 65536},
                          {"ega64", 16384}, {"ega128", 32768}, {"ega192", 49152}};
    for (const Case& c : cases) {
        power_on(c.adapter);
        EXPECT_EQ(pc::plane_size(), c.plane) << c.adapter;
    }
    // Past the end of a small EGA's memory nothing is stored.
    power_on("ega64");
    set_mode(0x10);
    pc::vram_write(16384, 0x11);
    pc::vram_write(16383, 0x22);
    EXPECT_EQ(pc::vram_read(16384), 0xFF);
    EXPECT_EQ(pc::vram_read(16383), 0x22);
}

}  // namespace

// A graphics mode set leaves every word of video memory colour 0, whatever
// wrote it before: each way the program, the BIOS or the console writes,
// also far from the screen (window position 3 of the SVGA's megabyte).
TEST(VideoClearing, AModeSetClearsWhatEveryWriterWrote) {
    class Quiet : public pc::FrontEnd {
    public:
        void console_write(int, const uint8_t*, std::size_t) override {}
    } quiet;
    auto window_at = [](uint16_t position) {
        pc::Regs r;
        r.ax = 0x4F05;
        r.dx = position;
        pc::int10(r);
    };
    const uint8_t bytes[3] = {0x81, 0x42, 0x18};
    struct Case {
        const char* writer;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"one byte",
         [&] {
             window_at(3);
             pc::vram_write(0xFFFF, 0x5A);
         }},
        {"a string",
         [&] {
             window_at(3);
             pc::vram_write_string(0x8000, bytes, 3);
         }},
        {"a latched copy",
         [&] {
             pc::vram_write_string(0, bytes, 3);
             gc(0x05, 0x01);
             pc::vram_move_string(0, 0x9000, 3);
             gc(0x05, 0x00);
         }},
        {"set/reset words",
         [&] {
             gc(0x00, 0x0F);
             gc(0x01, 0x0F);
             window_at(3);
             pc::vram_store_words(0x4000, 0, 5);
             gc(0x01, 0x00);
         }},
        {"plane bytes", [&] { pc::set_plane_byte(3, pc::plane_size() - 1, 0x77); }},
        {"the console",
         [&] {
             std::string text = "\033[30;1H" + std::string(200, '#');  // scrolls
             pc::Regs r = machine_test::dos(0x4000, 1, uint16_t(text.size()), 0, text.data());
             ASSERT_EQ(r.ax, text.size());
         }},
        {"a text mode", [&] { set_mode(0x03); }},
    };
    power_on("svga");
    pc::attach(&quiet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        set_mode(0x12);
        c.write();
        uint32_t written = 0;
        for (uint32_t a = 0; a < pc::plane_size(); ++a)
            for (int p = 0; p < 4; ++p) written += pc::plane_byte(p, a) != 0;
        EXPECT_GT(written, 0u) << "the writer wrote nothing";
        set_mode(0x12);
        uint32_t left = 0, first = 0;
        for (uint32_t a = pc::plane_size(); a-- > 0;)
            for (int p = 0; p < 4; ++p)
                if (pc::plane_byte(p, a) != 0) ++left, first = a;
        EXPECT_EQ(left, 0u) << "bytes left from address " << first;
    }
    pc::attach(nullptr);
}
