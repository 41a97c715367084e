// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO with the terminal front end, as a whole program in a tmux pane of
// 100 x 40 cells on a private tmux server: the half blocks' colours read
// back with capture-pane -e and checked against the picture given to the
// encoder and its palette, and the terminal's state after the run ends by
// ESC or by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decode/tests/mag_pictures.h"
#include "decode/tests/shown_colours.h"
#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

constexpr int pane_columns = 100, pane_rows = 40;

// The colour of a palette code of a 16-colour picture through the 6-bit DAC.
uint32_t code_colour(const magenc::Picture& p, uint8_t code) {
    return shown_colours::entry(p.palette[code]);
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The output of a shell command.
std::string command_output(const std::string& command) {
    std::string out;
    std::FILE* f = popen(command.c_str(), "r");
    if (f == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    pclose(f);
    return out;
}

bool wait_until(const std::function<bool()>& done, int tenths) {
    for (int i = 0; i < tenths; ++i) {
        if (done()) return true;
        usleep(100'000);
    }
    return done();
}

// One character cell of a captured pane.
struct Cell {
    std::string text;          // the character, UTF-8
    int64_t fg = -1, bg = -1;  // 24-bit colours, -1 the terminal's default
};

// Reads capture-pane -e output: text with SGR sequences.
std::vector<std::vector<Cell>> parse_pane(const std::string& captured) {
    std::vector<std::vector<Cell>> rows(1);
    int64_t fg = -1, bg = -1;
    size_t i = 0;
    while (i < captured.size()) {
        char c = captured[i];
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
            size_t end = captured.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
            if (end == std::string::npos) break;
            if (captured[end] == 'm') {
                std::vector<int> p;
                std::stringstream params(captured.substr(i + 2, end - i - 2));
                std::string item;
                while (std::getline(params, item, ';'))
                    p.push_back(item.empty() ? 0 : std::stoi(item));
                if (p.empty()) p.push_back(0);
                for (size_t k = 0; k < p.size(); ++k) {
                    if (p[k] == 0) {
                        fg = bg = -1;
                    } else if (p[k] == 39) {
                        fg = -1;
                    } else if (p[k] == 49) {
                        bg = -1;
                    } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() + 0 &&
                               p[k + 1] == 2) {
                        int64_t rgb = (int64_t{p[k + 2]} << 16) | (p[k + 3] << 8) | p[k + 4];
                        (p[k] == 38 ? fg : bg) = rgb;
                        k += 4;
                    } else if ((p[k] == 38 || p[k] == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                        (p[k] == 38 ? fg : bg) = -2;  // a palette colour: not what is drawn
                        k += 2;
                    }
                }
            }
            i = end + 1;
        } else {
            auto lead = static_cast<uint8_t>(c);
            size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            rows.back().push_back({captured.substr(i, n), fg, bg});
            i += n;
        }
    }
    return rows;
}

const std::string upper_half = "\xe2\x96\x80";  // U+2580

class ProgramTerminalTest : public testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory(
            "terminal-" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override {
        for (const std::string& server : servers)
            command_output(server + "kill-server 2>/dev/null");
        std::filesystem::remove_all(dir);
    }

    // Runs command in a new pane: QUELO in the directory, with nothing of
    // the caller's display or settings; when it ends, its status as the
    // shell sees it ("status"), how it ended ("wait": "exit N" or "signal
    // N", from its wait status) and the terminal's settings are written to
    // files and the pane stays open.
    void start(const std::string& settings, const std::string& args) {
        // A tmux server of its own for every run.
        std::filesystem::remove(dir + "/stty");
        tmux = "tmux -f /dev/null -S " +
               shell_quote(dir + "/tmux-" + std::to_string(servers.size()) + ".sock") + " ";
        servers.push_back(tmux);
        std::string quelo =
            "echo $$ > pid; exec env -u DISPLAY -u WAYLAND_DISPLAY -u QUELO "
            "-u QUELO_DISPLAY -u QUELO_KEYS -u QUELO_ADAPTER "
            // tmux keeps 24-bit colours; its pane says so only this way.
            "COLORTERM=truecolor " +
            settings + " " + shell_quote(program_test::program_path("quelo")) + " " + args;
        const std::string report =
            "system(@ARGV); my $w = $?; open(my $f, '>', 'wait');"
            " print $f (($w & 127) ? 'signal ' . ($w & 127) : 'exit ' . ($w >> 8)), \"\\n\";"
            " close $f; exit(($w & 127) ? 128 + ($w & 127) : $w >> 8);";
        std::string script = "cd " + shell_quote(dir) + " && perl -e " + shell_quote(report) +
                             " sh -c " + shell_quote(quelo) +
                             "; s=$?; stty -a > stty.part; echo $s > status; mv stty.part stty;"
                             " exec sleep 600";
        command_output(tmux + "new-session -d -x " + std::to_string(pane_columns) + " -y " +
                       std::to_string(pane_rows) + " " + shell_quote(script));
    }

    std::string capture() const { return command_output(tmux + "capture-pane -e -p"); }
    std::string pane_state() const {
        return command_output(tmux + "display-message -p '#{alternate_on} #{cursor_flag}'");
    }
    bool drawn() const { return capture().find(upper_half) != std::string::npos; }

    // Waits (at most 30 seconds) until the picture is whole on the screen:
    // half blocks drawn down to the last row of them, which shows more than
    // black, and the same capture twice in a row half a second apart.  A
    // first sign of drawing comes while the picture is still being decoded
    // and drawn, more so on a loaded machine.
    bool picture_settled() const {
        auto whole = [](const std::string& captured) {
            std::vector<std::vector<Cell>> rows = parse_pane(captured);
            for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
                bool blocks = false, lit = false;
                for (const Cell& cell : *r) {
                    if (cell.text != upper_half) continue;
                    blocks = true;
                    lit |= cell.fg > 0 || cell.bg > 0;
                }
                if (blocks) return lit;
            }
            return false;
        };
        std::string before;
        for (int i = 0; i < 60; ++i) {
            std::string now = capture();
            if (now == before && whole(now)) return true;
            before = now;
            usleep(500'000);
        }
        return false;
    }
    bool ended() const { return std::filesystem::exists(dir + "/stty"); }

    // The terminal as it was: canonical mode, echo, signals, main screen, cursor.
    void expect_terminal_restored() const {
        std::stringstream stty(read_text(dir + "/stty"));
        std::vector<std::string> words;
        for (std::string w; stty >> w;) words.push_back(w);
        for (std::string flag : {"icanon", "echo", "isig", "icrnl", "ixon"}) {
            EXPECT_NE(std::find(words.begin(), words.end(), flag), words.end()) << flag;
            EXPECT_EQ(std::find(words.begin(), words.end(), "-" + flag), words.end()) << flag;
        }
        EXPECT_EQ(pane_state(), "0 1\n") << "alternate screen off, cursor shown";
    }

    std::string dir, tmux;
    std::vector<std::string> servers;
};

TEST_F(ProgramTerminalTest, HalfBlocksShowThePictureColours) {
    // Eight areas of one colour each, four across and two down.  Without
    // QUELO_DISPLAY and with no display server, a terminal on standard
    // output is drawn in.  The EGA's 640x350 takes the 4:3 shape too.
    struct Case {
        const char* what;
        const char* settings;
        const char* options;
        int height;  // of the mode and of the picture
    };
    const Case cases[] = {
        {"VGA, by default", "", "", 480},
        {"EGA", "QUELO_DISPLAY=terminal", "-e", 350},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int h = k.height;
        magenc::Picture p = mag_test::test_picture(0, 0, 640, h, false, 1);
        auto area_code = [&](int x, int y) {
            return static_cast<uint8_t>(1 + x / 160 + (y / (h / 2)) * 4);
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 640; ++x)
                p.pixels[static_cast<size_t>(y) * 640 + x] = area_code(x, y);
        std::vector<uint8_t> bytes = magenc::encode(p);
        std::ofstream(dir + "/a.mag", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));

        start(k.settings, std::string("-i -k ") + k.options + " a.mag");
        ASSERT_TRUE(picture_settled()) << capture();
        EXPECT_EQ(pane_state(), "1 0\n") << "alternate screen on, cursor hidden";

        std::vector<std::vector<Cell>> rows = parse_pane(capture());
        // The drawn area: the cells holding half blocks, centred in the pane.
        int top = -1, bottom = -1, left = 1 << 30, right = -1;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
                if (rows[r][c].text != upper_half) continue;
                if (top < 0) top = r;
                bottom = r;
                left = std::min(left, c);
                right = std::max(right, c);
            }
        }
        ASSERT_GE(top, 0);
        int width = right - left + 1, height = bottom - top + 1;
        // 4:3 with two pixel rows a cell: as wide as the pane, 100 x 3 / 8 cells high.
        EXPECT_EQ(width, pane_columns);
        EXPECT_NEAR(height, pane_columns * 3 / 8, 1);
        EXPECT_NEAR(top, (pane_rows - height) / 2, 1);

        // The cell at the middle of each area shows its colour, above and below.
        for (int area = 0; area < 8; ++area) {
            int x = 80 + (area % 4) * 160, y = h / 4 + (area / 4) * (h / 2);
            int c = left + x * width / 640, r = top + y * height / h;
            ASSERT_LT(r, static_cast<int>(rows.size()));
            ASSERT_LT(c, static_cast<int>(rows[r].size()));
            uint32_t expected = code_colour(p, area_code(x, y));
            EXPECT_EQ(rows[r][c].text, upper_half) << "area " << area;
            EXPECT_EQ(rows[r][c].fg, expected) << "area " << area;
            EXPECT_EQ(rows[r][c].bg, expected) << "area " << area;
        }
        // Where two areas meet inside one cell, the upper and lower halves differ.
        bool two_colour_cell = false;
        for (const Cell& cell : rows[top + height / 2])
            two_colour_cell |= cell.text == upper_half && cell.fg != cell.bg;
        for (int r = top + height / 2 - 1; r <= top + height / 2 + 1; ++r)
            for (const Cell& cell : rows[r])
                two_colour_cell |= cell.text == upper_half && cell.fg != cell.bg;
        EXPECT_TRUE(two_colour_cell);

        command_output(tmux + "send-keys Escape");
        ASSERT_TRUE(wait_until([&] { return ended(); }, 100));
        EXPECT_EQ(read_text(dir + "/status"), "0\n");
        expect_terminal_restored();
    }
}

