// The terminal front end: the virtual monitor drawn in the terminal the
// program runs in (libchafa), scaled to the terminal's size, as sixels when
// the terminal says it shows them, otherwise as Unicode upper half blocks in
// 24-bit colour (two screen rows a character cell).  Keys typed in the
// terminal reach the BIOS keyboard (see terminal_keys.h).
//
// The terminal is taken over (alternate screen, raw mode, cursor hidden)
// when there is first something to show, and put back as it was at the end
// of the run, and on SIGHUP, SIGQUIT and the crash signals before the signal
// takes its course.  q, Ctrl-C, SIGINT and SIGTERM end the run in order
// (see ending.h): the terminal is put back at its end.
//
// The screen is redrawn when it changed, at most 10 times a second while the
// program works, and once when a wait begins.  During a wait the program's
// keyboard polls and time reads sleep on the terminal's input.
//
// The console's text is part of the drawn screen; as readable text (see
// host_text.h) it is written out only at the end, after the terminal is back.
#pragma once

#include <chafa.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_text.h"
#include "host/terminal_keys.h"
#include "pc/machine.h"

namespace host {

// Whether a terminal's answer to the primary device attributes query
// (ESC [ c), such as "ESC [ ? 62 ; 4 ; 22 c", lists attribute 4: sixels.
bool answer_shows_sixels(std::string_view answer);

class TerminalFrontEnd : public pc::FrontEnd {
public:
    // True when the terminal front end can run: the terminal is standard
    // output, or the process has a controlling terminal.
    static bool terminal_available();

    TerminalFrontEnd();
    ~TerminalFrontEnd() override;
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    void wait_begins() override;
    void mode_set_begins() override;
    void console_write(int handle, const uint8_t* bytes, std::size_t count) override;
    bool keys_can_come() override { return true; }
    void idle() override;

    // The end of the run: the terminal put back, then the console's text.
    void finish();

private:
    bool take_over();
    void present(bool force);
    void draw();
    void read_keys(int wait_ms);
    bool query_sixels();

    int in_fd_ = -1, out_fd_ = -1;
    bool own_in_ = false, own_out_ = false;
    bool active_ = false;
    bool sixels_ = false;
    bool drawn_ = false;
    bool mode_changed_ = false;
    int64_t last_draw_ns_ = 0;
    int64_t last_read_ns_ = 0;
    int64_t last_byte_ns_ = 0;
    pc::Frame frame_;
    TerminalKeys keys_;
    HostText text_[2];
    std::string held_text_[2];
    ChafaTermInfo* term_info_ = nullptr;
};

}  // namespace host
