// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/console.h"

#include "pc/pc.h"

namespace {

// Writes count bytes to DOS handle 1 (standard output).
void write_stdout(const char* bytes, uint16_t count) {
    if (count == 0) return;
    pc::Regs r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = count;
    r.ptr = const_cast<char*>(bytes);
    pc::int21(r);
}

}  // namespace

uint16_t put_text(const char* text) {
    // Text mode: each line feed goes out as CR LF.  Runs without a line feed
    // go out in one write.
    uint16_t count = 0;
    const char* run = text;
    const char* p = text;
    for (; *p != '\0'; ++p, ++count) {
        if (*p == '\n') {
            write_stdout(run, static_cast<uint16_t>(p - run));
            write_stdout("\r\n", 2);
            run = p + 1;
        }
    }
    write_stdout(run, static_cast<uint16_t>(p - run));
    return count;
}

uint16_t put_line(const char* text) {
    uint16_t count = put_text(text);
    put_text("\n");
    return static_cast<uint16_t>(count + 1);
}
