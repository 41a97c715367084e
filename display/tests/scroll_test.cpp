// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/scroll.h"

#include <gtest/gtest.h>

#include <vector>

#include "decode/tests/shown_colours.h"
#include "display/tests/display_machine.h"

namespace {

// ---- hardware_scroll ----------------------------------------------------------

struct HardCase {
    const char* adapter;
    uint16_t mode;
    uint16_t row;
    uint32_t start;         // display start address: row x bytes per row
    uint16_t line_compare;  // 10 bits
    // Overflow (07h, bit 4 line compare bit 8) and maximum scan line (09h,
    // bit 6 line compare bit 9) after registers of 00h and of FFh; the EGA's
    // overflow is written whole (1Fh or 0Fh) and its 09h is not written.
    uint8_t overflow[2], max_scan[2];
    bool bios;  // the start set through VESA function 07h, not the CRTC's ports
};

TEST(HardwareScroll, ProgramsStartAddressAndLineCompare) {
    // Screens of more than 64 KB a plane (1024x768, 1280x1024) take the
    // display start from the VESA BIOS, every row; the others from the CRTC.
    const HardCase cases[] = {
        {"vga", 0x12, 0, 0, 1023, {0x10, 0xFF}, {0x40, 0xFF}, false},
        {"vga", 0x12, 1, 80, 478, {0x10, 0xFF}, {0x00, 0xBF}, false},
        {"vga", 0x12, 300, 24000, 179, {0x00, 0xEF}, {0x00, 0xBF}, false},
        {"vga", 0x12, 479, 38320, 0, {0x00, 0xEF}, {0x00, 0xBF}, false},
        {"vga", 0x12, 480, 0, 1023, {0x10, 0xFF}, {0x40, 0xFF}, false},
        {"vga", 0x12, 960, 0, 1023, {0x10, 0xFF}, {0x40, 0xFF}, false},
        {"vga", 0x12, 481, 80, 478, {0x10, 0xFF}, {0x00, 0xBF}, false},
        // 800x600: the CRTC reaches every row.
        {"svga", 0x102, 599, 59900, 0, {0x00, 0xEF}, {0x00, 0xBF}, false},
        {"svga", 0x104, 0, 0, 1023, {0x10, 0xFF}, {0x40, 0xFF}, true},
        {"svga", 0x104, 511, 65408, 256, {0x10, 0xFF}, {0x00, 0xBF}, true},
        {"svga", 0x104, 512, 65536, 255, {0x00, 0xEF}, {0x00, 0xBF}, true},  // beyond 16 bits
        {"svga", 0x104, 600, 76800, 167, {0x00, 0xEF}, {0x00, 0xBF}, true},
        {"svga", 0x106, 1, 160, 1022, {0x10, 0xFF}, {0x40, 0xFF}, true},
        {"svga", 0x106, 409, 65440, 614, {0x00, 0xEF}, {0x40, 0xFF}, true},
        {"svga", 0x106, 410, 65600, 613, {0x00, 0xEF}, {0x40, 0xFF}, true},  // 16 bits end mid-row
        {"svga", 0x106, 500, 80000, 523, {0x00, 0xEF}, {0x40, 0xFF}, true},  // bit 9 without bit 8
        {"svga", 0x106, 1023, 163680, 0, {0x00, 0xEF}, {0x00, 0xBF}, true},
        {"ega", 0x10, 0, 0, 1023, {0x1F, 0x1F}, {0x00, 0xFF}, false},
        {"ega", 0x10, 1, 80, 348, {0x1F, 0x1F}, {0x00, 0xFF}, false},
        {"ega", 0x10, 100, 8000, 249, {0x0F, 0x0F}, {0x00, 0xFF}, false},
        {"ega", 0x10, 350, 0, 1023, {0x1F, 0x1F}, {0x00, 0xFF}, false},
    };
    const uint16_t crtc = 0x3D4;
    for (const HardCase& c : cases) {
        for (int b = 0; b < 2; ++b) {
            uint8_t before = b == 0 ? 0x00 : 0xFF;
            SCOPED_TRACE(testing::Message()
                         << c.adapter << " row " << c.row << " registers " << int(before));
            ASSERT_TRUE(start_machine(c.adapter));
            ASSERT_TRUE(enter_mode(c.mode));
            // Registers 00h-07h unprotected, so that a write of the overflow
            // register's other bits would show.
            pc::outpw(crtc, pc::make_word(pc::crtc_reg(0x11) & 0x7F, 0x11));
            pc::outpw(crtc, pc::make_word(before, 0x07));
            pc::outpw(crtc, pc::make_word(before, 0x09));
            bool vga = screen.vga_present != 0;

            pc::log_port_writes(true);
            pc::log_bios_calls(true);
            hardware_scroll(c.row, screen.width / 8, screen.height, screen.vga_present);
            pc::log_bios_calls(false);

            EXPECT_EQ(pc::display_start_address(), c.start);
            const std::vector<pc::BiosCall>& calls = pc::bios_calls();
            if (c.bios) {
                // BL = 00h: set; CX = pixel 0 of the row, DX = the row.
                ASSERT_EQ(calls.size(), 1u);
                EXPECT_EQ(calls[0].ax, 0x4F07);
                EXPECT_EQ(calls[0].bx, 0x0000);
                EXPECT_EQ(calls[0].cx, 0);
                EXPECT_EQ(calls[0].dx, c.row % screen.height);
            } else {
                EXPECT_TRUE(calls.empty());
            }

            uint8_t overflow = c.overflow[b], max_scan = c.max_scan[b];
            EXPECT_EQ(pc::crtc_reg(0x0C), (c.start >> 8) & 0xFF);
            EXPECT_EQ(pc::crtc_reg(0x0D), c.start & 0xFF);
            EXPECT_EQ(pc::crtc_reg(0x18), c.line_compare & 0xFF);
            EXPECT_EQ(pc::crtc_reg(0x07), overflow);
            EXPECT_EQ(pc::crtc_reg(0x09), max_scan);

            // Interrupts are off for the two start-address writes only.
            std::vector<pc::PortWrite> expected;
            if (!c.bios) {
                expected.push_back(
                    {crtc, pc::make_word(static_cast<uint8_t>(c.start >> 8), 0x0C), true, false});
                expected.push_back(
                    {crtc, pc::make_word(static_cast<uint8_t>(c.start), 0x0D), true, false});
            }
            expected.push_back(
                {crtc, pc::make_word(static_cast<uint8_t>(c.line_compare), 0x18), true, true});
            if (vga) {
                expected.push_back({crtc, 0x07, false, true});
                expected.push_back({crtc, pc::make_word(overflow, 0x07), true, true});
                expected.push_back({crtc, 0x09, false, true});
                expected.push_back({crtc, pc::make_word(max_scan, 0x09), true, true});
            } else {
                expected.push_back({crtc, pc::make_word(overflow, 0x07), true, true});
            }
            const std::vector<pc::PortWrite>& writes = pc::port_writes();
            ASSERT_EQ(writes.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "write " << i);
                EXPECT_EQ(writes[i].port, expected[i].port);
                EXPECT_EQ(writes[i].value, expected[i].value);
                EXPECT_EQ(writes[i].word, expected[i].word);
                EXPECT_EQ(writes[i].interrupts_on, expected[i].interrupts_on);
            }
            EXPECT_TRUE(pc::interrupts_enabled());
        }
    }
}

