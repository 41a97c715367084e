// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS keyboard, the keystroke script, the space answer and the waits.

#include <string>
#include <vector>

#include "pc/internal.h"
#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::bios_key;
using machine_test::boot;
using machine_test::dos;

void load(const std::string& script) {
    std::string error;
    ASSERT_TRUE(pc::load_key_script(script, &error)) << script << ": " << error;
}

uint16_t read_key() {
    return bios_key(0x0000).ax;
}
uint16_t time_of_day_read() {
    return dos(0x2C00).dx;
}

TEST(Keyboard, BufferHoldsFifteenKeysInOrder) {
    boot();
    EXPECT_TRUE(bios_key(0x0100).zero);
    for (int i = 0; i < 16; ++i)
        pc::type_key(static_cast<uint8_t>(0x10 + i), static_cast<uint8_t>('a' + i));
    pc::Regs status = bios_key(0x0100);
    EXPECT_FALSE(status.zero);
    EXPECT_EQ(status.ax, 0x1061);
    EXPECT_EQ(bios_key(0x0100).ax, 0x1061) << "a status call leaves the key";
    for (int i = 0; i < 15; ++i) EXPECT_EQ(read_key(), 0x1061 + i * 0x0101);
    EXPECT_TRUE(bios_key(0x0100).zero) << "the sixteenth key is lost";
    EXPECT_EQ(pc::waits_begun(), 0u) << "reads with keys waiting begin no wait";
    // The buffer wraps around: keep typing and reading past its end.
    for (int i = 0; i < 40; ++i) {
        pc::type_key(0x1E, static_cast<uint8_t>(i));
        EXPECT_EQ(read_key(), 0x1E00 + i);
    }
}

TEST(Keyboard, KeyNames) {
    struct Case {
        const char* item;
        uint16_t key;  // scan code high, character low
    };
    const Case cases[] = {
        {"esc", 0x011B},   {"ESC", 0x011B},  {"Tab", 0x0F09},    {"space", 0x3920},
        {"enter", 0x1C0D}, {"bs", 0x0E08},   {"ctrl-c", 0x2E03}, {"Ctrl-Break", 0x0000},
        {"up", 0x4800},    {"down", 0x5000}, {"left", 0x4B00},   {"right", 0x4D00},
        {"a", 0x1E61},     {"A", 0x1E41},    {"1", 0x0231},      {"?", 0x353F},
        {":", 0x273A},     {"w", 0x1177},    {"0x41", 0x0041},   {"0X1b", 0x001B},
        {"0x7", 0x0007},   {"w1::", 0x273A},
    };
    for (const Case& c : cases) {
        boot();
        load(c.item);
        EXPECT_EQ(read_key(), c.key) << c.item;
    }
}

TEST(Keyboard, ScriptErrors) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"esc xyz", "QUELO_KEYS: unknown key 'xyz'"},
        {"w2:escape", "QUELO_KEYS: unknown key 'escape'"},
        {"0xZZ", "QUELO_KEYS: unknown key '0xZZ'"},
        {"0x123", "QUELO_KEYS: unknown key '0x123'"},
        {"x1:esc", "QUELO_KEYS: unknown key 'x1:esc'"},
        {"w0:esc", "QUELO_KEYS: bad number in 'w0:esc'"},
        {"p99999999999:esc", "QUELO_KEYS: bad number in 'p99999999999:esc'"},
        {"w3:", "QUELO_KEYS: no key in 'w3:'"},
    };
    for (const Case& c : cases) {
        boot();
        load("tab");
        std::string error;
        EXPECT_FALSE(pc::load_key_script(c.script, &error)) << c.script;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(read_key(), 0x0F09) << "a refused script leaves the one before";
    }
}

TEST(Keyboard, ScriptKeysComeAtTheirWaitsAndPolls) {
    struct Case {
        const char* script;
        std::vector<uint16_t> reads;  // six blocking reads in a row
    };
    const uint16_t tab = 0x0F09, esc = 0x011B, space = 0x3920, x = 0x2D78, a = 0x1E61;
    const Case cases[] = {
        {"", {space, space, space, space, space, space}},
        {"tab esc", {tab, esc, space, space, space, space}},
        {"tab,esc,,x", {tab, esc, x, space, space, space}},
        {"w3:esc", {space, space, esc, space, space, space}},
        // Wait 2 gets its own key and the next unprefixed one, in script order.
        {"w2:x a tab", {a, x, tab, space, space, space}},
        {"a w1:x", {a, x, space, space, space, space}},
        {"w2:esc w2:tab", {space, esc, tab, space, space, space}},
        {"w9:esc", {space, space, space, space, space, space}},
    };
    for (const Case& c : cases) {
        boot();
        load(c.script);
        std::vector<uint16_t> reads;
        for (int i = 0; i < 6; ++i) reads.push_back(read_key());
        EXPECT_EQ(reads, c.reads) << c.script;
    }
}

