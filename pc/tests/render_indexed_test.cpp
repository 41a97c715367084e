// The indexed form of what the monitor shows: decoded through its palette it
// is the RGB frame, pixel for pixel, on every kind of 16-colour screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::power_on;
using machine_test::video_bios;

// The indexed frame as RGB bytes, rows top to bottom.
std::vector<uint8_t> decoded(const pc::IndexedFrame& f) {
    std::vector<uint8_t> rgb;
    rgb.reserve(std::size_t(f.width) * f.height * 3);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            uint8_t byte = f.pixels[std::size_t(y) * f.stride + x / 2];
            uint8_t index = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
            rgb.insert(rgb.end(), f.palette[index], f.palette[index] + 3);
        }
    return rgb;
}

// Every plane byte, palette register and DAC entry from a small generator,
// so that each pixel takes any of the 16 colour numbers.
void scramble(uint32_t seed, bool text) {
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1103515245u + 12345;
        return static_cast<uint8_t>(state >> 16);
    };
    uint32_t bytes = text ? 80 * 60 : pc::plane_size();
    for (uint32_t a = 0; a < bytes; ++a)
        for (int k = 0; k < 4; ++k) pc::set_plane_byte(k, a, next());
    uint8_t registers[17];
    for (uint8_t& r : registers) r = next() & 0x3F;
    pc::Regs r;
    r.ax = 0x1002;
    r.ptr = registers;
    pc::int10(r);
    uint8_t dac[256 * 3];
    for (uint8_t& c : dac) c = next() & 0x3F;
    r = pc::Regs{};
    r.ax = 0x1012;
    r.bx = 0;
    r.cx = 256;
    r.ptr = dac;
    pc::int10(r);
}

TEST(RenderIndexed, DecodedThroughItsPaletteItIsTheRgbFrame) {
    struct Case {
        const char* adapter;
        uint16_t ax, bx;
        bool text;
        uint16_t start;        // CRTC start address
        int16_t line_compare;  // -1: as the mode set it
        int width, height;
    };
    const Case cases[] = {
        {"svga", 0x0012, 0, false, 0, -1, 640, 480},
        {"svga", 0x0012, 0, false, 1234, 200, 640, 480},  // display start and split
        {"ega", 0x0010, 0, false, 0, -1, 640, 350},       // the EGA's levels
        {"svga", 0x0010, 0, false, 80, -1, 640, 350},
        {"svga", 0x006A, 0, false, 0, -1, 800, 600},
        {"svga", 0x4F02, 0x104, false, 0, -1, 1024, 768},
        {"svga", 0x4F02, 0x106, false, 4000, 700, 1280, 1024},
        {"svga", 0x0003, 0, true, 0, -1, 640, 400},  // text: 16 colours of attributes
        {"svga", 0x0003, 0, true, 7, -1, 640, 400},
        {"cga", 0x0003, 0, true, 0, -1, 640, 400},
        {"mono", 0x0007, 0, true, 0, -1, 640, 400},
        {"svga", 0x4F02, 0x108, true, 0, -1, 640, 480},  // 8-line cells
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.ax) + " " +
                     std::to_string(c.bx) + " start " + std::to_string(c.start));
        power_on(c.adapter);
        video_bios(c.ax, c.bx);
        scramble(seed++, c.text);
        uint16_t crtc = pc::bios_mode() == 0x07 ? 0x3B4 : 0x3D4;
        pc::outpw(crtc, static_cast<uint16_t>((c.start & 0xFF00) | 0x0C));
        pc::outpw(crtc, static_cast<uint16_t>(((c.start & 0xFF) << 8) | 0x0D));
        if (c.line_compare >= 0)
            pc::outpw(crtc, static_cast<uint16_t>(((c.line_compare & 0xFF) << 8) | 0x18));

        pc::Frame rgb;
        pc::render(rgb);
        pc::IndexedFrame indexed;
        ASSERT_TRUE(pc::render_indexed(indexed));
        EXPECT_EQ(indexed.width, c.width);
        EXPECT_EQ(indexed.height, c.height);
        EXPECT_EQ(indexed.stride, c.width / 2);
        EXPECT_EQ(indexed.pixels.size(), std::size_t(c.width / 2) * c.height);
        ASSERT_EQ(rgb.width, indexed.width);
        ASSERT_EQ(rgb.height, indexed.height);
        std::vector<uint8_t> back = decoded(indexed);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < back.size(); ++i) differing += back[i] != rgb.rgb[i];
        EXPECT_EQ(differing, 0u);
        // The screens are not all of one colour: the comparison says something.
        std::vector<bool> used(16);
        for (uint8_t byte : indexed.pixels) used[byte >> 4] = used[byte & 0x0F] = true;
        EXPECT_GE(std::count(used.begin(), used.end(), true), c.text ? 8 : 16);
    }
}

TEST(RenderIndexed, PackedPixelScreensHaveNoIndexedForm) {
    power_on("svga");
    video_bios(0x4F02, 0x0101);
    pc::IndexedFrame indexed;
    indexed.width = 5;
    EXPECT_FALSE(pc::render_indexed(indexed));
    EXPECT_EQ(indexed.width, 0);
    EXPECT_TRUE(indexed.pixels.empty());
    pc::Frame rgb;
    pc::render(rgb);
    EXPECT_EQ(rgb.width, 640);  // render still gives the screen
}

}  // namespace