// The monitor shows video-memory rows r to height - 1, then rows 0 to r - 1.
// Row n holds colour 1 + (n / 80) % 15 in byte column n % 80 and colour 0
// elsewhere, so that every row looks different.
uint8_t row_colour(int n) {
    return static_cast<uint8_t>(1 + (n / 80) % 15);
}

void draw_rows(int height) {
    for (int n = 0; n < height; ++n) {
        for (int plane = 0; plane < 4; ++plane) {
            uint8_t bits = (row_colour(n) >> plane) & 1 ? 0xFF : 0x00;
            pc::set_plane_byte(plane, static_cast<uint32_t>(n) * 80 + n % 80, bits);
        }
    }
}

struct Rgb8 {
    uint8_t r, g, b;
};

// EGA palette value: bits 2, 1, 0 red, green, blue at AAh; bits 5, 4, 3 at 55h.
uint8_t ega_level(uint8_t value, int primary_bit) {
    return static_cast<uint8_t>(((value >> primary_bit) & 1) * 0xAA +
                                ((value >> (primary_bit + 3)) & 1) * 0x55);
}

TEST(HardwareScroll, TheMonitorShowsTheSplitScreen) {
    struct Case {
        const char* adapter;
        uint16_t mode;
        int height;
    };
    for (const Case c : {Case{"vga", 0x12, 480}, Case{"ega", 0x10, 350}}) {
        ASSERT_TRUE(start_machine(c.adapter));
        ASSERT_TRUE(enter_mode(c.mode));
        bool vga = screen.vga_present != 0;
        Rgb8 colours[16];
        for (uint8_t i = 0; i < 16; ++i) {
            if (vga) {
                uint8_t red = static_cast<uint8_t>(i * 4), green = static_cast<uint8_t>(63 - i * 3),
                        blue = static_cast<uint8_t>((i * 23) % 64);
                set_palette_register(i, i);
                set_dac_register(i, red, green, blue);
                colours[i] = {shown_colours::dac_level(red), shown_colours::dac_level(green),
                              shown_colours::dac_level(blue)};
            } else {
                uint8_t value = static_cast<uint8_t>((i * 19) % 64);
                set_palette_register(i, value);
                colours[i] = {ega_level(value, 2), ega_level(value, 1), ega_level(value, 0)};
            }
        }
        draw_rows(c.height);

        for (int r : {1, 100, c.height - 1, 0}) {
            SCOPED_TRACE(testing::Message() << c.adapter << " row " << r);
            hardware_scroll(static_cast<uint16_t>(r), 80, static_cast<uint16_t>(c.height),
                            screen.vga_present);
            pc::Frame frame;
            pc::render(frame);
            ASSERT_EQ(frame.width, 640);
            ASSERT_EQ(frame.height, c.height);
            int wrong = 0;
            for (int y = 0; y < c.height; ++y) {
                int n = (y + r) % c.height;
                for (int x = 0; x < 640; ++x) {
                    const Rgb8& want = colours[x / 8 == n % 80 ? row_colour(n) : 0];
                    const uint8_t* got = &frame.rgb[(static_cast<size_t>(y) * 640 + x) * 3];
                    if ((got[0] != want.r || got[1] != want.g || got[2] != want.b) && wrong++ < 3) {
                        ADD_FAILURE() << "line " << y << " pixel " << x << " is not row " << n;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// ---- software_scroll ----------------------------------------------------------

// A different nonzero value for every plane byte.
uint8_t pattern(int plane, uint32_t address) {
    uint32_t h = (address + 1) * 2654435761u ^ (static_cast<uint32_t>(plane) * 0x9E3779B9u);
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    uint8_t v = static_cast<uint8_t>(h >> 24);
    return v == 0 ? 1 : v;
}

void fill_planes() {
    for (int plane = 0; plane < 4; ++plane) {
        for (uint32_t a = 0; a < pc::plane_size(); ++a)
            pc::set_plane_byte(plane, a, pattern(plane, a));
    }
}

// Every byte below the shift came up from `shift` bytes further on, the
// last `shift` bytes of the screen are 0, nothing past the screen changed.
int check_scrolled(uint32_t screen_bytes, uint32_t shift) {
    int wrong = 0;
    for (int plane = 0; plane < 4; ++plane) {
        for (uint32_t a = 0; a < pc::plane_size(); ++a) {
            uint8_t expected = a >= screen_bytes          ? pattern(plane, a)
                               : a + shift < screen_bytes ? pattern(plane, a + shift)
                                                          : 0;
            if (pc::plane_byte(plane, a) != expected && wrong++ < 5) {
                ADD_FAILURE() << "plane " << plane << " address " << a << ": "
                              << int(pc::plane_byte(plane, a)) << ", expected " << int(expected);
            }
        }
    }
    return wrong;
}

void expect_adapter_left_as_documented() {
    EXPECT_EQ(pc::sequencer_reg(0x02), 0x0F);
    EXPECT_EQ(pc::graphics_reg(0x05) & 0x03, 0x00);
    EXPECT_EQ(pc::graphics_reg(0x01), 0x00);
    EXPECT_EQ(pc::graphics_reg(0x04), 0x00);
    EXPECT_EQ(pc::window_position(0), 0);
    EXPECT_EQ(pc::window_position(1), 0);
}

struct SoftCase {
    const char* adapter;
    uint16_t mode;
    uint16_t width, height, rows;
    uint16_t win_size_kb;  // 0: the mode's own
};

TEST(SoftwareScroll, MovesTheScreenUpAndClearsTheBottom) {
    const SoftCase cases[] = {
        {"vga", 0x12, 640, 480, 64, 0},
        {"vga", 0x12, 640, 480, 1, 0},
        {"ega", 0x10, 640, 350, 50, 0},
        {"svga", 0x102, 800, 600, 64, 0},
        // Read through A, write through B.
        {"svga-ab", 0x104, 1024, 768, 64, 0},
        {"svga-split", 0x104, 1024, 768, 64, 0},
        {"svga-ab", 0x106, 1280, 1024, 64, 0},
        {"svga-split", 0x106, 1280, 1024, 21, 0},
        // One window for reading and writing.
        {"svga", 0x104, 1024, 768, 64, 0},
        {"svga", 0x106, 1280, 1024, 64, 0},
        {"svga", 0x106, 1280, 1024, 1, 0},
        {"svga-4k", 0x104, 1024, 768, 64, 0},
        {"svga-4k", 0x106, 1280, 1024, 64, 0},
        // A screen of a whole number of window positions.
        {"svga-ab", 0x104, 1024, 512, 64, 0},
        {"svga-ab", 0x104, 1024, 1024, 64, 0},
        {"svga", 0x104, 1024, 512, 64, 0},
        {"svga-4k", 0x104, 1024, 768, 64, 32},
        // A last position holding fewer bytes than the shift.
        {"svga-ab", 0x104, 1024, 520, 64, 0},
        {"svga", 0x104, 1024, 520, 64, 0},
        // An odd shift; more rows than the screen has.
        {"svga-ab", 0x104, 1000, 600, 3, 0},
        {"vga", 0x12, 640, 480, 500, 0},
    };
    for (const SoftCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adapter << " " << c.width << "x" << c.height
                                        << " rows " << c.rows << " window " << c.win_size_kb);
        ASSERT_TRUE(start_machine(c.adapter));
        ASSERT_TRUE(enter_mode(c.mode));
        fill_planes();
        uint16_t win_size_kb = c.win_size_kb != 0 ? c.win_size_kb : screen.win_size_kb;
        software_scroll(c.width, c.height, c.rows, screen.read_window, screen.write_window,
                        win_size_kb);
        uint32_t screen_bytes = uint32_t{c.width} / 8 * c.height;
        uint32_t shift = std::min(uint32_t{c.width} / 8 * c.rows, screen_bytes);
        EXPECT_EQ(check_scrolled(screen_bytes, shift), 0);
        expect_adapter_left_as_documented();
    }
}

// Latched copies: mode 1 on, off, set/reset off; the clear: colour 0, all
// planes from set/reset, off.
constexpr uint16_t copy_writes[] = {0x0105, 0x0005, 0x0001};
constexpr uint16_t clear_writes[] = {0x0000, 0x0F01, 0x0001};

TEST(SoftwareScroll, TwoWindowsFollowTheWindowPositionsInOrder) {
    const WindowCall a0{0, 0}, b0{1, 0}, a1{0, 1}, b1{1, 1}, a2{0, 2}, b2{1, 2};
    struct Case {
        const char* adapter;
        uint16_t mode;
        std::vector<WindowCall> windows;
        int copies;
    };
    const Case cases[] = {
        {"vga", 0x12, {a0, a0, a0, a0}, 1},
        {"svga-ab", 0x104, {a0, b0, a1, b1, a0, b0}, 3},
        {"svga-ab", 0x106, {a0, b0, a1, b1, a2, b2, a0, b0}, 5},
        {"svga-4k", 0x102, {a0, a0, a0, a0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adapter << " mode " << std::hex << c.mode);
        ASSERT_TRUE(start_machine(c.adapter));
        ASSERT_TRUE(enter_mode(c.mode));
        pc::log_bios_calls(true);
        pc::log_port_writes(true);
        software_scroll(screen.width, screen.height, 64, screen.read_window, screen.write_window,
                        screen.win_size_kb);
        EXPECT_EQ(window_calls(), c.windows);
        std::vector<uint16_t> graphics, expected;
        for (const pc::PortWrite& w : pc::port_writes()) {
            if (w.port == 0x3CE) graphics.push_back(w.value);
        }
        for (int i = 0; i < c.copies; ++i)
            expected.insert(expected.end(), copy_writes, copy_writes + 3);
        expected.insert(expected.end(), clear_writes, clear_writes + 3);
        EXPECT_EQ(graphics, expected);
    }
}

TEST(SoftwareScroll, NoWindowOrNoRowsChangesNothing) {
    struct Case {
        int8_t read, write;
        uint16_t rows;
    };
    for (const Case c : {Case{no_window, 1, 64}, Case{0, no_window, 64},
                         Case{no_window, no_window, 64}, Case{0, 1, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << int(c.read) << " " << int(c.write) << " rows " << c.rows);
        ASSERT_TRUE(start_machine("svga-ab"));
        ASSERT_TRUE(enter_mode(0x104));
        fill_planes();
        pc::log_bios_calls(true);
        pc::log_port_writes(true);
        software_scroll(1024, 768, c.rows, c.read, c.write, 64);
        EXPECT_TRUE(pc::bios_calls().empty());
        EXPECT_TRUE(pc::port_writes().empty());
        EXPECT_EQ(check_scrolled(0, 0), 0);
    }
}

}  // namespace
