// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal for whole-program tests: the program runs on a pseudo-terminal
// whose other side this class reads and answers as a VT340-like sixel
// terminal does (device attributes, the largest sixel image, the text area
// in pixels and cells, the cursor position), keeping a model of the screen:
// the cursor, the alternate screen, the cells' characters and colours, the
// sixel images (decoded by libsixel) and where they were placed, and whether
// anything made the screen scroll.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sixel.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_runner.h"

namespace program_test {

// Runs a program on a pseudo-terminal and plays the terminal's side from the test's own thread.
// What the program writes is read in run_until (wait_end uses it too) and goes through feed to
// step, a byte-wise parser that hands finished sequences to control or device_control and
// printable characters to put. These update the cells, cursor, images and frames that the
// accessors show, and queries are replied to through answer, at once or from a queue that
// run_until empties. So start comes first, and the model follows the output only while run_until
// or wait_end is running.
struct FakeTerminalSetup {
    int columns = 100, rows = 40;
    int x_pixels = 0, y_pixels = 0;             // the window-size ioctl's pixel fields
    int cell_width = 10, cell_height = 20;      // what the terminal draws with
    bool sixels = true;                         // device attributes list 4
    int graphic_width = 0, graphic_height = 0;  // XTSMGRAPHICS; 0: an error status
    bool answers_text_area = false;             // CSI 14 t and CSI 18 t
    // The text area's cells it answers, when they are not the ioctl's (a
    // pseudo-terminal between that was never told the size); 0: the same.
    int area_columns = 0, area_rows = 0;
    bool alternate_screen = true;
    int answer_delay_ms = 0;  // a slow link: answers this late
};

// A colour as a cell shows it: kind 0 none (the default), 2 24-bit, 5 one
// of 256, 16 one of 16.
struct CellColour {
    // Equality compares kind as well as value, so number 1 of the 256 colours differs from number
    // 1 of the 16.
    int kind = 0;
    uint32_t value = 0;  // 0xRRGGBB, or the colour's number
    bool operator==(const CellColour&) const = default;
};

// One character as its UTF-8 bytes. A default-made cell is a blank in the default colours, which
// is what clearing writes.
struct TerminalCell {
    std::string text = " ";
    CellColour fg, bg;
};

// One entry for each sixel sequence received. If libsixel could not decode it, the entry is still
// there with width and height 0 and no pixels.
struct SixelImage {
    int row = 0, column = 0;  // the cursor's cell when it began, from 1
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    int frame = 0;             // frames ended before it
    // x and y count from 0 and must lie inside the image, as they are not checked. In an image 10
    // wide, at(2, 1) reads the three bytes from (1 * 10 + 2) * 3 = 36.
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

class FakeTerminal {
public:
    // The reported pixel size is kept apart from the cell size, so that a terminal can draw 10x20
    // cells and still report 0 pixels. clear_screen gives cells_ its size, which must be done
    // before any output is parsed.
    explicit FakeTerminal(FakeTerminalSetup setup)
        : setup_(setup), reported_x_(setup.x_pixels), reported_y_(setup.y_pixels) {
        clear_screen();
    }
    // Ends a program that wait_end has not collected, and reaps it so that no zombie stays behind.
    // After a successful wait_end pid_ is -1 and only the descriptor is closed.
    ~FakeTerminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    // A copy would kill the same process and close the same descriptor a second time.
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    // Starts program with args in cwd on the terminal; the environment holds
    // PATH, HOME and the pairs given.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env,
               const std::string& cwd) {
        // Passed to forkpty so that the program finds the right size from its first query on.
        winsize size = window_size();
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            // The child leaves by _exit, which skips the exit handlers and stdio buffers it
            // inherited from the test process.
            if (chdir(cwd.c_str()) != 0) _exit(127);
            exec_program(program, args, env);
        }
        // Reads must not block, or run_until could not keep its deadline or send delayed answers.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Reads and answers the program's output until done() holds or the
    // program has ended and said all (false), or seconds pass (false).
    bool run_until(const std::function<bool()>& done, int seconds = 60) {
        // done is asked before each read, so a condition that already holds returns without taking
        // more output. Output beyond the point where it came true can already be in the model,
        // since a whole buffer is parsed between two checks.
        int64_t end = now_ms() + int64_t{seconds} * 1000;
        while (!done()) {
            if (ended_ || now_ms() > end) return done();
            // Every answer waits the same time, so the queue is in order of sending and looking at
            // its front is enough.
            while (!delayed_.empty() && delayed_.front().first <= now_ms()) {
                send(delayed_.front().second);
                delayed_.erase(delayed_.begin());
            }
            pollfd p{master_, POLLIN, 0};
            // With answers waiting, the poll is short so that they go out within about 10 ms of
            // their time. Otherwise 100 ms bounds how late done and the deadline are looked at
            // again.
            if (poll(&p, 1, delayed_.empty() ? 100 : 10) > 0) {
                char buffer[65536];
                ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    feed(std::string_view(buffer, static_cast<size_t>(n)));
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    ended_ = true;  // EIO: the program and its terminal are gone
                }
            }
        }
        return true;
    }

