// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO with the terminal front end on a pseudo-terminal that answers as a
// VT340-like sixel terminal (tests/fake_terminal.h): the sixel image decoded
// by libsixel and compared with the PNG snapshot of the same screen from a
// run with QUELO_DISPLAY=png:DIR, its size and place against what the
// terminal said of itself, nothing scrolled, after a resize too; the colour
// sequences chosen for each TERM and COLORTERM; what comes before the
// picture; the text under half blocks; a terminal without an alternate screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/fake_terminal.h"
#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using program_test::FakeTerminal;
using program_test::FakeTerminalSetup;
using program_test::SixelImage;

// The picture's areas: four across, two down, each of its own colour code;
// codes 0, 7 and 15 (the cleared screen and the text) are not among them.
constexpr uint8_t area_codes[8] = {1, 2, 3, 4, 5, 6, 9, 10};

magenc::Picture area_picture(int height, const std::string& comment = "") {
    magenc::Picture p;
    p.width = 640;
    p.height = height;
    p.palette.assign(16, {0, 0, 0});
    // Green, red, blue; each area's colour far from the others and from
    // grey; the last two dark, whose nearest fixed colours in RGB are greys.
    const std::array<uint8_t, 3> colours[8] = {
        {0xC0, 0x20, 0x20}, {0x20, 0xC0, 0x20}, {0x20, 0x20, 0xC0}, {0xC0, 0xC0, 0x20},
        {0x20, 0xC0, 0xC0}, {0xC0, 0x20, 0xC0}, {0x50, 0x28, 0x28}, {0x28, 0x50, 0x50}};
    for (int i = 0; i < 8; ++i) p.palette[area_codes[i]] = colours[i];
    p.palette[7] = {0xA0, 0xA0, 0xA0};
    p.palette[15] = {0xFF, 0xFF, 0xFF};
    p.pixels.resize(static_cast<size_t>(640) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 640; ++x)
            p.pixels[static_cast<size_t>(y) * 640 + x] = area_codes[x / 160 + (y * 2 / height) * 4];
    p.comment = comment;
    return p;
}

int channel(uint32_t rgb, int k) {
    return static_cast<int>((rgb >> (16 - 8 * k)) & 0xFF);
}

// Sixel colours are percentages: a component comes back within 3 of its value.
constexpr int sixel_precision = 3;

// Compares a sixel image with the screen scaled to its size: each pixel
// whose screen pixels (those under it and margin around them) are of one
// colour shows that colour, give or take the sixels' precision; where the
// scale blends colours (at the edges of areas) any colour goes.  Returns the
// count of pixels that differ.
long differing_pixels(const SixelImage& image, const program_test::Picture& screen, int margin) {
    long bad = 0;
    for (int y = 0; y < image.height; ++y) {
        int y0 = std::max(y * screen.height / image.height - margin, 0);
        int y1 = std::min(((y + 1) * screen.height + image.height - 1) / image.height - 1 + margin,
                          screen.height - 1);
        for (int x = 0; x < image.width; ++x) {
            int x0 = std::max(x * screen.width / image.width - margin, 0);
            int x1 = std::min(((x + 1) * screen.width + image.width - 1) / image.width - 1 + margin,
                              screen.width - 1);
            uint32_t want = screen.at(x0, y0);
            bool uniform = true;
            for (int sy = y0; sy <= y1 && uniform; ++sy)
                for (int sx = x0; sx <= x1 && uniform; ++sx) uniform = screen.at(sx, sy) == want;
            if (!uniform) continue;
            uint32_t got = image.at(x, y);
            for (int k = 0; k < 3; ++k) {
                if (std::abs(channel(got, k) - channel(want, k)) > sixel_precision) {
                    ++bad;
                    break;
                }
            }
        }
    }
    return bad;
}

// Whether an image shows anything: the cleared screen is black.
bool shows_something(const SixelImage& image) {
    for (size_t i = 0; i < image.rgb.size(); ++i)
        if (image.rgb[i] > sixel_precision) return true;
    return false;
}

// Reads the terminal's output until its last sixel image shows the screen.
bool wait_for_screen(FakeTerminal& terminal, const program_test::Picture& screen, int margin) {
    size_t checked = 0;
    bool same = false;
    terminal.run_until([&] {
        if (terminal.images().size() == checked) return same;
        checked = terminal.images().size();
        same = differing_pixels(terminal.images().back(), screen, margin) == 0;
        return same;
    });
    return same;
}

