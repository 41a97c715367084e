// SPDX-License-Identifier: GPL-3.0-or-later
// Keys typed in a terminal (raw mode) as the PC's BIOS keyboard reports
// them: (scan code, character) pairs.
//
//   printable ASCII            the character with its US scan code
//   TAB 09h, CR 0Dh, BS        TAB, Enter, Backspace (7Fh and 08h both)
//   ESC alone                  ESC, once no further byte follows in time
//   ESC [ ... / ESC O ...      arrows, Home, End, PgUp, PgDn, Ins, Del,
//                              F1-F12, Shift-TAB: scan code, character 0
//   ESC and a character        Alt and that key: scan code, character 0
//   Ctrl-A .. Ctrl-Z           characters 01h-1Ah with the letter's scan code
//   Ctrl-\ (1Ch)               Ctrl-Break
//   q, Q                       the host's key that ends the show (is_quit)
//   Ctrl-C (03h)               the interrupt, as SIGINT (is_interrupt)
//   other UTF-8 characters     their code page 932 bytes, scan code 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct TerminalKey {
    uint8_t scan = 0;
    uint8_t character = 0;
    bool is_break = false;
    bool is_quit = false;       // not the program's: ends the show
    bool is_interrupt = false;  // not the program's: ends the run as SIGINT does
    bool operator==(const TerminalKey&) const = default;
};

class TerminalKeys {
public:
    // Bytes read from the terminal; the keys they complete are appended.
    void feed(const uint8_t* bytes, std::size_t count, std::vector<TerminalKey>& keys);
    // No byte came for a while: an ESC on its own is the ESC key.
    void timeout(std::vector<TerminalKey>& keys);
    // Bytes of an unfinished sequence are held.
    bool pending() const { return !held_.empty(); }

private:
    // Takes what it can from the front of held_; false when it needs more.
    bool take(std::vector<TerminalKey>& keys);
    std::string held_;
};

}  // namespace host
