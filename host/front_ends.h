// SPDX-License-Identifier: GPL-3.0-or-later
// The host's front ends: what shows the virtual PC's screen.
//
//   none  nothing is shown; the console's bytes go to standard output
//   png   the same, and the screen is written as PNG snapshots
//
// To a pipe or a file the console's bytes go exactly as the program wrote
// them; to a terminal they go as readable text (see host_text.h), as the
// window shows them: a line once it ends or a wait begins, the unfinished
// one at the end.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_text.h"
#include "pc/machine.h"

namespace host {

// The monitor's picture now as a PNG file: indexed when the screen has 16
// colours, else RGB.  The frames are working space.
bool write_screen_png(const std::string& path, pc::IndexedFrame& indexed, pc::Frame& frame);

// No screen: console bytes pass to the host's standard output and standard
// error, unchanged unless the stream is a terminal.
class NoneFrontEnd : public pc::FrontEnd {
public:
    NoneFrontEnd();
    void console_write(int handle, const uint8_t* bytes, std::size_t count) override;
    void wait_begins() override;
    // The end of the run: the last line of text.
    void finish();

private:
    void flush_text();
    bool readable_[2];  // standard output, standard error: a terminal
    HostText text_[2];
};

// PNG snapshots into a directory: one each time a wait begins, one before a
// mode set or the end of the run would lose a screen that changed since the
// last snapshot.  Files are DIR/0001-NAME.png, NAME the base name of the
// file whose picture the screen shows (or "screen" before any): a mode set
// comes after the next file has been opened, and its snapshot still bears
// the name of the file that drew the screen.
class PngFrontEnd : public NoneFrontEnd {
public:
    explicit PngFrontEnd(std::string directory) : directory_(std::move(directory)) {}
    void wait_begins() override;
    void mode_set_begins() override;
    // The end of the run: a last snapshot when the screen changed, the last line of text.
    void finish();

private:
    void snapshot();
    std::string directory_;
    int count_ = 0;
    pc::IndexedFrame indexed_;  // a 16-colour screen
    pc::Frame frame_;           // any other
};

}  // namespace host
