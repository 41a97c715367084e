// SPDX-License-Identifier: GPL-3.0-or-later
// Ending a run from the host, in the small: the ESC the program is given
// once an end is asked for, and the signal that ends the process after it.
// The end, once asked for, lasts for the process: each case runs in a child.
#include "host/ending.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pc/pc.h"

namespace {

// A front end that does nothing, for the ending one to pass on to.
class Quiet : public pc::FrontEnd {
public:
    void console_write(int, const uint8_t*, std::size_t) override {}
};

bool poll_key(uint16_t* key) {
    pc::Regs r;
    r.ax = 0x0100;
    pc::int16(r);
    if (!r.zero) *key = r.ax;
    return !r.zero;
}

uint16_t read_key() {
    pc::Regs r;
    r.ax = 0x0000;
    pc::int16(r);
    return r.ax;
}

constexpr uint16_t esc = 0x011B;

// Powers the machine on with the ending front end over a quiet one.
void boot_with_ending(Quiet& quiet, host::EndingFrontEnd*& ending) {
    std::string error;
    if (!pc::boot({}, &error)) _exit(3);
    ending = new host::EndingFrontEnd(&quiet);
    pc::attach(ending);
}

// The loader empties the keyboard (a poll and a read for each key) before
// the decoder's first poll: the emptying ends, and a later poll has ESC.
TEST(Ending, EscComesAfterTheKeyboardIsEmptied) {
    auto check = [] {
        Quiet quiet;
        host::EndingFrontEnd* ending = nullptr;
        boot_with_ending(quiet, ending);
        uint16_t key = 0;
        if (poll_key(&key)) _exit(4);  // nothing asked yet: no key
        host::request_end(0);
        int dropped = 0;
        while (poll_key(&key)) {
            read_key();
            if (++dropped > 20) _exit(5);  // never ends
        }
        bool esc_seen = false;
        for (int row = 0; row < 3 && !esc_seen; ++row)
            esc_seen = poll_key(&key) && read_key() == esc;
        _exit(esc_seen ? 0 : 6);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

// A key read that finds the keyboard empty begins a wait: it gets ESC, at
// every later wait too.
TEST(Ending, EveryWaitGetsEsc) {
    auto check = [] {
        Quiet quiet;
        host::EndingFrontEnd* ending = nullptr;
        boot_with_ending(quiet, ending);
        if (read_key() == esc) _exit(4);  // no end asked: a space answers
        host::request_end(SIGTERM);
        for (int wait = 0; wait < 3; ++wait)
            if (read_key() != esc) _exit(5 + wait);
        _exit(0);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

// After the run: a signal's end raises it again with its default action; a
// key's end, or none, returns.
TEST(Ending, TheSignalEndsTheProcessAfterTheRun) {
    struct Case {
        int asked;  // request_end's argument, -1 for none
        int killed_by;
    };
    const Case cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        auto run = [&c] {
            host::catch_end_signals();
            if (c.asked >= 0) host::request_end(c.asked);
            host::end_by_signal();
            _exit(0);
        };
        if (c.killed_by != 0) {
            EXPECT_EXIT(run(), ::testing::KilledBySignal(c.killed_by), "") << c.asked;
        } else {
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << c.asked;
        }
    }
}

// SIGINT and SIGTERM ask for the end instead of ending the process at once;
// a signal the process was started with ignored stays ignored.
TEST(Ending, SignalsAskForTheEnd) {
    struct Case {
        int signal_number;
        bool ignored_before;
        int exit_code;  // 0: asked for the end, 1: not asked
    };
    const Case cases[] = {
        {SIGINT, false, 0}, {SIGTERM, false, 0}, {SIGINT, true, 1}, {SIGTERM, true, 1}};
    for (const Case& c : cases) {
        auto run = [&c] {
            if (c.ignored_before) signal(c.signal_number, SIG_IGN);
            host::catch_end_signals();
            raise(c.signal_number);
            _exit(host::end_requested() ? 0 : 1);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.exit_code), "")
            << c.signal_number << (c.ignored_before ? " ignored" : "");
    }
}

}  // namespace
