// SPDX-License-Identifier: GPL-3.0-or-later
// The console's bytes made readable on the host's terminal: what a Japanese
// DOS console shows as text, without its screen control.
//
// Shift-JIS becomes UTF-8 (a byte or pair that does not convert becomes
// "?"), escape sequences are left out, and the text comes out one line per
// console line:
//   LF                       ends the line (CR is dropped)
//   ESC [ row ; col H or f   a cursor move: ends a line that holds text, and
//                            the next text starts after col - 1 spaces; a
//                            LF right after it gives no empty line
//   other ESC sequences      dropped (ESC [ ... final byte, or ESC and one byte)
//   other control bytes      dropped, but TAB is kept
// Spaces at the end of a line are left out (the console pads lines with them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class HostText {
public:
    // Takes console bytes; whole lines are appended to out.
    void write(const uint8_t* bytes, std::size_t count, std::string& out);
    // The unfinished line, if it holds text, as a line of its own.
    void flush(std::string& out);

private:
    void end_line(std::string& out);
    void escape_done(std::string& out);

    enum class State { text, escape, csi } state_ = State::text;
    std::string line_;    // code page 932 bytes of the line so far
    std::string params_;  // of the escape sequence being read
    std::size_t indent_ = 0;
    bool moved_ = false;  // a cursor move, and nothing written since
};

}  // namespace host