    // Waits for the program's end; its exit status, or -1.
    int wait_end(int seconds = 60) {
        // The predicate never holds, so this reads until the terminal closes or time is up. The
        // output has to be drained first: a program blocked on a full terminal buffer would never
        // exit.
        run_until([] { return false; }, seconds);
        int status = 0;
        // A second deadline of the same length, so the whole call can take about twice seconds.
        // When it passes, pid_ is kept and the destructor still kills the program.
        int64_t end = now_ms() + int64_t{seconds} * 1000;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (now_ms() > end) return -1;
            usleep(10'000);
        }
        // Tells the destructor that the process is already reaped; its number may be reused by
        // then. A program ended by a signal gives -1, like a timeout.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Written to the terminal's side, these bytes reach the program as keyboard input. They go at
    // once, whatever answer_delay_ms says.
    void type(const std::string& bytes) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        (void)n;
    }

    // A new window size; the kernel tells the program (SIGWINCH).
    void resize(int columns, int rows, int x_pixels, int y_pixels) {
        setup_.columns = columns;
        setup_.rows = rows;
        reported_x_ = x_pixels;
        reported_y_ = y_pixels;
        // The cell size follows the new pixel size in whole pixels: 800 pixels over 80 columns
        // make cells 10 wide. With 0 pixels reported the old cell size stays.
        if (x_pixels > 0) setup_.cell_width = x_pixels / columns;
        if (y_pixels > 0) setup_.cell_height = y_pixels / rows;
        winsize size = window_size();
        ioctl(master_, TIOCSWINSZ, &size);
        // The model starts blank at the new size, so a test sees only what the program draws after
        // the change.
        clear_screen();
    }

