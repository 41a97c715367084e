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

namespace host {

namespace {

constexpr int64_t draw_interval_ns = 100'000'000;  // at most 10 redraws a second while working
constexpr int64_t read_interval_ns = 10'000'000;   // keys looked for every 10 ms while working
constexpr int64_t lone_escape_ns = 30'000'000;     // ESC with nothing after it this long: the key
constexpr int wait_sleep_ms = 10;                  // one tick of the PC's clock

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
} saved;

volatile sig_atomic_t resized = 0;

constexpr char enter_sequence[] = "\033[?1049h\033[?25l\033[0m\033[2J";
constexpr char leave_sequence[] = "\033[0m\033[?25h\033[?1049l";

// Async-signal-safe: only write and tcsetattr.
void restore_terminal() {
    if (!saved.active) return;
    saved.active = 0;
    ssize_t ignored = write(saved.out_fd, leave_sequence, sizeof leave_sequence - 1);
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

bool answer_shows_sixels(std::string_view answer) {
    std::size_t start = answer.find("\033[?");
    if (start == std::string_view::npos) return false;
    std::size_t end = answer.find('c', start);
    if (end == std::string_view::npos) return false;
    std::string_view params = answer.substr(start + 3, end - start - 3);
    while (!params.empty()) {
        std::size_t semicolon = params.find(';');
        if (params.substr(0, semicolon) == "4") return true;
        if (semicolon == std::string_view::npos) break;
        params.remove_prefix(semicolon + 1);
    }
    return false;
}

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
    term_info_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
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
    write_all(out_fd_, enter_sequence);
    sixels_ = query_sixels();
    return true;
}

// Asks the terminal for its primary device attributes (ESC [ c); attribute
// 4 in the answer means it shows sixels.
bool TerminalFrontEnd::query_sixels() {
    write_all(out_fd_, "\033[c");
    std::string answer;
    int64_t end = now_ns() + 300'000'000;
    while (answer.find('c') == std::string::npos && answer.size() < 256) {
        int64_t left_ms = (end - now_ns()) / 1'000'000;
        if (left_ms <= 0) break;
        pollfd p{in_fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left_ms)) <= 0) break;
        char buffer[64];
        ssize_t n = read(in_fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer_shows_sixels(answer);
}

void TerminalFrontEnd::present(bool force) {
    bool changed = pc::screen_changed();
    bool resize = resized != 0;
    if (!force && !changed && !mode_changed_ && !resize) return;
    if (!take_over()) return;
    pc::render(frame_);
    pc::clear_screen_changed();
    mode_changed_ = false;
    if (resize) {
        resized = 0;
        drawn_ = false;
    }
    draw();
    last_draw_ns_ = now_ns();
}

void TerminalFrontEnd::draw() {
    winsize size{};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    int columns = size.ws_col, rows = size.ws_row;
    int shape_width, shape_height;
    display_shape(frame_.width, frame_.height, shape_width, shape_height);

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    ChafaSymbolMap* symbols = nullptr;
    float font_ratio = 0.5f;  // a character cell is about twice as high as wide
    if (sixels_) {
        int cell_width = size.ws_xpixel > 0 ? size.ws_xpixel / columns : 10;
        int cell_height = size.ws_ypixel > 0 ? size.ws_ypixel / rows : 20;
        if (cell_width <= 0 || cell_height <= 0) {
            cell_width = 10;
            cell_height = 20;
        }
        chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
        font_ratio = static_cast<float>(cell_width) / static_cast<float>(cell_height);
    } else {
        symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_range(symbols, 0x2580, 0x2580);  // upper half block
        chafa_canvas_config_set_symbol_map(config, symbols);
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    }
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    int width = columns, height = rows;
    chafa_calc_canvas_geometry(shape_width, shape_height, &width, &height, font_ratio, TRUE, FALSE);
    width = std::max(1, std::min(width, columns));
    height = std::max(1, std::min(height, rows));
    chafa_canvas_config_set_geometry(config, width, height);

    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, frame_.rgb.data(), frame_.width,
                                 frame_.height, frame_.width * 3);
    GString* printed = chafa_canvas_print(canvas, term_info_);

    std::string out;
    if (!drawn_) out += "\033[0m\033[2J";
    int left = (columns - width) / 2 + 1, top = (rows - height) / 2 + 1;
    std::string_view text(printed->str, printed->len);
    char position[32];
    if (sixels_) {
        std::snprintf(position, sizeof position, "\033[%d;%dH", top, left);
        out += position;
        out += text;
    } else {
        int row = top;
        while (!text.empty()) {
            std::size_t newline = text.find('\n');
            std::snprintf(position, sizeof position, "\033[%d;%dH", row++, left);
            out += position;
            out += text.substr(0, newline);
            if (newline == std::string_view::npos) break;
            text.remove_prefix(newline + 1);
        }
    }
    out += "\033[0m";
    write_all(out_fd_, out);
    drawn_ = true;

    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    if (symbols != nullptr) chafa_symbol_map_unref(symbols);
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
        if (n > 0) {
            keys_.feed(buffer, static_cast<std::size_t>(n), keys);
            last_byte_ns_ = now_ns();
        }
    } else if (keys_.pending() && now - last_byte_ns_ >= lone_escape_ns) {
        keys_.timeout(keys);
    }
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
    if (now - last_draw_ns_ >= draw_interval_ns) present(false);
}

void TerminalFrontEnd::wait_begins() {
    // Lines as the window's text has them: the console's line ends at a wait.
    for (int i = 0; i < 2; ++i) text_[i].flush(held_text_[i]);
    present(!drawn_);
    read_keys(0);
}

void TerminalFrontEnd::mode_set_begins() {
    if (active_) present(false);
    mode_changed_ = true;
}

void TerminalFrontEnd::console_write(int handle, const uint8_t* bytes, std::size_t count) {
    int i = handle == 2 ? 1 : 0;
    text_[i].write(bytes, count, held_text_[i]);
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
