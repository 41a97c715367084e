// SPDX-License-Identifier: GPL-3.0-or-later
// The option words: defaults, every letter of the table, the numbers, the
// Super VGA rules, and the words of the environment variable.
#include "viewer/options.h"

#include <string>
#include <vector>

#include "display/vbe_query.h"
#include "display/video_bios.h"
#include "viewer/tests/mode_cases.h"
#include "viewer/tests/viewer_fixture.h"

namespace {

using viewer_test::ViewerTest;

class OptionsTest : public ViewerTest {
protected:
    // The machine and the records as start-up leaves them before the first word.
    void start(const std::string& adapter = "svga") {
        pc::BootOptions options;
        options.adapter = adapter;
        ViewerTest::start(options);
    }

    void words(const std::vector<std::string>& list) {
        for (const std::string& w : list) parse_options(w.c_str());
    }
};

// Every letter given, then the reset: each option back to its default, the
// mode number kept, the Super VGA facts of the mode the words chose gone.
TEST_F(OptionsTest, ResetClearsEverythingAndStoresTheDefaults) {
    struct Case {
        std::string adapter;
        uint16_t svga_mode;  // chosen before the reset, kept by it
        uint16_t height;
    };
    // svga-split: windows A and B; svga-4k: a granularity of 4 KB.
    for (const Case& c :
         std::vector<Case>{{"svga-split", 262, 480}, {"svga-4k", 260, 480}, {"ega", 106, 350}}) {
        start(c.adapter);
        words({"#" + std::to_string(c.svga_mode), "kdmvoirae", "p2s2t50w5"});
        ASSERT_EQ(settings.force_ega, 1);
        parse_options("-");
        SCOPED_TRACE(c.adapter + " " + std::to_string(c.svga_mode));
        EXPECT_EQ(settings.wait_centis, 200);
        EXPECT_EQ(settings.portion, 1);
        EXPECT_EQ(settings.scroll_mode, 0);
        EXPECT_EQ(settings.tone, 100);
        EXPECT_EQ(settings.svga, 0);
        EXPECT_EQ(settings.svga_mode, c.svga_mode);
        EXPECT_EQ(settings.use_ansi, 1);
        EXPECT_EQ(settings.key_wait, 0);
        EXPECT_EQ(settings.clear_screen, 1);
        EXPECT_EQ(settings.show_comment, 1);
        EXPECT_EQ(settings.mono, 0);
        EXPECT_EQ(settings.reverse, 0);
        EXPECT_EQ(settings.dither, 0);
        EXPECT_EQ(settings.keep_screen, 0);
        EXPECT_EQ(settings.force_ega, 0);
        EXPECT_EQ(screen.wanted_mode, 0x12);
        EXPECT_EQ(screen.width, 640);
        EXPECT_EQ(screen.height, c.height);
        EXPECT_EQ(screen.svga_width, 800);
        EXPECT_EQ(screen.svga_height, 600);
        EXPECT_EQ(screen.win_granularity_kb, 64);
        EXPECT_EQ(screen.win_size_kb, 64);
        EXPECT_EQ(screen.read_window, 0);
        EXPECT_EQ(screen.write_window, 0);
    }
}

// The fields the plain letters change, compared after a list of words.
struct Fields {
    uint16_t wait_centis = 200;
    uint16_t portion = 1;
    uint8_t scroll_mode = 0;
    uint8_t tone = 100;
    uint8_t use_ansi = 1, key_wait = 0, clear_screen = 1, show_comment = 1;
    uint8_t mono = 0, reverse = 0, dither = 0, keep_screen = 0;
};

Fields current_fields() {
    Fields f;
    f.wait_centis = settings.wait_centis;
    f.portion = settings.portion;
    f.scroll_mode = settings.scroll_mode;
    f.tone = settings.tone;
    f.use_ansi = settings.use_ansi;
    f.key_wait = settings.key_wait;
    f.clear_screen = settings.clear_screen;
    f.show_comment = settings.show_comment;
    f.mono = settings.mono;
    f.reverse = settings.reverse;
    f.dither = settings.dither;
    f.keep_screen = settings.keep_screen;
    return f;
}

void expect_fields(const Fields& want, const Fields& got) {
    EXPECT_EQ(got.wait_centis, want.wait_centis);
    EXPECT_EQ(got.portion, want.portion);
    EXPECT_EQ(got.scroll_mode, want.scroll_mode);
    EXPECT_EQ(got.tone, want.tone);
    EXPECT_EQ(got.use_ansi, want.use_ansi);
    EXPECT_EQ(got.key_wait, want.key_wait);
    EXPECT_EQ(got.clear_screen, want.clear_screen);
    EXPECT_EQ(got.show_comment, want.show_comment);
    EXPECT_EQ(got.mono, want.mono);
    EXPECT_EQ(got.reverse, want.reverse);
    EXPECT_EQ(got.dither, want.dither);
    EXPECT_EQ(got.keep_screen, want.keep_screen);
}

TEST_F(OptionsTest, LettersOfTheTable) {
    struct Case {
        std::vector<std::string> words;  // without the leading "-"
        Fields want;
    };
    auto with = [](auto change) {
        Fields f;
        change(f);
        return f;
    };
    const std::vector<Case> cases = {
        {{"a"}, with([](Fields& f) { f.use_ansi = 0; })},
        {{"a", "a"}, with([](Fields&) {})},
        {{"d"}, with([](Fields& f) { f.dither = 1; })},
        {{"D"}, with([](Fields& f) { f.dither = 1; })},
        {{"i"}, with([](Fields& f) { f.show_comment = 0; })},
        {{"K"}, with([](Fields& f) { f.key_wait = 1; })},
        {{"kk"}, with([](Fields&) {})},
        {{"m"}, with([](Fields& f) { f.mono = 1; })},
        {{"o"}, with([](Fields& f) { f.clear_screen = 0; })},
        {{"r"}, with([](Fields& f) { f.keep_screen = 1; })},
        {{"v"}, with([](Fields& f) { f.reverse = 1; })},
        {{"p0"}, with([](Fields& f) { f.portion = 0; })},
        {{"p2"}, with([](Fields& f) { f.portion = 2; })},
        {{"p0", "p"}, with([](Fields& f) { f.portion = 0; })},
        {{"p3"}, with([](Fields&) {})},
        {{"s1"}, with([](Fields& f) { f.scroll_mode = 1; })},
        {{"S2"}, with([](Fields& f) { f.scroll_mode = 2; })},
        {{"s2", "s7"}, with([](Fields& f) { f.scroll_mode = 2; })},
        {{"t50"}, with([](Fields& f) { f.tone = 50; })},
        {{"t0"}, with([](Fields& f) { f.tone = 0; })},
        {{"t100"}, with([](Fields&) {})},
        {{"t50", "t150"}, with([](Fields& f) { f.tone = 50; })},
        {{"t50", "t"}, with([](Fields& f) { f.tone = 50; })},
        {{"w25"}, with([](Fields& f) { f.wait_centis = 250; })},
        {{"k", "w25"}, with([](Fields& f) { f.wait_centis = 250; })},
        {{"k", "w"}, with([](Fields&) {})},
        {{"w37", "w"}, with([](Fields& f) { f.wait_centis = 370; })},
        {{"w0"}, with([](Fields& f) { f.wait_centis = 0; })},
        {{"w7000"}, with([](Fields& f) { f.wait_centis = 4464; })},
        {{"w6553"}, with([](Fields& f) { f.wait_centis = 65530; })},
        {{"w6554"}, with([](Fields& f) { f.wait_centis = 4; })},
        {{"w5k"}, with([](Fields& f) {
             f.wait_centis = 50;
             f.key_wait = 1;
         })},
        {{"kd"}, with([](Fields& f) {
             f.key_wait = 1;
             f.dither = 1;
         })},
        {{"k-m"}, with([](Fields& f) { f.mono = 1; })},
        {{"m", "t50", "-"}, with([](Fields&) {})},
        {{"m", "t50", "/"}, with([](Fields&) {})},
        {{"dk/v"}, with([](Fields& f) { f.reverse = 1; })},
        {{"x"}, with([](Fields&) {})},
        {{"xyz!"}, with([](Fields&) {})},
        // A double-byte character is never an option letter, whatever its second byte.
        {{"\x82k"}, with([](Fields&) {})},
        {{"\x82kd"}, with([](Fields& f) { f.dither = 1; })},
        {{"\xE0m"}, with([](Fields&) {})},
        {{"d\x82"}, with([](Fields& f) { f.dither = 1; })},
        // A lead byte before a byte that cannot end a character is a byte of
        // its own: the "-" or "/" after it still resets.
        {{"m\x82/"}, with([](Fields&) {})},
        {{"k\x9F-"}, with([](Fields&) {})},
        {{"\xFC"
          "1d"},
         with([](Fields& f) { f.dither = 1; })},
        // A byte of 80h or above ends a number.
        {{"w3\xB1"}, with([](Fields& f) { f.wait_centis = 30; })},
        {{"t5\x82"
          "0"},
         with([](Fields& f) { f.tone = 5; })},
    };
    for (const Case& c : cases) {
        start();
        words(c.words);
        std::string trace;
        for (const std::string& w : c.words) trace += "-" + w + " ";
        SCOPED_TRACE(trace);
        expect_fields(c.want, current_fields());
        EXPECT_EQ(output(), "");
    }
}

TEST_F(OptionsTest, TogglesTurnAnyNonzeroValueToZero) {
    start();
    settings.dither = 2;
    settings.use_ansi = 7;
    parse_options("da");
    EXPECT_EQ(settings.dither, 0);
    EXPECT_EQ(settings.use_ansi, 0);
}

TEST_F(OptionsTest, ParseOptionsStopsAtTheEndOfTheWord) {
    for (const std::string w : {"kd", "w25", "#A260", "#", "t", "\x82"}) {
        start();
        EXPECT_EQ(parse_options(w.c_str()), w.c_str() + w.size()) << w;
    }
}

TEST_F(OptionsTest, ParseNumber) {
    struct Case {
        std::string text;
        uint16_t want;
        size_t stop;
    };
    const std::vector<Case> cases = {
        {"123x", 123, 3},
        {"0", 0, 1},
        {"", 777, 0},
        {"x5", 777, 0},
        {"-5", 777, 0},
        {"65535", 65535, 5},
        {"65536", 0, 5},
        {"70000", 4464, 5},
        {"\xB1"
         "5",
         777, 0},
        {"0042", 42, 4},
    };
    for (const Case& c : cases) {
        uint16_t value = 777;
        const char* stop = parse_number(c.text.c_str(), &value);
        EXPECT_EQ(value, c.want) << c.text;
        EXPECT_EQ(stop, c.text.c_str() + c.stop) << c.text;
    }
}

// The Super VGA option on the default adapter (VESA BIOS with the modes
// 102h 800x600, 104h 1024x768, 106h 1280x1024) and on a VGA without one.
TEST_F(OptionsTest, SuperVgaRules) {
    struct Case {
        std::string adapter;
        std::vector<std::string> words;
        uint16_t svga, svga_mode;
        uint16_t svga_width, svga_height;
        uint16_t wanted_mode, width, height;  // the geometry left by the words
    };
    const std::vector<Case> cases = {
        // Without a number: toggled, and the geometry is not recomputed.
        {"svga", {"#"}, 1, 106, 800, 600, 0x12, 640, 480},
        {"svga", {"#", "#"}, 0, 106, 800, 600, 0x12, 640, 480},
        {"svga", {"#A"}, 0, 106, 800, 600, 0x12, 640, 480},
        {"svga", {"#", "#a"}, 0, 106, 800, 600, 0x12, 640, 480},
        {"svga", {"#65535"}, 1, 106, 800, 600, 0x12, 640, 480},
        // A BIOS number: 800x600 whatever it is.
        {"svga", {"#106"}, 1, 106, 800, 600, 106, 800, 600},
        {"svga", {"#100"}, 1, 100, 800, 600, 100, 800, 600},
        {"svga", {"#", "#100"}, 1, 100, 800, 600, 100, 800, 600},
        // A VESA number: the mode's own size.
        {"svga", {"#258"}, 1, 258, 800, 600, 258, 800, 600},
        {"svga", {"#260"}, 1, 260, 1024, 768, 260, 1024, 768},
        {"svga", {"#A260"}, 1, 260, 1024, 768, 260, 1024, 768},
        {"svga", {"#262"}, 1, 262, 1280, 1024, 262, 1280, 1024},
        {"svga", {"#262", "#100"}, 1, 100, 800, 600, 100, 800, 600},
        // Refused (not listed, no VESA BIOS): the VGA mode, silently.
        {"svga", {"#300"}, 0, 0x12, 640, 480, 0x12, 640, 480},
        {"vga", {"#260"}, 0, 0x12, 640, 480, 0x12, 640, 480},
        {"vga", {"#100"}, 1, 100, 800, 600, 100, 800, 600},
        // Without a VGA the Super VGA settings are ignored.
        {"ega", {"#100"}, 1, 100, 800, 600, 0x10, 640, 350},
        // The reset keeps the mode number whole; -# then turns it on again
        // with the mode's own facts.
        {"svga", {"#260", "-"}, 0, 260, 800, 600, 0x12, 640, 480},
        {"svga", {"#260", "-", "#"}, 1, 260, 1024, 768, 0x12, 640, 480},
        {"svga", {"#100", "-", "#"}, 1, 100, 800, 600, 0x12, 640, 480},
    };
    for (const Case& c : cases) {
        start(c.adapter);
        words(c.words);
        std::string trace = c.adapter + ":";
        for (const std::string& w : c.words) trace += " -" + w;
        SCOPED_TRACE(trace);
        EXPECT_EQ(settings.svga, c.svga);
        EXPECT_EQ(settings.svga_mode, c.svga_mode);
        EXPECT_EQ(screen.svga_width, c.svga_width);
        EXPECT_EQ(screen.svga_height, c.svga_height);
        EXPECT_EQ(screen.wanted_mode, c.wanted_mode);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
        EXPECT_EQ(output(), "");
    }
}

TEST_F(OptionsTest, VesaModeWindowsComeFromTheModeAndGoBackWithTheReset) {
    start("svga-split");  // window A reads only, window B writes only
    parse_options("#260");
    EXPECT_EQ(screen.read_window, 0);
    EXPECT_EQ(screen.write_window, 1);
    parse_options("-");
    EXPECT_EQ(screen.read_window, 0);
    EXPECT_EQ(screen.write_window, 0);
    parse_options("#");
    EXPECT_EQ(screen.read_window, 0);
    EXPECT_EQ(screen.write_window, 1);
}

// The mode the words choose, as the loader enters it for the next picture.
TEST_F(OptionsTest, ModeTheWordsChoose) {
    for (const mode_cases::Case& c : mode_cases::cases()) {
        std::string trace = std::string(c.adapter) + ":";
        for (const std::string& w : c.words) trace += " -" + w;
        SCOPED_TRACE(trace);
        start(c.adapter);
        words(c.words);
        ASSERT_EQ(screen.current_mode, 0);
        enter_video_mode();
        EXPECT_EQ(screen.current_mode, c.mode);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
        if (c.mode > 0xFF) {
            EXPECT_EQ(pc::vesa_mode(), c.mode);
        } else {
            EXPECT_EQ(pc::bios_mode(), c.mode);
        }
    }
}

TEST_F(OptionsTest, EnvironmentWords) {
    struct Case {
        std::string value;
        Fields want;
        std::string out;
    };
    auto with = [](auto change) {
        Fields f;
        change(f);
        return f;
    };
    const std::string pad(250, ' ');
    const std::vector<Case> cases = {
        {"", Fields{}, ""},
        {" \t  ", Fields{}, ""},
        {" \t-k \t\t -t80\t-d  ", with([](Fields& f) {
             f.key_wait = 1;
             f.tone = 80;
             f.dither = 1;
         }),
         ""},
        {"-m\tnofile  -v", with([](Fields& f) {
             f.mono = 1;
             f.reverse = 1;
         }),
         "file 'nofile.m*' does not exist!\r\n"},
        // Longer than the copy: the words that fit whole are kept.
        {"-m" + pad + "-dk", with([](Fields& f) {  // 255 characters
             f.mono = 1;
             f.dither = 1;
             f.key_wait = 1;
         }),
         ""},
        {"-m" + pad + "-dk -v", with([](Fields& f) {
             f.mono = 1;
             f.dither = 1;
             f.key_wait = 1;
         }),
         ""},
        {"-m" + pad + "-dkv", with([](Fields& f) { f.mono = 1; }), ""},
        {"-m" + pad + "-d\t" + std::string(300, 'x'), with([](Fields& f) {
             f.mono = 1;
             f.dither = 1;
         }),
         ""},
        {std::string(400, 'x'), Fields{}, ""},
    };
    for (const Case& c : cases) {
        start();
        apply_environment(c.value.c_str());
        SCOPED_TRACE("'" + c.value + "'");
        expect_fields(c.want, current_fields());
        EXPECT_EQ(output(), c.out);
    }
}

}  // namespace