class ProgramTerminalPtyTest : public testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory(
            "pty-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write_picture(const std::string& name, const magenc::Picture& p) {
        std::vector<uint8_t> bytes = magenc::encode(p);
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // The screen of the first wait, from a run with PNG snapshots.
    program_test::Picture png_screen(const std::vector<std::string>& args) {
        std::string out = dir + "/png";
        std::filesystem::create_directories(out);
        program_test::RunResult r =
            program_test::run_quelo(args, {{"QUELO_DISPLAY", "png:" + out}}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        program_test::Picture screen;
        std::vector<std::string> files = program_test::directory_files(out);
        EXPECT_FALSE(files.empty());
        if (!files.empty()) {
            EXPECT_TRUE(program_test::read_png(out + "/" + files[0], screen));
        }
        std::filesystem::remove_all(out);
        return screen;
    }

    bool start(FakeTerminal& terminal, const std::vector<std::string>& args,
               std::vector<std::pair<std::string, std::string>> env = {}) {
        env.push_back({"QUELO_DISPLAY", "terminal"});
        bool has_term = false;
        for (auto& [name, value] : env) has_term |= name == "TERM";
        if (!has_term) env.push_back({"TERM", "xterm"});
        return terminal.start(program_test::program_path("quelo"), args, env, dir);
    }

    // The image's place: inside the screen, its last row above the bottom
    // one, centred across on whole cells.
    void expect_placed(const SixelImage& image, const FakeTerminalSetup& s) {
        int image_columns = (image.width + s.cell_width - 1) / s.cell_width;
        int image_rows = (image.height + s.cell_height - 1) / s.cell_height;
        EXPECT_GE(image.row, 1);
        EXPECT_GE(image.column, 1);
        EXPECT_LE(image.column + image_columns - 1, s.columns);
        EXPECT_LE(image.row + image_rows - 1, s.rows - 1) << "the image reaches the last row";
        EXPECT_LE(std::abs((image.column - 1) - (s.columns - (image.column - 1 + image_columns))),
                  1)
            << "centred across";
    }

    // The image's size: whole sixel bands, the 4:3 shape to the pixel, within
    // the room (the cells less the last row, and the largest image), and the
    // largest such: a band more would not fit.
    void expect_sized(const SixelImage& image, const FakeTerminalSetup& s) {
        int room_width = s.columns * s.cell_width, room_height = (s.rows - 1) * s.cell_height;
        if (s.graphic_width > 0) {
            room_width = std::min(room_width, s.graphic_width);
            room_height = std::min(room_height, s.graphic_height);
        }
        EXPECT_EQ(image.height % 6, 0);
        EXPECT_LE(std::abs(image.width * 3 - image.height * 4), 2)
            << image.width << "x" << image.height;
        EXPECT_LE(image.width, room_width);
        EXPECT_LE(image.height, room_height);
        int next = image.height + 6;
        EXPECT_TRUE(next > room_height || next * 4 > room_width * 3)
            << image.width << "x" << image.height << " in " << room_width << "x" << room_height;
    }

    std::string dir;
};

TEST_F(ProgramTerminalPtyTest, SixelsShowTheScreenFittedToTheTerminal) {
    struct Case {
        const char* what;
        FakeTerminalSetup setup;
        int margin;  // 0 where the scale is exact
    };
    auto setup = [](int columns, int rows, int cell_width, int cell_height, bool ioctl_pixels,
                    bool text_area, int graphic_width, int graphic_height) {
        FakeTerminalSetup s;
        s.columns = columns;
        s.rows = rows;
        s.cell_width = cell_width;
        s.cell_height = cell_height;
        if (ioctl_pixels) {
            s.x_pixels = columns * cell_width;
            s.y_pixels = rows * cell_height;
        }
        s.answers_text_area = text_area;
        s.graphic_width = graphic_width;
        s.graphic_height = graphic_height;
        return s;
    };
    auto with_area = [](FakeTerminalSetup s, int columns, int rows) {
        s.area_columns = columns;
        s.area_rows = rows;
        return s;
    };
    const Case cases[] = {
        {"xterm as a VT340, 100x40 cells of 10x20", setup(100, 40, 10, 20, true, false, 1000, 1000),
         1},
        {"wider than the largest image: 200x60", setup(200, 60, 10, 20, true, false, 1000, 1000),
         1},
        {"cells from the text area answer", setup(80, 30, 8, 16, false, true, 0, 0), 1},
        // The text area answered as 100 x 40 cells of 8 x 16 where the ioctl
        // says 80 x 30: the cells are 800 / 100 x 640 / 40, not 10 x 21.
        {"the text area over its own cells",
         with_area(setup(80, 30, 8, 16, false, true, 0, 0), 100, 40), 1},
        {"no largest image said, odd cells 7x15", setup(90, 33, 7, 15, true, false, 0, 0), 1},
        {"the largest image 640x480: exact", setup(120, 50, 8, 16, true, false, 640, 480), 0},
        {"nothing said of pixels: 10x20 taken", setup(100, 40, 10, 20, false, false, 0, 0), 1},
    };
    magenc::Picture p = area_picture(480);
    write_picture("a.mag", p);
    program_test::Picture screen = png_screen({"-i", "-k", "a.mag"});
    ASSERT_EQ(screen.width, 640);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FakeTerminal terminal(k.setup);
        ASSERT_TRUE(start(terminal, {"-i", "-k", "a.mag"}));
        // The picture is whole once the program waits: then nothing changes.
        ASSERT_TRUE(wait_for_screen(terminal, screen, k.margin))
            << (terminal.images().empty()
                    ? std::string("no image")
                    : std::to_string(differing_pixels(terminal.images().back(), screen, k.margin)) +
                          " pixels differ");
        const SixelImage& image = terminal.images().back();
        expect_sized(image, k.setup);
        expect_placed(image, k.setup);
        if (k.margin == 0) {
            EXPECT_EQ(image.width, 640);
        }
        EXPECT_TRUE(terminal.alternate_on());
        EXPECT_FALSE(terminal.cursor_shown());
        terminal.type("\033");
        EXPECT_EQ(terminal.wait_end(), 0);
        EXPECT_FALSE(terminal.scrolled());
        EXPECT_FALSE(terminal.alternate_on());
        EXPECT_TRUE(terminal.cursor_shown());
        // Every frame showed the picture, whole or in part: none of the text
        // screen (of another shape) or the cleared one.
        for (const SixelImage& shown : terminal.images()) {
            EXPECT_TRUE(shows_something(shown));
            expect_sized(shown, k.setup);
        }
        EXPECT_LT(terminal.bytes_before_picture(), 200u);
    }
}

