// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "display/tests/display_machine.h"
#include "display/vesa_window.h"

namespace {

// select_geometry is seen through the option words that lead to it, on
// each adapter (viewer/tests/options_test.cpp).

// ---- The window choice ------------------------------------------------------

constexpr int8_t A = 0, B = 1, none = no_window;

struct WindowCase {
    uint8_t win_a, win_b;
    int8_t read, write;
};

TEST(ChooseWindows, FollowsTheWindowAttributes) {
    const WindowCase cases[] = {
        {0x07, 0x00, A, A},
        {0x07, 0x01, A, A},
        {0x07, 0x06, A, A},
        {0x07, 0x07, A, B},
        {0x07, 0x03, B, A},
        {0x07, 0x05, A, B},
        {0x03, 0x05, A, B},
        {0x05, 0x03, B, A},
        {0x03, 0x07, A, B},
        {0x05, 0x07, B, B},
        {0x00, 0x07, B, B},
        {0x06, 0x07, B, B},
        {0x03, 0x00, A, none},
        {0x05, 0x02, none, A},
        {0x00, 0x00, none, none},
        {0x01, 0x04, none, none},
        // Only the low three bits count.
        {0x0F, 0x87, A, B},
        {0xFB, 0x00, A, none},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "A " << int(c.win_a) << " B " << int(c.win_b));
        int8_t read = 42, write = 42;
        choose_windows(c.win_a, c.win_b, &read, &write);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(write, c.write);
    }
}

struct UsableCase {
    uint16_t x, y, granularity_kb, size_kb;
    uint8_t usable;
};

TEST(VesaGeometryUsable, RefusesSizesAndWindowsThatCannotBeDrawnOn) {
    const UsableCase cases[] = {
        {1280, 1024, 64, 64, 1}, {1024, 768, 4, 64, 1},   {800, 600, 16, 32, 1},
        {8, 1, 1, 1, 1},         {0, 768, 64, 64, 0},     {1024, 0, 64, 64, 0},
        {0, 0, 64, 64, 0},       {1024, 768, 0, 64, 0},   {1024, 768, 128, 64, 0},
        {1024, 768, 24, 64, 0},  {1024, 768, 64, 128, 0}, {1024, 768, 64, 65, 0},
        {1024, 768, 0, 0, 0},    {1024, 768, 1, 0, 0},
    };
    for (const UsableCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << " granularity " << c.granularity_kb
                                        << " size " << c.size_kb);
        EXPECT_EQ(vesa_geometry_usable(c.x, c.y, c.granularity_kb, c.size_kb), c.usable);
    }
}

// ---- query_vesa_mode through the adapter profiles ---------------------------

struct QueryCase {
    const char* adapter;
    const char* before;  // an earlier option word, whose mode facts a refusal keeps
    uint16_t mode;
    uint8_t result;
    uint16_t width, height, granularity_kb, size_kb;
    int8_t read, write;
};

// -#n queries the mode: its facts, or the VGA mode when it is refused.
TEST(QueryVesaMode, TakesTheModeFactsOrFallsBackToVga) {
    const QueryCase cases[] = {
        {"svga", "", 0x102, 1, 800, 600, 64, 64, A, A},
        {"svga", "", 0x104, 1, 1024, 768, 64, 64, A, A},
        {"svga", "", 0x106, 1, 1280, 1024, 64, 64, A, A},
        {"svga-ab", "", 0x104, 1, 1024, 768, 64, 64, A, B},
        {"svga-split", "", 0x106, 1, 1280, 1024, 64, 64, A, B},
        {"svga-4k", "", 0x106, 1, 1280, 1024, 4, 64, A, A},
        // Refused: the window sizes of the earlier mode stay, the windows
        // go back to A.
        {"svga-4k", "#262", 0x101, 0, 640, 480, 4, 64, A, A},  // packed pixel
        {"svga-4k", "#262", 0x108, 0, 640, 480, 4, 64, A, A},  // text
        {"svga-4k", "#262", 0x110, 0, 640, 480, 4, 64, A, A},  // unknown
        {"svga-split", "#262", 0x110, 0, 640, 480, 64, 64, A, A},
        {"svga-badmode", "", 0x10D, 0, 640, 480, 64, 64, A, A},
        {"vga", "", 0x104, 0, 640, 480, 64, 64, A, A},  // no VESA BIOS
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.adapter << " -" << c.before << " mode " << std::hex << c.mode);
        ASSERT_TRUE(start_machine(c.adapter));
        parse_options(c.before);
        parse_options(("#" + std::to_string(c.mode)).c_str());
        EXPECT_EQ(settings.svga, c.result);
        EXPECT_EQ(screen.svga_width, c.width);
        EXPECT_EQ(screen.svga_height, c.height);
        EXPECT_EQ(screen.win_granularity_kb, c.granularity_kb);
        EXPECT_EQ(screen.win_size_kb, c.size_kb);
        EXPECT_EQ(screen.read_window, c.read);
        EXPECT_EQ(screen.write_window, c.write);
        EXPECT_EQ(settings.svga_mode, c.result ? c.mode : 0x12);
        EXPECT_EQ(screen.wanted_mode, c.result ? c.mode : 0x12);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
    }
}

// ---- is_vesa_mode -------------------------------------------------------------