TEST_F(ProgramTerminalTest, KeysAndSignalsEndTheShow) {
    // q (a host key), Ctrl-C typed in the terminal (raw mode reads it as a
    // byte), SIGINT and SIGTERM from outside end the slide show before the
    // missing file: the terminal is put back and the title written as text;
    // an interruption then ends the process by its signal.  A crash signal
    // puts the terminal back and takes its course at once.
    magenc::Picture p = mag_test::test_picture(0, 0, 640, 480, false, 2);
    std::vector<uint8_t> bytes = magenc::encode(p);
    std::ofstream(dir + "/a.mag", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::string title = "a.mag : MAKI02  " + p.machine + p.user;
    title.erase(title.find_last_not_of(' ') + 1);
    struct Case {
        const char* what;
        const char* keys;   // typed in the pane, or
        int signal_number;  // sent to the program
        std::string wait;   // how it ended
        bool text;          // the title was written
    };
    const Case cases[] = {
        {"q", "q", 0, "exit 0", true},
        {"Ctrl-C", "C-c", 0, "signal " + std::to_string(SIGINT), true},
        {"SIGINT", nullptr, SIGINT, "signal " + std::to_string(SIGINT), true},
        {"SIGTERM", nullptr, SIGTERM, "signal " + std::to_string(SIGTERM), true},
        {"SIGSEGV", nullptr, SIGSEGV, "signal " + std::to_string(SIGSEGV), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("QUELO_DISPLAY=terminal", "-k a.mag nothing.mag");
        ASSERT_TRUE(picture_settled()) << capture();
        EXPECT_EQ(pane_state(), "1 0\n");
        if (c.keys != nullptr) {
            command_output(tmux + "send-keys " + c.keys);
        } else {
            pid_t pid = std::stoi(read_text(dir + "/pid"));
            ASSERT_EQ(kill(pid, c.signal_number), 0);
        }
        ASSERT_TRUE(wait_until([&] { return ended(); }, 100));
        EXPECT_EQ(read_text(dir + "/wait"), c.wait + "\n");
        expect_terminal_restored();
        std::string after = command_output(tmux + "capture-pane -p");
        EXPECT_EQ(after.find(title) != std::string::npos, c.text) << after;
        EXPECT_EQ(after.find("nothing.mag"), std::string::npos) << after;
        EXPECT_EQ(after.find(upper_half), std::string::npos) << after;
    }
}

TEST_F(ProgramTerminalTest, MessagesComeAsTextAtTheEnd) {
    // A space typed in the terminal ends the first wait; the missing file's
    // message (its name Shift-JIS on the PC) is not on the drawn screen but
    // comes as a UTF-8 line once the terminal is back.  The key script's ESC
    // answers the second wait.
    std::vector<uint8_t> bytes = magenc::encode(mag_test::test_picture(0, 0, 640, 480, false, 3));
    std::ofstream(dir + "/a.mag", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    start("QUELO_DISPLAY=terminal QUELO_KEYS=w2:esc", "-i -k a.mag \"$(printf '\\202\\240.mag')\"");
    ASSERT_TRUE(picture_settled()) << capture();
    command_output(tmux + "send-keys Space");
    ASSERT_TRUE(wait_until([&] { return ended(); }, 100));
    EXPECT_EQ(read_text(dir + "/status"), "1\n") << "a file was missing";
    std::string after = command_output(tmux + "capture-pane -p");
    EXPECT_NE(after.find("file '\xe3\x81\x82.mag' does not exist!"), std::string::npos) << after;
    EXPECT_EQ(after.find(upper_half), std::string::npos) << "the picture stays off the main screen";
    expect_terminal_restored();
}

}  // namespace
