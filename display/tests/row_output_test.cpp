// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/row_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/tests/display_machine.h"

namespace {

// A source row whose every byte is nonzero and differs between planes.
std::vector<uint8_t> source_row(uint16_t stride) {
    std::vector<uint8_t> row(4u * stride);
    for (uint32_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(1 + (i * 37) % 251);
    return row;
}

struct RowCase {
    const char* adapter;
    uint16_t mode;
    uint16_t x, row, stride, start, count;
    uint32_t address;  // linear video-memory address of the first byte
    std::vector<WindowCall> windows;
};

// Both windows go to the bank, to the next bank for a split row, and back to 0.
TEST(PutPlaneRow, WritesTheSpanAcrossWindowPositions) {
    const WindowCall a0{0, 0}, b0{1, 0}, a1{0, 1}, b1{1, 1}, a2{0, 2}, b2{1, 2};
    const RowCase cases[] = {
        // 1280 x 1024: row 409 is 96 bytes in bank 0 and 64 in bank 1.
        {"svga", 0x106, 0, 409, 160, 0, 160, 65440, {a0, b0, a1, b1, a0, b0}},
        // row 819: 32 bytes in bank 1 and 128 in bank 2.
        {"svga", 0x106, 0, 819, 160, 0, 160, 131040, {a1, b1, a2, b2, a0, b0}},
        // a split span that starts inside the source and at a byte column.
        {"svga", 0x106, 517, 409, 128, 16, 100, 65504, {a0, b0, a1, b1, a0, b0}},
        // 1024 x 768: row 512 begins bank 1, not split.
        {"svga", 0x104, 0, 512, 128, 0, 128, 65536, {a1, b1, a0, b0}},
        {"svga", 0x104, 0, 511, 128, 0, 128, 65408, {a0, b0, a0, b0}},
        // 4 KB granularity: bank 1 is position 16, bank 2 position 32.
        {"svga-4k", 0x106, 0, 409, 160, 0, 160, 65440, {a0, b0, {0, 16}, {1, 16}, a0, b0}},
        {"svga-4k",
         0x106,
         0,
         819,
         160,
         0,
         160,
         131040,
         {{0, 16}, {1, 16}, {0, 32}, {1, 32}, a0, b0}},
        // Modes inside one window still move both windows to 0.
        {"svga", 0x102, 0, 599, 128, 0, 100, 59900, {a0, b0, a0, b0}},
        {"vga", 0x12, 160, 479, 128, 10, 60, 38340, {a0, b0, a0, b0}},
        {"ega", 0x10, 0, 349, 128, 0, 80, 27920, {a0, b0, a0, b0}},
        // Nothing to copy: the windows still move.
        {"svga", 0x106, 0, 500, 160, 0, 0, 80000, {a1, b1, a0, b0}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adapter << " mode " << std::hex << c.mode << std::dec
                                        << " row " << c.row << " x " << c.x);
        ASSERT_TRUE(start_machine(c.adapter));
        ASSERT_TRUE(enter_mode(c.mode));
        std::vector<uint8_t> source = source_row(c.stride);

        pc::log_bios_calls(true);
        pc::log_port_writes(true);
        put_plane_row(screen.width / 8, c.x, c.row, source.data(), c.stride, c.start, c.count,
                      screen.win_size_kb);

        EXPECT_EQ(window_calls(), c.windows);
        // Each piece opens the planes one by one and leaves all four open.
        std::vector<uint16_t> masks, expected_masks;
        for (const pc::PortWrite& w : pc::port_writes()) {
            if (w.port == 0x3C4) masks.push_back(w.value);
        }
        size_t pieces = (c.windows.size() - 2) / 2;
        for (size_t p = 0; p < pieces; ++p) {
            for (uint16_t m : {0x0102, 0x0202, 0x0402, 0x0802, 0x0F02}) expected_masks.push_back(m);
        }
        EXPECT_EQ(masks, expected_masks);
        EXPECT_EQ(pc::sequencer_reg(0x02), 0x0F);
        EXPECT_EQ(pc::window_position(0), 0);

        int misplaced = 0;
        for (int plane = 0; plane < 4; ++plane) {
            for (uint32_t a = 0; a < pc::plane_size(); ++a) {
                uint8_t expected = 0;
                if (a >= c.address && a < c.address + c.count) {
                    expected = source[plane * c.stride + c.start + (a - c.address)];
                }
                if (pc::plane_byte(plane, a) != expected && misplaced++ < 5) {
                    ADD_FAILURE() << "plane " << plane << " address " << a << ": "
                                  << int(pc::plane_byte(plane, a)) << ", expected "
                                  << int(expected);
                }
            }
        }
        EXPECT_EQ(misplaced, 0);
    }
}

}  // namespace