struct ListedCase {
    const char* adapter;
    uint16_t mode;
    uint8_t listed;
};

TEST(IsVesaMode, WalksTheBiosModeList) {
    const ListedCase cases[] = {
        {"svga", 0x100, 1},          {"svga", 0x104, 1},   {"svga", 0x10C, 1},
        {"svga", 0x10D, 0},          {"svga", 0x6A, 0},    {"svga", 0xFFFF, 0},
        {"svga-badmode", 0x10D, 1},  {"svga-6a", 0x6A, 1}, {"svga-nomodes", 0x100, 0},
        {"svga-nomodes", 0xFFFF, 0}, {"vga", 0x104, 0},    {"ega", 0x102, 0},
    };
    for (const ListedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adapter << " mode " << std::hex << c.mode);
        ASSERT_TRUE(start_machine(c.adapter));
        EXPECT_EQ(is_vesa_mode(c.mode), c.listed);
    }
}

// ---- enter_video_mode ---------------------------------------------------------

struct ModeSet {
    uint16_t ax, bx;
    bool operator==(const ModeSet&) const = default;
};

void PrintTo(const ModeSet& call, std::ostream* out) {
    *out << std::hex << "AX=" << call.ax << " BX=" << call.bx;
}

std::vector<ModeSet> mode_sets() {
    std::vector<ModeSet> calls;
    for (const pc::BiosCall& call : pc::bios_calls()) calls.push_back({call.ax, call.bx});
    return calls;
}

// The mode as the option words choose it: none, -#106 (6Ah) and -#260 (104h).
TEST(EnterVideoMode, SetsTheWantedModeThroughTheRightBios) {
    struct Case {
        const char* adapter;
        const char* option;
        std::vector<ModeSet> calls;
        uint8_t bios_mode;
        uint16_t vesa_mode;
        uint16_t width, height;
    };
    const Case cases[] = {
        {"svga", "", {{0x0012, 0}}, 0x12, 0, 640, 480},
        {"ega", "#260", {{0x0010, 0}}, 0x10, 0, 640, 350},
        {"ega", "#106", {{0x0010, 0}}, 0x10, 0, 640, 350},
        {"svga", "#106", {{0x006A, 0}}, 0x6A, 0, 800, 600},
        {"svga-6a", "#106", {{0x4F02, 0x006A}}, 0x6A, 0x6A, 800, 600},
        {"svga", "#260", {{0x4F02, 0x0104}}, 0x12, 0x104, 1024, 768},
        {"vga", "#260", {{0x0012, 0}}, 0x12, 0, 640, 480},  // no VESA BIOS
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adapter << " -" << c.option);
        ASSERT_TRUE(start_machine(c.adapter));
        parse_options(c.option);
        pc::log_bios_calls(true);
        enter_video_mode();
        EXPECT_EQ(mode_sets(), c.calls);
        EXPECT_EQ(screen.current_mode, screen.wanted_mode);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
        EXPECT_EQ(pc::vesa_mode(), c.vesa_mode);
        if (c.vesa_mode == 0) {
            EXPECT_EQ(pc::bios_mode(), c.bios_mode);
        }
    }
}

TEST(EnterVideoMode, ClearScreenDecidesWhetherTheSameModeIsSetAgain) {
    struct Case {
        uint8_t clear_screen;
        bool set_again;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << "clear_screen " << int(c.clear_screen));
        ASSERT_TRUE(start_machine("vga"));
        settings.clear_screen = c.clear_screen;
        enter_video_mode();  // the first picture always sets its mode
        ASSERT_EQ(screen.current_mode, 0x12);
        ASSERT_EQ(pc::bios_mode(), 0x12);
        pc::set_plane_byte(2, 1000, 0x5A);

        pc::log_bios_calls(true);
        enter_video_mode();
        EXPECT_EQ(screen.current_mode, 0x12);
        if (c.set_again) {
            EXPECT_EQ(mode_sets(), (std::vector<ModeSet>{{0x0012, 0}}));
            EXPECT_EQ(pc::plane_byte(2, 1000), 0x00);
        } else {
            EXPECT_TRUE(pc::bios_calls().empty());
            EXPECT_EQ(pc::plane_byte(2, 1000), 0x5A);
        }
    }
}

TEST(EnterVideoMode, AChangedModeIsSetWithClearScreenOff) {
    ASSERT_TRUE(start_machine("svga"));
    settings.clear_screen = 0;
    enter_video_mode();
    ASSERT_EQ(screen.current_mode, 0x12);

    parse_options("#262");
    pc::log_bios_calls(true);
    enter_video_mode();
    EXPECT_EQ(mode_sets(), (std::vector<ModeSet>{{0x4F02, 0x0106}}));
    EXPECT_EQ(screen.current_mode, 0x106);
    EXPECT_EQ(pc::vesa_mode(), 0x106);

    // The stored wanted mode decides: -# without a number recomputes nothing,
    // so with clear_screen off the screen stays as it is.
    parse_options("#");
    ASSERT_EQ(settings.svga, 0);
    pc::log_bios_calls(true);
    enter_video_mode();
    EXPECT_TRUE(pc::bios_calls().empty());
    EXPECT_EQ(screen.current_mode, 0x106);
    EXPECT_EQ(screen.width, 1280);
}

}  // namespace