TEST_F(ProgramTerminalPtyTest, AnswersLaterThanTheWaitStillBringSixels) {
    // Over a slow link the answers come after the program stopped waiting
    // for them: it draws half blocks, then the sixels the answers tell of.
    FakeTerminalSetup s;
    s.x_pixels = 1000;
    s.y_pixels = 800;
    s.graphic_width = s.graphic_height = 1000;
    s.answer_delay_ms = 2500;
    magenc::Picture p = area_picture(480);
    write_picture("a.mag", p);
    program_test::Picture screen = png_screen({"-i", "-k", "a.mag"});
    FakeTerminal terminal(s);
    ASSERT_TRUE(start(terminal, {"-i", "-k", "a.mag"}));
    ASSERT_TRUE(wait_for_screen(terminal, screen, 1));
    expect_sized(terminal.images().back(), s);
    expect_placed(terminal.images().back(), s);
    terminal.type("\033");
    EXPECT_EQ(terminal.wait_end(), 0);
    EXPECT_FALSE(terminal.scrolled());
}

TEST_F(ProgramTerminalPtyTest, AResizeFitsThePictureAgain) {
    FakeTerminalSetup s;
    s.columns = 100;
    s.rows = 40;
    s.x_pixels = 1000;
    s.y_pixels = 800;
    s.graphic_width = s.graphic_height = 1000;
    magenc::Picture p = area_picture(480);
    write_picture("a.mag", p);
    program_test::Picture screen = png_screen({"-i", "-k", "a.mag"});
    FakeTerminal terminal(s);
    ASSERT_TRUE(start(terminal, {"-i", "-k", "a.mag"}));
    ASSERT_TRUE(wait_for_screen(terminal, screen, 1));
    // Smaller, then larger than it was; the image follows each time.
    const int sizes[][2] = {{60, 20}, {130, 45}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        size_t before = terminal.images().size();
        terminal.resize(size[0], size[1], size[0] * 10, size[1] * 20);
        ASSERT_TRUE(terminal.run_until([&] { return terminal.images().size() > before; }));
        const SixelImage& image = terminal.images().back();
        EXPECT_EQ(differing_pixels(image, screen, 1), 0);
        expect_sized(image, terminal.setup());
        expect_placed(image, terminal.setup());
    }
    terminal.type("\033");
    EXPECT_EQ(terminal.wait_end(), 0);
    EXPECT_FALSE(terminal.scrolled());
}

// The half blocks of a screen: the first and last rows and columns holding them.
struct BlockArea {
    int top = -1, bottom = -1, left = 1 << 30, right = -1;
};

const std::string upper_half = "\xe2\x96\x80";  // U+2580

