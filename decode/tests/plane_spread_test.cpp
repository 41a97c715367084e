// SPDX-License-Identifier: GPL-3.0-or-later
// The PlaneSpreadTable: two 4-bit colour codes spread into bit pairs, one
// pair per plane, so that two entries shifted and OR-ed build plane bytes.
#include "decode/plane_spread.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaneSpreadTest, HandWorkedEntries) {
    struct Case {
        uint8_t pixels;  // left pixel in the high nibble
        uint16_t entry;
    };
    const Case cases[] = {
        {0x00, 0x0000},
        {0x01, 0x1000},
        {0x10, 0x2000},
        {0x02, 0x0100},
        {0x80, 0x0002},
        {0x0F, 0x1111},
        {0xF0, 0x2222},
        {0xFF, 0x3333},
        // left 5 (planes 0, 2), right A (planes 1, 3)
        {0x5A, 0x2121},
        // left 8 (plane 3), right 4 (plane 2)
        {0x84, 0x0012},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaneSpreadTable[c.pixels], c.entry) << std::hex << int(c.pixels);
    }
}

// Every entry read back plane by plane: the nibble of plane k (bits 15-4k
// down to 12-4k) holds the left pixel's bit k in its bit 1 and the right
// pixel's in its bit 0, nothing in bits 3 and 2.
TEST(PlaneSpreadTest, EveryEntryHoldsBothPixelsPerPlane) {
    for (int byte = 0; byte < 256; ++byte) {
        int left = byte >> 4, right = byte & 15;
        uint16_t entry = PlaneSpreadTable[byte];
        for (int k = 0; k < 4; ++k) {
            int nibble = (entry >> (12 - 4 * k)) & 15;
            int want = (((left >> k) & 1) << 1) | ((right >> k) & 1);
            EXPECT_EQ(nibble, want) << std::hex << byte << " plane " << k;
        }
    }
}

}  // namespace