TEST(Keyboard, PollKeysComeBeforeTheirPollAnswers) {
    boot();
    load("p3:esc p3:tab p5:x");
    std::vector<bool> waiting;
    for (int i = 0; i < 4; ++i) waiting.push_back(!bios_key(0x0100).zero);
    EXPECT_EQ(waiting, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(pc::keyboard_polls(), 4u);
    EXPECT_EQ(read_key(), 0x011B);
    EXPECT_EQ(read_key(), 0x0F09);
    EXPECT_EQ(bios_key(0x0100).ax, 0x2D78);
    EXPECT_EQ(pc::waits_begun(), 0u) << "the reads found their keys waiting";
}

TEST(Keyboard, TimeOfDayReadsBeginAWaitAfterActivity) {
    boot();
    load("w2:esc");
    time_of_day_read();
    EXPECT_EQ(pc::waits_begun(), 1u);
    time_of_day_read();
    bios_key(0x0100);  // keyboard calls do not end the wait
    time_of_day_read();
    EXPECT_EQ(pc::waits_begun(), 1u);
    EXPECT_TRUE(bios_key(0x0100).zero);
    dos(0x6200);  // any other DOS call ends it
    time_of_day_read();
    EXPECT_EQ(pc::waits_begun(), 2u);
    EXPECT_EQ(bios_key(0x0100).ax, 0x011B) << "the key of wait 2";
    pc::detail::activity();
    time_of_day_read();
    EXPECT_EQ(pc::waits_begun(), 3u);
    read_key();  // a key is waiting: no wait
    EXPECT_EQ(pc::waits_begun(), 3u);
    read_key();  // empty buffer: a wait
    EXPECT_EQ(pc::waits_begun(), 4u);
}

TEST(Keyboard, FrontEndHearsOfWaitsAndCanDeliverKeys) {
    boot();
    machine_test::RecordingFrontEnd front_end;
    machine_test::Attached attached(&front_end);

    EXPECT_EQ(read_key(), 0x3920) << "a batch front end: the space answer";
    EXPECT_EQ(front_end.waits, 1);

    front_end.person = true;
    front_end.on_idle = [&] {
        if (front_end.idles == 3) pc::type_key(0x01, 0x1B);
    };
    EXPECT_EQ(read_key(), 0x011B);
    EXPECT_EQ(front_end.idles, 3);
    EXPECT_EQ(front_end.waits, 2);

    load("w3:tab");
    EXPECT_EQ(read_key(), 0x0F09) << "a scripted key needs no idling";
    EXPECT_EQ(front_end.idles, 3);
    EXPECT_EQ(front_end.waits, 3);

    bios_key(0x0100);
    EXPECT_EQ(front_end.idles, 4) << "a poll lets the front end pump its events";
}

TEST(Keyboard, WaitBeginsBeforeItsScriptKeysAreTyped) {
    boot();
    struct SeesBuffer : machine_test::RecordingFrontEnd {
        void wait_begins() override {
            RecordingFrontEnd::wait_begins();
            empty_at_wait.push_back(machine_test::bios_key(0x0100).zero);
        }
        std::vector<bool> empty_at_wait;
    } front_end;
    machine_test::Attached attached(&front_end);
    load("esc");
    EXPECT_EQ(read_key(), 0x011B);
    EXPECT_EQ(front_end.empty_at_wait, std::vector<bool>{true});
}

}  // namespace

namespace {

TEST(Keyboard, FrontEndIdlesKnowingWhetherAWaitIsOn) {
    // The front end idles on every poll, in a blocking read, and on every
    // time-of-day read after the one that began a wait; waiting() tells a
    // wait (where a real-clock front end may sleep) from the program's work.
    boot();
    machine_test::RecordingFrontEnd front_end;
    machine_test::Attached attached(&front_end);
    std::vector<bool> seen;  // waiting() at each idle
    front_end.on_idle = [&] { seen.push_back(pc::waiting()); };

    bios_key(0x0100);  // a poll while working
    EXPECT_FALSE(pc::waiting());
    time_of_day_read();  // begins a wait: no idle yet
    EXPECT_TRUE(pc::waiting());
    time_of_day_read();
    bios_key(0x0100);
    dos(0x6200);  // the program works again
    EXPECT_FALSE(pc::waiting());
    bios_key(0x0100);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true, false}));

    // A blocking read idles, waiting, until the front end types a key.
    seen.clear();
    front_end.person = true;
    int idles_left = 3;
    front_end.on_idle = [&] {
        seen.push_back(pc::waiting());
        if (--idles_left == 0) pc::type_key(0x1C, 0x0D);
    };
    EXPECT_EQ(read_key(), 0x1C0D);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
}

TEST(Keyboard, ScanCodesOfCharacters) {
    struct Case {
        char character;
        uint8_t scan;
    };
    const Case cases[] = {{'a', 0x1E}, {'A', 0x1E}, {'1', 0x02}, {'!', 0x02},  {' ', 0x39},
                          {'z', 0x2C}, {'/', 0x35}, {'~', 0x29}, {'\\', 0x2B}, {'\t', 0}};
    for (const Case& c : cases) EXPECT_EQ(pc::scan_code_of(c.character), c.scan) << c.character;
}

}  // namespace