BlockArea block_area(const std::vector<std::vector<program_test::TerminalCell>>& screen) {
    BlockArea a;
    for (int r = 0; r < static_cast<int>(screen.size()); ++r)
        for (int c = 0; c < static_cast<int>(screen[r].size()); ++c) {
            if (screen[r][c].text != upper_half) continue;
            if (a.top < 0) a.top = r;
            a.bottom = r;
            a.left = std::min(a.left, c);
            a.right = std::max(a.right, c);
        }
    return a;
}

// The colour of an xterm 256-colour number 16-255 (the 240 fixed colours).
uint32_t fixed_colour(uint32_t n) {
    if (n >= 232) {
        uint32_t v = 8 + 10 * (n - 232);
        return (v << 16) | (v << 8) | v;
    }
    n -= 16;
    auto level = [](uint32_t i) { return i == 0 ? 0u : 55 + 40 * i; };
    return (level(n / 36) << 16) | (level(n / 6 % 6) << 8) | level(n % 6);
}

// The colour of a palette code through the 6-bit DAC, as 0xRRGGBB.
uint32_t code_colour(const magenc::Picture& p, uint8_t code) {
    auto widen = [](uint8_t c) { return uint32_t((c >> 2) << 2 | (c >> 6)); };
    const auto& c = p.palette[code];
    return (widen(c[1]) << 16) | (widen(c[0]) << 8) | widen(c[2]);
}

// HSV saturation (0-1) and the distance of two hues in degrees.
double saturation(uint32_t rgb) {
    int high = std::max({channel(rgb, 0), channel(rgb, 1), channel(rgb, 2)});
    int low = std::min({channel(rgb, 0), channel(rgb, 1), channel(rgb, 2)});
    return high == 0 ? 0.0 : double(high - low) / high;
}

double hue(uint32_t rgb) {
    double r = channel(rgb, 0), g = channel(rgb, 1), b = channel(rgb, 2);
    double h = std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b) * 180 / M_PI;
    return h < 0 ? h + 360 : h;
}

double hue_distance(uint32_t a, uint32_t b) {
    double d = std::abs(hue(a) - hue(b));
    return std::min(d, 360 - d);
}

// Whether a cell's colour is black (what the screen shows before the picture).
bool black(const program_test::CellColour& c) {
    if (c.kind == 2) return c.value == 0;
    if (c.kind == 5) return c.value == 0 || c.value == 16;
    return c.value == 0;
}

TEST_F(ProgramTerminalPtyTest, HalfBlocksInTheColoursTheTerminalHas) {
    // A terminal without sixels: the colour sequences are those TERM and
    // COLORTERM say the terminal has; 24-bit ones give the colours exactly,
    // 256-colour ones fixed colours (dithered) whose mean over the middle of
    // an area has the area's hue (within 30 degrees) and is no grey, so that
    // a green stays green.
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        int kind;  // of CellColour: 2, 5 or 16
    };
    const Case cases[] = {
        {{{"TERM", "xterm-direct"}}, 2},
        {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, 2},
        {{{"TERM", "screen"}}, 5},
        {{{"TERM", "screen"}, {"COLORTERM", "truecolor"}}, 5},
        {{{"TERM", "tmux-256color"}}, 5},
        {{{"TERM", "linux"}}, 16},
    };
    magenc::Picture p = area_picture(480);
    write_picture("a.mag", p);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.env[0].second + (k.env.size() > 1 ? " " + k.env[1].second : ""));
        FakeTerminalSetup s;
        s.sixels = false;
        FakeTerminal terminal(s);
        ASSERT_TRUE(start(terminal, {"-i", "-k", "a.mag"}, k.env));
        // The whole picture: its last area (bottom right) drawn too.
        ASSERT_TRUE(terminal.run_until([&] {
            if (terminal.frame_screens().empty()) return false;
            const auto& screen = terminal.frame_screens().back();
            BlockArea a = block_area(screen);
            if (a.bottom < 0) return false;
            const program_test::TerminalCell& last =
                screen[a.bottom - (a.bottom - a.top) / 4][a.right - (a.right - a.left) / 8];
            return last.bg.kind != 0 && !black(last.bg);
        }));
        EXPECT_EQ(terminal.colour_kinds(), std::vector<int>{k.kind});
        const auto& screen = terminal.frame_screens().back();
        BlockArea a = block_area(screen);
        int width = a.right - a.left + 1, height = a.bottom - a.top + 1;
        for (int area = 0; area < 8 && k.kind != 16; ++area) {
            // The middle half of the area, across and down.
            int left = a.left + (area % 4) * width / 4 + width / 16;
            int top = a.top + (area / 4) * height / 2 + height / 8;
            uint32_t want = code_colour(p, area_codes[area]);
            double sum[3] = {0, 0, 0};
            int count = 0;
            for (int r = top; r < top + height / 4; ++r) {
                for (int c = left; c < left + width / 8; ++c) {
                    for (const program_test::CellColour& got : {screen[r][c].fg, screen[r][c].bg}) {
                        ASSERT_EQ(got.kind, k.kind);
                        if (k.kind == 2) {
                            EXPECT_EQ(got.value, want) << "area " << area;
                            continue;
                        }
                        ASSERT_GE(got.value, 16u) << "one of the fixed colours";
                        uint32_t rgb = fixed_colour(got.value);
                        for (int i = 0; i < 3; ++i) sum[i] += channel(rgb, i);
                        ++count;
                    }
                }
            }
            if (k.kind == 2) continue;
            uint32_t mean = 0;
            for (int i = 0; i < 3; ++i)
                mean = mean << 8 | static_cast<uint32_t>(sum[i] / count + 0.5);
            EXPECT_GT(saturation(mean), 0.4) << "area " << area << " mean " << std::hex << mean;
            EXPECT_LE(hue_distance(mean, want), 30)
                << "area " << area << " mean " << std::hex << mean << " want " << want;
        }
        // No frame before the picture: the first one shows it.
        EXPECT_GE(block_area(terminal.frame_screens().front()).top, 0);
        EXPECT_LT(terminal.bytes_before_picture(), 200u);
        terminal.type("\033");
        EXPECT_EQ(terminal.wait_end(), 0);
        EXPECT_FALSE(terminal.scrolled());
    }
}