    const FakeTerminalSetup& setup() const { return setup_; }
    const std::vector<SixelImage>& images() const { return images_; }
    const std::vector<std::vector<TerminalCell>>& cells() const { return cells_; }
    // The screen at the end of each frame (ESC [ ? 2026 l).
    const std::vector<std::vector<std::vector<TerminalCell>>>& frame_screens() const {
        return frame_screens_;
    }
    // Once set it stays set, so one look at the end of a test covers the whole run.
    bool scrolled() const { return scrolled_; }
    bool alternate_on() const { return alternate_; }
    bool cursor_shown() const { return cursor_shown_; }
    int row() const { return row_; }
    const std::string& output() const { return output_; }
    // Output bytes before the first frame (ESC [ ? 2026 h) or sixel image.
    size_t bytes_before_picture() const { return picture_start_; }
    // The kinds of colour sequences seen (2, 5, 16 as CellColour::kind).
    const std::vector<int>& colour_kinds() const { return colour_kinds_; }
    // The text of a row, the cells' characters.
    std::string row_text(int row) const {
        // row counts from 1, as the cursor does. Blank cells give spaces, so the text runs to the
        // full width; with UTF-8 characters it can have more bytes than columns.
        std::string s;
        for (const TerminalCell& c : cells_[static_cast<size_t>(row - 1)]) s += c.text;
        return s;
    }

private:
    // The monotonic clock, so that setting the system time cannot stretch or cut a deadline.
    static int64_t now_ms() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
    }

    winsize window_size() const {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(setup_.columns);
        size.ws_row = static_cast<unsigned short>(setup_.rows);
        size.ws_xpixel = static_cast<unsigned short>(reported_x_);
        size.ws_ypixel = static_cast<unsigned short>(reported_y_);
        return size;
    }

    // Gives every cell its default and fits the grid to the current setup. The cursor stays where
    // it is, only pulled inside the screen; this also drops a pending wrap, as column 101 of 100
    // becomes 100.
    void clear_screen() {
        cells_.assign(static_cast<size_t>(setup_.rows),
                      std::vector<TerminalCell>(static_cast<size_t>(setup_.columns)));
        row_ = std::min(row_, setup_.rows);
        column_ = std::min(column_, setup_.columns);
    }

    // A delayed answer is only queued here. It goes out from run_until, so nothing is sent while
    // the test does something else.
    void answer(const std::string& text) {
        if (setup_.answer_delay_ms > 0) {
            delayed_.push_back({now_ms() + setup_.answer_delay_ms, text});
        } else {
            send(text);
        }
    }
    void send(const std::string& text) {
        ssize_t n = write(master_, text.data(), text.size());
        (void)n;
    }

    // Moves down without touching the column. On the last row only the flag is set: the cells are
    // not shifted up, so the model keeps the old rows in place.
    void line_feed() {
        if (row_ < setup_.rows) {
            ++row_;
        } else {
            scrolled_ = true;
        }
    }

    // Writing the last column leaves column_ one past the edge, and the wrap comes only with the
    // next character. So a program may fill the bottom right cell without scrolling: with 100
    // columns the 100th character sets column_ to 101, and the 101st goes to column 1 of the next
    // row.
    void put(const std::string& character) {
        if (column_ > setup_.columns) {  // a wrap pending from the last column
            column_ = 1;
            line_feed();
        }
        TerminalCell& cell =
            cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)];
        cell.text = character;
        cell.fg = fg_;
        cell.bg = bg_;
        ++column_;
    }

    void feed(std::string_view bytes) {
        // output_ grows by the same bytes that step counts in consumed_, so sequence_start_ and
        // picture_start_ are offsets into output_.
        output_.append(bytes);
        for (char ch : bytes) step(static_cast<unsigned char>(ch));
    }

    // Takes one byte at a time and keeps all its progress in members, so a sequence or a UTF-8
    // character split between two reads is put together correctly.
    void step(unsigned char c) {
        ++consumed_;
        switch (state_) {
            case State::ground:
                if (c == 0x1B) {
                    // consumed_ already counts this byte, so one less is the offset of the ESC
                    // itself.
                    sequence_start_ = consumed_ - 1;
                    state_ = State::escape;
                } else if (c == '\n') {
                    line_feed();
                } else if (c == '\r') {
                    column_ = 1;
                } else if (c >= 0x20 && c != 0x7F) {
                    character_ += static_cast<char>(c);
                    // The first byte tells the length of a UTF-8 character: 0xE2 0x96 0x80 starts
                    // with a byte from 0xE0 to 0xEF, so it is held until three bytes are there and
                    // then fills one cell.
                    size_t need = static_cast<unsigned char>(character_[0]) < 0x80    ? 1
                                  : static_cast<unsigned char>(character_[0]) >= 0xF0 ? 4
                                  : static_cast<unsigned char>(character_[0]) >= 0xE0 ? 3
                                                                                      : 2;
                    if (character_.size() >= need) {
                        put(character_);
                        character_.clear();
                    }
                }
                break;
            case State::escape:
                if (c == '[') {
                    state_ = State::csi;
                    sequence_.clear();
                } else if (c == 'P') {
                    state_ = State::dcs;
                    sequence_.clear();
                } else {
                    state_ = State::ground;  // ESC 7, ESC 8 and the like
                }
                break;
            case State::csi:
                // Bytes from 0x40 to 0x7E end a control sequence; everything before, a leading '?'
                // included, is gathered as parameters.
                if (c >= 0x40 && c <= 0x7E) {
                    control(sequence_, static_cast<char>(c));
                    state_ = State::ground;
                } else {
                    sequence_ += static_cast<char>(c);
                }
                break;
            case State::dcs:
                if (c == 0x1B) {
                    state_ = State::dcs_escape;
                } else {
                    sequence_ += static_cast<char>(c);
                }
                break;
            case State::dcs_escape:
                if (c == '\\') {
                    device_control(sequence_);
                    state_ = State::ground;
                } else {
                    // An ESC without a backslash after it does not end the string, so both bytes
                    // go back into the body.
                    sequence_ += '\x1b';
                    sequence_ += static_cast<char>(c);
                    state_ = State::dcs;
                }
                break;
        }
    }

    // The added semicolon closes the last number. An empty item counts as 0 and other characters
    // are skipped: "?2026" gives 2026, "5;;7" gives 5, 0, 7, and an empty string gives a single 0.
    static std::vector<int> numbers(const std::string& params) {
        std::vector<int> p;
        std::string item;
        for (char c : params + ";") {
            if (c == ';') {
                p.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
                item.clear();
            } else if (c >= '0' && c <= '9') {
                item += c;
            }
        }
        return p;
    }

    // Records each kind once, in the order first seen. Resets to the default colour do not come
    // through here and leave no trace in colour_kinds_.
    void set_colour(CellColour& colour, int kind, uint32_t value) {
        colour = {kind, value};
        if (std::find(colour_kinds_.begin(), colour_kinds_.end(), kind) == colour_kinds_.end())
            colour_kinds_.push_back(kind);
    }

    // Attributes apply from left to right, and k skips the arguments of 38 and 48 so that they are
    // not taken for attributes themselves. 38;2;255;128;0 sets the foreground to 0xFF8000 and
    // moves on by four. Attributes other than colours are passed over.
    void select_graphic_rendition(const std::vector<int>& p) {
        for (size_t k = 0; k < p.size(); ++k) {
            int v = p[k];
            if (v == 0) {
                fg_ = bg_ = {};
            } else if (v == 39) {
                fg_ = {};
            } else if (v == 49) {
                bg_ = {};
            } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
                CellColour& target = v == 38 ? fg_ : bg_;
                if (p[k + 1] == 2 && k + 4 < p.size()) {
                    set_colour(target, 2,
                               (uint32_t(p[k + 2]) << 16) | (uint32_t(p[k + 3]) << 8) | p[k + 4]);
                    k += 4;
                } else if (p[k + 1] == 5 && k + 2 < p.size()) {
                    set_colour(target, 5, static_cast<uint32_t>(p[k + 2]));
                    k += 2;
                }
            } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
                // The bright colours follow the eight normal ones: 31 gives 1, and 91 gives 91 -
                // 82 = 9.
                set_colour(fg_, 16, static_cast<uint32_t>(v >= 90 ? v - 82 : v - 30));
            } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
                set_colour(bg_, 16, static_cast<uint32_t>(v >= 100 ? v - 92 : v - 40));
            }
        }
    }

    void control(const std::string& params, char final) {
        // numbers drops the '?', so it is looked for in the raw parameters.
        bool private_marker = !params.empty() && params[0] == '?';
        std::vector<int> p = numbers(params);
        int first = p.empty() ? 0 : p[0];
        if (private_marker && (final == 'h' || final == 'l')) {
            bool on = final == 'h';
            for (int mode : p) {
                if (mode == 25) cursor_shown_ = on;
                // Only the first frame or image sets this; npos means that none has come yet.
                if (mode == 2026 && on && picture_start_ == npos) picture_start_ = sequence_start_;
                // A copy, so later drawing does not change the screens of earlier frames.
                if (mode == 2026 && !on) frame_screens_.push_back(cells_);
                // A repeated switch to the same screen is ignored; swapping again would bring back
                // the wrong cells, and entering twice would overwrite the saved cursor.
                if (mode == 1049 && setup_.alternate_screen && on != alternate_) {
                    if (on) {
                        saved_ = {row_, column_};
                        // The main screen is put aside first, then clear_screen builds the
                        // alternate one afresh: what the swap brings in is empty the first time
                        // and stale later.
                        std::swap(main_cells_, cells_);
                        clear_screen();
                    } else {
                        std::swap(main_cells_, cells_);
                        row_ = saved_.first;
                        column_ = saved_.second;
                    }
                    alternate_ = on;
                }
            }
            return;
        }
        switch (final) {
            case 'H':
            case 'f':
                // Positions count from 1, a missing or zero one means 1, and those beyond the
                // screen stop at its edge. So a program that moves to 999;999 and asks for the
                // position learns the size, 40;100 with the default setup.
                row_ = std::clamp(first == 0 ? 1 : first, 1, setup_.rows);
                column_ = std::clamp(p.size() < 2 || p[1] == 0 ? 1 : p[1], 1, setup_.columns);
                break;
            case 'J':
                if (first == 2) clear_screen();
                break;
            case 'K':
                // From the cursor to the end of the row, in the default colours whatever the
                // current background is. With a wrap pending the loop has nothing to do.
                for (int c = column_; c <= setup_.columns; ++c)
                    cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(c - 1)] = {};
                break;
            case 'm':
                select_graphic_rendition(p.empty() ? std::vector<int>{0} : p);
                break;
            case 'n':
                if (first == 6)
                    answer("\033[" + std::to_string(row_) + ";" + std::to_string(column_) + "R");
                break;
            case 'c':
                if (!private_marker && first == 0)
                    answer(setup_.sixels ? "\033[?63;1;2;4;6;9;15;16;22;28c" : "\033[?62;1;6;22c");
                break;
            case 'S':
                // Item 2 is the sixel geometry and action 1 reads it; other requests get no
                // answer.
                if (private_marker && first == 2 && p.size() >= 2 && p[1] == 1) {
                    if (setup_.graphic_width > 0) {
                        answer("\033[?2;0;" + std::to_string(setup_.graphic_width) + ";" +
                               std::to_string(setup_.graphic_height) + "S");
                    } else {
                        answer("\033[?2;3;0S");
                    }
                }
                break;
            case 't':
                if (!setup_.answers_text_area) break;
                {
                    // With 100x40 cells of 10x20 pixels, 14 is answered with 4;800;1000 and 18
                    // with 8;40;100, the height first in both.
                    int columns = setup_.area_columns > 0 ? setup_.area_columns : setup_.columns;
                    int rows = setup_.area_rows > 0 ? setup_.area_rows : setup_.rows;
                    if (first == 14)
                        answer("\033[4;" + std::to_string(rows * setup_.cell_height) + ";" +
                               std::to_string(columns * setup_.cell_width) + "t");
                    if (first == 18)
                        answer("\033[8;" + std::to_string(rows) + ";" + std::to_string(columns) +
                               "t");
                }
                break;
            default:
                break;
        }
    }

    // A sixel image: DCS P1 ; P2 ; P3 q ... ST.  The cursor goes to the row
    // under the image (the terminal scrolls when there is none), its column
    // unchanged.
    void device_control(const std::string& body) {
        // The first q ends the parameters and starts the sixel data. Other device control strings
        // are dropped without a trace in the model.
        size_t q = body.find('q');
        if (q == std::string::npos) return;
        if (picture_start_ == npos) picture_start_ = sequence_start_;
        // step has taken off the introducer and the terminator, and the decoder is given a
        // complete sequence again.
        std::string bytes = "\033P" + body + "\033\\";
        unsigned char *pixels = nullptr, *palette = nullptr;
        int width = 0, height = 0, colours = 0;
        SixelImage image;
        // Taken before the line feeds below move the cursor, so that this is the cell of the
        // image's top left corner.
        image.row = row_;
        image.column = column_;
        image.frame = static_cast<int>(frame_screens_.size());
        // The decoder gives one palette index for each pixel and a palette of three bytes for each
        // colour; the loop turns them into plain RGB.
        if (sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()),
                             static_cast<int>(bytes.size()), &pixels, &width, &height, &palette,
                             &colours, nullptr) == SIXEL_OK) {
            image.width = width;
            image.height = height;
            image.rgb.resize(static_cast<size_t>(width) * height * 3);
            for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
                for (int k = 0; k < 3; ++k)
                    image.rgb[i * 3 + k] = palette[static_cast<size_t>(pixels[i]) * 3 + k];
        }
        std::free(pixels);
        std::free(palette);
        // Rounded up to whole cells: 50 pixels in cells of 20 take (50 + 19) / 20 = 3 rows. Begun
        // on row 38 of 40, such an image moves the cursor to 39, then 40, and the third line feed
        // marks the screen as scrolled. An undecoded image has height 0 and moves nothing.
        int image_rows = (image.height + setup_.cell_height - 1) / setup_.cell_height;
        for (int i = 0; i < image_rows; ++i) line_feed();
        images_.push_back(std::move(image));
    }

    static constexpr size_t npos = static_cast<size_t>(-1);
    enum class State { ground, escape, csi, dcs, dcs_escape } state_ = State::ground;
    FakeTerminalSetup setup_;
    int reported_x_ = 0, reported_y_ = 0;
    // Above 0 while there is a process to kill and reap.
    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
    // Everything received, the body of the sequence being read, and the bytes so far of an
    // unfinished character.
    std::string output_, sequence_, character_;
    // cells_ is the screen now shown; main_cells_ holds the other one, which is the main screen
    // only while the alternate one is on.
    std::vector<std::vector<TerminalCell>> cells_, main_cells_;
    // Both count from 1. column_ may stand one past the last column while a wrap is pending.
    int row_ = 1, column_ = 1;
    std::pair<int, int> saved_{1, 1};
    bool alternate_ = false, cursor_shown_ = true, scrolled_ = false;
    CellColour fg_, bg_;
    std::vector<SixelImage> images_;
    std::vector<std::pair<int64_t, std::string>> delayed_;  // answers and when they go
    std::vector<int> colour_kinds_;
    std::vector<std::vector<std::vector<TerminalCell>>> frame_screens_;
    size_t consumed_ = 0, sequence_start_ = 0, picture_start_ = npos;
};

}  // namespace program_test
