// SPDX-License-Identifier: GPL-3.0-or-later
// Ending a run from the host: the q key of the window and the terminal,
// Ctrl-C typed in the terminal, SIGINT and SIGTERM.
//
// The program is not stopped where it stands: ESC is typed into the BIOS
// keyboard as the user would type it, at the next keyboard poll or wait,
// and again at every later wait and every other poll (the loader empties
// the keyboard before each picture and drops what it finds), so that the
// slide show ends and the program's own end steps run (buffers given back,
// the video mode restored, its exit status).  The front end then finishes (the
// terminal put back, the text written); after a signal the process then
// ends by that signal with its default action, so that the shell sees the
// interruption (status 128 + the signal's number).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace host {

// From now on SIGINT and SIGTERM ask for the end.  A signal the process was
// started with ignored (a background job's SIGINT) stays ignored.
void catch_end_signals();

// Asks for the end: 0 for a key (q), else the signal it stands for (the
// first one asked for counts).  Safe in a signal handler.
void request_end(int signal_number);
bool end_requested();

// Once the front end has finished: when a signal asked for the end, its
// default action is put back and it is raised again.  Returns when none did.
void end_by_signal();

// The chosen front end with the end typed in: every hook goes on to it.
class EndingFrontEnd : public pc::FrontEnd {
public:
    explicit EndingFrontEnd(pc::FrontEnd* inner) : inner_(inner) {}
    void wait_begins() override;
    void mode_set_begins() override;
    void console_write(int handle, const uint8_t* bytes, std::size_t count) override;
    bool keys_can_come() override { return inner_->keys_can_come(); }
    void idle() override;

private:
    void type_end();
    pc::FrontEnd* inner_;
    bool typed_ = false;          // ESC typed at a poll since the end was asked for
    uint32_t typed_at_poll_ = 0;  // the keyboard poll it was typed at
};

}  // namespace host