TEST_F(ProgramTerminalPtyTest, HalfBlocksHaveTheTitleAndCommentUnderThem) {
    // The comment display's text is too small to read in half blocks: the
    // title line (the file name first, then the comment) comes as text right
    // under the picture.
    magenc::Picture p = area_picture(400, "Morning over the lake");
    write_picture("a.mag", p);
    FakeTerminalSetup s;
    s.sixels = false;
    FakeTerminal terminal(s);
    ASSERT_TRUE(start(terminal, {"-k", "a.mag"}, {{"TERM", "xterm-direct"}}));
    std::string comment_row;
    ASSERT_TRUE(terminal.run_until([&] {
        if (terminal.frame_screens().empty()) return false;
        BlockArea a = block_area(terminal.frame_screens().back());
        if (a.bottom < 0) return false;
        return terminal.row_text(a.bottom + 2).find("Morning over the lake") != std::string::npos;
    })) << terminal.row_text(block_area(terminal.cells()).bottom + 2);
    BlockArea a = block_area(terminal.cells());
    EXPECT_EQ(terminal.row_text(a.bottom + 2).rfind("a.mag", 0), 0u)
        << terminal.row_text(a.bottom + 2);
    terminal.type("\033");
    EXPECT_EQ(terminal.wait_end(), 0);
    EXPECT_FALSE(terminal.scrolled());
}

TEST_F(ProgramTerminalPtyTest, WithoutAnAlternateScreenTheScreenIsClearedAtTheEnd) {
    // GNU screen as it comes has no alternate screen: the picture would stay
    // on the user's screen.  It is cleared; the run's text comes after.
    magenc::Picture p = area_picture(480);
    write_picture("a.mag", p);
    for (bool alternate : {false, true}) {
        SCOPED_TRACE(alternate ? "with an alternate screen" : "without");
        FakeTerminalSetup s;
        s.sixels = false;
        s.alternate_screen = alternate;
        FakeTerminal terminal(s);
        // The key script answers the picture's wait with a space (a key typed
        // while it still decodes would be dropped), and the missing file's
        // message comes with a second wait, which ESC answers.
        ASSERT_TRUE(start(terminal, {"-i", "-k", "a.mag", "b.mag"},
                          {{"TERM", "screen"}, {"QUELO_KEYS", "w1:space w2:esc"}}));
        EXPECT_EQ(terminal.wait_end(), 1) << "a file was missing";
        ASSERT_FALSE(terminal.frame_screens().empty());
        EXPECT_GE(block_area(terminal.frame_screens().front()).top, 0) << "the picture was drawn";
        EXPECT_LT(block_area(terminal.cells()).top, 0) << "no half block left";
        bool message = false;
        for (int r = 1; r <= s.rows; ++r)
            message |=
                terminal.row_text(r).find("file 'b.mag' does not exist!") != std::string::npos;
        EXPECT_TRUE(message);
        EXPECT_TRUE(terminal.cursor_shown());
    }
}

}  // namespace
