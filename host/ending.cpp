// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/ending.h"

#include <signal.h>

namespace host {

namespace {

constexpr uint8_t esc_scan = 0x01, esc_char = 0x1B;

// -1: no end asked for; 0: a key; else the signal.
volatile sig_atomic_t end_signal = -1;

void on_end_signal(int signal_number) {
    request_end(signal_number);
}

}  // namespace

void catch_end_signals() {
    for (int s : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = on_end_signal;
        action.sa_flags = SA_RESTART;
        sigaction(s, &action, nullptr);
    }
}

void request_end(int signal_number) {
    if (end_signal < 0) end_signal = signal_number;
}

bool end_requested() {
    return end_signal >= 0;
}

void end_by_signal() {
    int s = end_signal;
    if (s <= 0) return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(s, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, s);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(s);
}

void EndingFrontEnd::type_end() {
    pc::type_key(esc_scan, esc_char);
}

void EndingFrontEnd::wait_begins() {
    inner_->wait_begins();
    if (end_requested()) type_end();
}

void EndingFrontEnd::mode_set_begins() {
    inner_->mode_set_begins();
}

void EndingFrontEnd::console_write(int handle, const uint8_t* bytes, std::size_t count) {
    inner_->console_write(handle, bytes, count);
}

void EndingFrontEnd::idle() {
    inner_->idle();
    if (!end_requested()) return;
    // Not at two polls in a row: the loader empties the keyboard with a
    // poll and a read for each key, and an ESC at every poll would never
    // let it finish.  The poll after the one it drops gets the next.
    uint32_t polls = pc::keyboard_polls();
    if (typed_ && polls < typed_at_poll_ + 2) return;
    typed_ = true;
    typed_at_poll_ = polls;
    type_end();
}

}  // namespace host
