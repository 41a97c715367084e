// SPDX-License-Identifier: GPL-3.0-or-later
// The time of day (virtual and real clock) and Ctrl-Break handling.

#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::boot;
using machine_test::dos;

// Hundredths since midnight from the registers of function 2Ch.
int32_t time_of_day() {
    pc::Regs r = dos(0x2C00);
    return ((pc::high_byte(r.cx) * 60 + pc::low_byte(r.cx)) * 60 + pc::high_byte(r.dx)) * 100 +
           pc::low_byte(r.dx);
}

TEST(TimeOfDay, VirtualClockMovesOneHundredthPerRead) {
    struct Case {
        int32_t start;
        uint16_t cx, dx;  // registers of the first read
        int32_t second;   // the second read
    };
    const Case cases[] = {
        {0, 0x0000, 0x0000, 1},
        {4523456, 0x0C21, 0x3638, 4523457},  // 12:33:54.56
        {8639999, 0x173B, 0x3B63, 0},        // 23:59:59.99, then midnight
    };
    for (const Case& c : cases) {
        boot(machine_test::with_clock(c.start));
        EXPECT_EQ(pc::clock_centis(), c.start);
        pc::Regs r = dos(0x2C00);
        EXPECT_EQ(r.cx, c.cx) << c.start;
        EXPECT_EQ(r.dx, c.dx) << c.start;
        EXPECT_EQ(time_of_day(), c.second) << c.start;
        EXPECT_EQ(pc::clock_centis(), (c.second + 1) % 8640000) << c.start;
    }
    pc::set_clock_centis(100);
    EXPECT_EQ(time_of_day(), 100);
}

TEST(TimeOfDay, RealClockIsTheHostsTimeOfDay) {
    boot(machine_test::with_clock(12345, false));
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    int32_t host = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100;
    int32_t got = time_of_day();
    int32_t apart = std::abs(got - host);
    EXPECT_LT(std::min(apart, 8640000 - apart), 300) << got << " vs " << host;
    pc::set_clock_centis(0);
    EXPECT_LT(time_of_day(), 300) << "set_clock_centis shifts the real clock";
}

int breaks_seen = 0;
void on_break() {
    ++breaks_seen;
}

void install_break_handler() {
    pc::Regs r;
    r.ax = 0x2523;
    r.handler = &on_break;
    pc::int21(r);
}

TEST(CtrlBreak, RunsTheHandlerAtTheNextDosCall) {
    boot();
    breaks_seen = 0;
    install_break_handler();
    pc::type_break();
    EXPECT_EQ(pc::breaks_handled(), 0) << "nothing before a DOS call";
    pc::Regs status = machine_test::bios_key(0x0100);
    EXPECT_FALSE(status.zero);
    EXPECT_EQ(status.ax, 0x0000) << "the break key is in the buffer";
    EXPECT_EQ(pc::breaks_handled(), 0) << "BIOS calls do not run it";
    dos(0x2C00);
    EXPECT_EQ(pc::breaks_handled(), 1);
    EXPECT_EQ(breaks_seen, 1);
    dos(0x6200);
    EXPECT_EQ(pc::breaks_handled(), 1) << "once per break";
    EXPECT_EQ(machine_test::read_key_ax(), 0x0000);

    std::string error;
    ASSERT_TRUE(pc::load_key_script("ctrl-break", &error));
    EXPECT_EQ(machine_test::read_key_ax(), 0x0000);
    dos(0x6200);
    EXPECT_EQ(pc::breaks_handled(), 2) << "a scripted break sets the flag too";

    pc::type_key(0x2E, 0x03);  // Ctrl-C is only a key to the BIOS
    dos(0x6200);
    EXPECT_EQ(pc::breaks_handled(), 2);
}

TEST(CtrlBreak, NothingHappensWithoutAHandler) {
    boot();
    breaks_seen = 0;
    pc::type_break();
    dos(0x6200);
    install_break_handler();
    dos(0x6200);
    EXPECT_EQ(pc::breaks_handled(), 0);
    EXPECT_EQ(breaks_seen, 0);
}

}  // namespace
