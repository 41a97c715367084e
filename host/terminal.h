// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal front end: the virtual monitor drawn in the terminal the
// program runs in (libchafa), scaled to the terminal's size in the shape the
// monitor gives the mode (see terminal_layout.h): as sixels when the
// terminal answers that it shows them, otherwise as Unicode upper half
// blocks (two screen rows a character cell) in the colours the terminal has
// by chafa's terminal database and the environment (TERM, COLORTERM): 24-bit,
// 256 or 16.  Keys typed in the terminal reach the BIOS keyboard (see
// terminal_keys.h).
//
// The terminal is taken over (alternate screen, raw mode, cursor hidden)
// when there is first something to show, and put back as it was at the end
// of the run, and on SIGHUP, SIGQUIT and the crash signals before the signal
// takes its course.  q, Ctrl-C, SIGINT and SIGTERM end the run in order
// (see ending.h): the terminal is put back at its end.  A terminal without
// an alternate screen (GNU screen as it comes, say) is cleared then instead.
// At the take-over the terminal is asked (see terminal_answers.h) for
// sixels, its largest sixel image and its text area in pixels, and again
// after a resize; answers that come after the second's wait for them (a slow
// link) are still taken, never typed as keys.
//
// What is drawn: a frame when a wait begins and the screen changed since the
// last (or was never drawn, or the terminal was resized), and, while the
// program works, at most 10 times a second when the screen changed and the
// program has decoded a picture row since the last mode set (it polls the
// keyboard before every row): never the screen a mode set is about to
// clear, nor the cleared screen with its title alone, nor the text screen
// before the first picture.  Each frame is one synchronized update
// (ESC [ ? 2026 h ... l, for the terminals that have it).  During a wait the
// program's keyboard polls and time reads sleep on the terminal's input.
//
// The console's text is part of the drawn screen.  With half blocks, whose
// cells are too coarse for its 8x16 glyphs, the text written since the last
// mode set is also printed as terminal text under the picture.  As readable
// text (see host_text.h) it is written out at the end, after the terminal
// is back.
#pragma once

#include <chafa.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_text.h"
#include "host/terminal_answers.h"
#include "host/terminal_keys.h"
#include "host/terminal_layout.h"
#include "pc/machine.h"

namespace host {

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
    std::string draw_sixels(int columns, int rows, CellSize cell, int shape_width,
                            int shape_height);
    std::string draw_blocks(int columns, int rows, CellSize cell, int shape_width,
                            int shape_height);
    std::vector<std::string> screen_lines() const;
    void read_keys(int wait_ms);
    void feed_keys(const uint8_t* bytes, std::size_t count);
    void type_keys(const std::vector<TerminalKey>& keys);
    TerminalAnswers ask(std::string_view questions);
    bool rows_decoded() const;

    int in_fd_ = -1, out_fd_ = -1;
    bool own_in_ = false, own_out_ = false;
    bool active_ = false;
    bool answers_come_ = false;     // the terminal answered the device attributes
    TerminalAnswers answers_;       // of the last questions
    TerminalAnswers late_answers_;  // those that come after the wait for them
    bool drawn_ = false;
    bool mode_changed_ = false;
    bool mode_set_seen_ = false;
    uint32_t polls_at_mode_set_ = 0;
    SixelPlace sixel_place_;  // of the last frame
    BlockPlace block_place_;
    int64_t last_draw_ns_ = 0;
    int64_t last_read_ns_ = 0;
    int64_t last_byte_ns_ = 0;
    pc::Frame frame_;
    TerminalKeys keys_;
    HostText text_[2];
    std::string held_text_[2];
    HostText screen_text_[2];  // the console's text since the last mode set
    std::vector<std::string> screen_lines_;
    ChafaTermInfo* term_info_ = nullptr;  // the terminal as chafa's database has it
    ChafaCanvasMode canvas_mode_ = CHAFA_CANVAS_MODE_TRUECOLOR;
};

}  // namespace host
