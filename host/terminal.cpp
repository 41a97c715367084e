// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/ending.h"
#include "host/terminal_blocks.h"

extern char** environ;

namespace host {

namespace {

constexpr int64_t draw_interval_ns = 100'000'000;  // at most 10 redraws a second while working
constexpr int64_t read_interval_ns = 10'000'000;   // keys looked for every 10 ms while working
constexpr int64_t lone_escape_ns = 30'000'000;     // ESC with nothing after it this long: the key
constexpr int wait_sleep_ms = 10;                  // one tick of the PC's clock
constexpr int64_t answer_wait_ns = 1'000'000'000;  // for the terminal's answers

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// What the signal handlers need to put the terminal back.
struct Saved {
    int in_fd = -1, out_fd = -1;
    termios attributes{};
    volatile sig_atomic_t active = 0;
    volatile sig_atomic_t clear = 0;  // no alternate screen: clear the screen instead
} saved;

volatile sig_atomic_t resized = 0;

constexpr char enter_sequence[] = "\033[?1049h\033[?25l\033[0m\033[2J";
constexpr char leave_sequence[] = "\033[0m\033[?25h\033[?1049l";
constexpr char clear_sequence[] = "\033[H\033[2J";
constexpr char frame_begins[] = "\033[?2026h";
constexpr char frame_ends[] = "\033[?2026l";

// Async-signal-safe: only write and tcsetattr.
void restore_terminal() {
    if (!saved.active) return;
    saved.active = 0;
    ssize_t ignored = write(saved.out_fd, leave_sequence, sizeof leave_sequence - 1);
    if (saved.clear) ignored = write(saved.out_fd, clear_sequence, sizeof clear_sequence - 1);
    (void)ignored;
    tcsetattr(saved.in_fd, TCSANOW, &saved.attributes);
}

// SIGINT and SIGTERM end the run in order (ending.h), the terminal put
// back at its end.
constexpr int fatal_signals[] = {SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void on_fatal_signal(int signal_number) {
    restore_terminal();
    // The signal then takes its course: the default action once the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
}

void on_resize(int) {
    resized = 1;
}

void set_handlers(bool on) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on ? on_fatal_signal : SIG_DFL;
    for (int s : fatal_signals) sigaction(s, &action, nullptr);
    action.sa_handler = on ? on_resize : SIG_DFL;
    sigaction(SIGWINCH, &action, nullptr);
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The shape the monitor gives a mode: 640x350 fills a 4:3 screen.
void display_shape(int width, int height, int& shape_width, int& shape_height) {
    shape_width = width;
    shape_height = width == 640 && height == 350 ? 480 : height;
}

}  // namespace

bool TerminalFrontEnd::terminal_available() {
    if (isatty(STDOUT_FILENO)) return true;
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

TerminalFrontEnd::TerminalFrontEnd() {
    if (isatty(STDOUT_FILENO)) {
        out_fd_ = STDOUT_FILENO;
    } else {
        out_fd_ = open("/dev/tty", O_WRONLY | O_CLOEXEC);
        own_out_ = out_fd_ >= 0;
    }
    if (isatty(STDIN_FILENO)) {
        in_fd_ = STDIN_FILENO;
    } else {
        in_fd_ = open("/dev/tty", O_RDONLY | O_CLOEXEC);
        own_in_ = in_fd_ >= 0;
    }
    // The colours as chafa's database has the terminal; the sequences it
    // lacks (those of sixels, say) from chafa's fallback, for printing.
    ChafaTermDb* db = chafa_term_db_get_default();
    term_info_ = chafa_term_db_detect(db, environ);
    canvas_mode_ = canvas_mode_for(term_info_);
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
    chafa_term_info_supplement(term_info_, fallback);
    chafa_term_info_unref(fallback);
}

TerminalFrontEnd::~TerminalFrontEnd() {
    finish();
    if (term_info_ != nullptr) chafa_term_info_unref(term_info_);
    if (own_in_) close(in_fd_);
    if (own_out_) close(out_fd_);
}

bool TerminalFrontEnd::take_over() {
    if (active_) return true;
    if (in_fd_ < 0 || out_fd_ < 0 || tcgetattr(in_fd_, &saved.attributes) != 0) return false;
    saved.in_fd = in_fd_;
    saved.out_fd = out_fd_;
    termios raw = saved.attributes;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    set_handlers(true);
    static bool exit_hook = false;
    if (!exit_hook) {
        std::atexit(restore_terminal);
        exit_hook = true;
    }
    saved.active = 1;
    tcsetattr(in_fd_, TCSANOW, &raw);
    active_ = true;
    answers_come_ = true;  // until the terminal shows otherwise
    answers_ = ask(std::string(alternate_screen_questions) + terminal_questions);
    answers_come_ = answers_.attributes;
    saved.clear = has_alternate_screen(answers_) ? 0 : 1;
    write_all(out_fd_, enter_sequence);
    return true;
}

// Sends questions that end with the device attributes and reads the
// answers, a second at most; other bytes that come meanwhile are keys.  A
// terminal that did not answer the first time is not asked again.
TerminalAnswers TerminalFrontEnd::ask(std::string_view questions) {
    TerminalAnswers answers;
    if (!answers_come_) return answers;
    write_all(out_fd_, questions);
    std::string bytes;
    int64_t end = now_ns() + answer_wait_ns;
    while (!answers_end(bytes) && bytes.size() < 4096) {
        int64_t left_ms = (end - now_ns()) / 1'000'000;
        if (left_ms <= 0) break;
        pollfd p{in_fd_, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left_ms));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        ssize_t n = read(in_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    std::string keys;
    read_answers(bytes, answers, keys);
    feed_keys(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
    return answers;
}

bool TerminalFrontEnd::rows_decoded() const {
    return mode_set_seen_ && pc::keyboard_polls() - polls_at_mode_set_ >= 2;
}

void TerminalFrontEnd::present(bool force) {
    bool changed = pc::screen_changed();
    bool resize = resized != 0;
    if (!force && !changed && !mode_changed_ && !resize) return;
    if (!take_over()) return;
    if (resize) {
        resized = 0;
        drawn_ = false;
        TerminalAnswers again = ask(terminal_questions);
        if (again.attributes) {
            answers_ = again;
        } else if (answers_come_) {
            answers_come_ = false;  // late: taken when they come
            late_answers_ = TerminalAnswers();
        }
    }
    pc::render(frame_);
    pc::clear_screen_changed();
    mode_changed_ = false;
    draw();
    last_draw_ns_ = now_ns();
}

void TerminalFrontEnd::draw() {
    winsize size{};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size = winsize{};
        size.ws_col = 80;
        size.ws_row = 24;
    }
    int columns = size.ws_col, rows = size.ws_row;
    CellSize cell = cell_size(columns, rows, size.ws_xpixel, size.ws_ypixel, answers_);
    int shape_width, shape_height;
    display_shape(frame_.width, frame_.height, shape_width, shape_height);

    std::string picture = answers_.sixels
                              ? draw_sixels(columns, rows, cell, shape_width, shape_height)
                              : draw_blocks(columns, rows, cell, shape_width, shape_height);
    std::string out = frame_begins;
    if (!drawn_) out += "\033[0m\033[2J";
    out += picture;
    out += "\033[0m";
    out += frame_ends;
    write_all(out_fd_, out);
    drawn_ = true;
}

// The picture as one sixel image of exactly the placed size: chafa's canvas
// of one cell that size.
std::string TerminalFrontEnd::draw_sixels(int columns, int rows, CellSize cell, int shape_width,
                                          int shape_height) {
    SixelPlace place = place_sixels(columns, rows, cell, answers_.graphic_width,
                                    answers_.graphic_height, shape_width, shape_height);
    // What a larger or other image left would stay beside a smaller one.
    if (!(place == sixel_place_)) drawn_ = false;
    sixel_place_ = place;

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_cell_geometry(config, place.width, place.height);
    chafa_canvas_config_set_geometry(config, 1, 1);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, frame_.rgb.data(), frame_.width,
                                 frame_.height, frame_.width * 3);
    GString* printed = chafa_canvas_print(canvas, term_info_);

    char position[32];
    std::snprintf(position, sizeof position, "\033[%d;%dH", place.top, place.left);
    std::string out = position;
    out.append(printed->str, printed->len);

    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    return out;
}

// The picture in half blocks, row by row, and the screen's text under it.
std::string TerminalFrontEnd::draw_blocks(int columns, int rows, CellSize cell, int shape_width,
                                          int shape_height) {
    std::vector<std::string> lines = screen_lines();
    BlockPlace place = place_blocks(columns, rows, cell, static_cast<int>(lines.size()),
                                    shape_width, shape_height);
    if (!(place == block_place_)) drawn_ = false;
    block_place_ = place;

    std::string printed = print_blocks(frame_.rgb.data(), frame_.width, frame_.height,
                                       place.columns, place.rows, canvas_mode_, term_info_);

    std::string out;
    char position[32];
    std::string_view text(printed);
    int row = place.top;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::snprintf(position, sizeof position, "\033[%d;%dH", row++, place.left);
        out += position;
        out += text.substr(0, newline);
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    // The text's rows, each cleared to its end, the lines cut to the picture's width.
    row = place.top + place.rows;
    for (int i = 0; i < place.text_rows; ++i) {
        std::snprintf(position, sizeof position, "\033[0m\033[%d;%dH\033[K", row++, place.left);
        out += position;
        out += cut_to_columns(lines[static_cast<std::size_t>(i)], place.columns);
    }
    return out;
}

// The console's lines since the last mode set, an unfinished one too.
std::vector<std::string> TerminalFrontEnd::screen_lines() const {
    std::vector<std::string> lines = screen_lines_;
    for (const HostText& text : screen_text_) {
        HostText copy = text;
        std::string rest;
        copy.flush(rest);
        if (!rest.empty()) lines.push_back(rest.substr(0, rest.find('\n')));
    }
    return lines;
}

void TerminalFrontEnd::read_keys(int wait_ms) {
    if (!active_) {
        if (wait_ms > 0) usleep(static_cast<useconds_t>(wait_ms) * 1000);
        return;
    }
    std::vector<TerminalKey> keys;
    pollfd p{in_fd_, POLLIN, 0};
    int64_t now = now_ns();
    if (poll(&p, 1, wait_ms) > 0) {
        uint8_t buffer[256];
        ssize_t n = read(in_fd_, buffer, sizeof buffer);
        if (n > 0 && !answers_come_) {
            // Answers later than the wait for them (a slow link): taken
            // still, and the screen drawn again by them.
            std::string rest;
            read_answers(std::string_view(reinterpret_cast<char*>(buffer), n), late_answers_, rest);
            if (late_answers_.attributes) {
                answers_ = late_answers_;
                answers_come_ = true;
                mode_changed_ = true;
                drawn_ = false;
            }
            feed_keys(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
        } else if (n > 0) {
            feed_keys(buffer, static_cast<std::size_t>(n));
        }
    } else if (keys_.pending() && now - last_byte_ns_ >= lone_escape_ns) {
        keys_.timeout(keys);
    }
    type_keys(keys);
}

void TerminalFrontEnd::feed_keys(const uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    std::vector<TerminalKey> keys;
    keys_.feed(bytes, count, keys);
    last_byte_ns_ = now_ns();
    type_keys(keys);
}

void TerminalFrontEnd::type_keys(const std::vector<TerminalKey>& keys) {
    for (const TerminalKey& key : keys) {
        if (key.is_quit) {
            request_end(0);
        } else if (key.is_interrupt) {
            request_end(SIGINT);  // raw mode reads Ctrl-C as a byte
        } else if (key.is_break) {
            pc::type_break();
        } else {
            pc::type_key(key.scan, key.character);
        }
    }
}

void TerminalFrontEnd::idle() {
    if (pc::waiting()) {
        present(false);
        read_keys(wait_sleep_ms);
        return;
    }
    int64_t now = now_ns();
    if (now - last_read_ns_ >= read_interval_ns) {
        last_read_ns_ = now;
        read_keys(0);
    }
    if (now - last_draw_ns_ >= draw_interval_ns && rows_decoded()) present(false);
}

void TerminalFrontEnd::wait_begins() {
    // Lines as the window's text has them: the console's line ends at a wait.
    for (int i = 0; i < 2; ++i) text_[i].flush(held_text_[i]);
    present(!drawn_);
    read_keys(0);
}

void TerminalFrontEnd::mode_set_begins() {
    // The screen now is of no use: the mode set clears it.
    mode_changed_ = true;
    mode_set_seen_ = true;
    polls_at_mode_set_ = pc::keyboard_polls();
    screen_lines_.clear();
    for (HostText& text : screen_text_) text = HostText();
}

void TerminalFrontEnd::console_write(int handle, const uint8_t* bytes, std::size_t count) {
    int i = handle == 2 ? 1 : 0;
    text_[i].write(bytes, count, held_text_[i]);
    std::string lines;
    screen_text_[i].write(bytes, count, lines);
    for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        screen_lines_.push_back(lines.substr(start, end - start));
        start = end + 1;
    }
}

void TerminalFrontEnd::finish() {
    if (active_) {
        restore_terminal();
        set_handlers(false);
        active_ = false;
    }
    for (int i = 0; i < 2; ++i) {
        text_[i].flush(held_text_[i]);
        std::FILE* stream = i == 1 ? stderr : stdout;
        std::fwrite(held_text_[i].data(), 1, held_text_[i].size(), stream);
        std::fflush(stream);
        held_text_[i].clear();
    }
}

}  // namespace host
