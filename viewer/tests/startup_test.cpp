// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO's whole run inside the test process: the usage exit, the adapter
// checks, the working buffers, the environment, the handlers and the end.
#include "viewer/startup.h"

#include <string>
#include <vector>

#include "viewer/quelo.h"
#include "viewer/tests/adapter_cases.h"
#include "viewer/tests/usage_bytes.h"
#include "viewer/tests/viewer_fixture.h"

namespace {

using viewer_test::ViewerTest;

class StartupTest : public ViewerTest {
protected:
    int run(const std::vector<std::string>& args, pc::BootOptions options = {},
            const std::string& script = "") {
        boot(options);
        if (!script.empty()) {
            std::string error;
            EXPECT_TRUE(pc::load_key_script(script, &error)) << error;
        }
        std::vector<std::string> words = {"quelo"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        return quelo_main(static_cast<int>(words.size()), argv.data());
    }

    static pc::BootOptions on(const std::string& adapter) {
        pc::BootOptions options;
        options.adapter = adapter;
        return options;
    }

    static pc::BootOptions with_environment(std::vector<std::string> environment) {
        pc::BootOptions options;
        options.environment = std::move(environment);
        return options;
    }

    static bool bios_called(uint16_t ax, int bx = -1) {
        for (const pc::BiosCall& call : pc::bios_calls())
            if (call.ax == ax && (bx < 0 || call.bx == bx)) return true;
        return false;
    }

    static bool mode_set_called() {
        for (const pc::BiosCall& call : pc::bios_calls())
            if ((call.ax >> 8) == 0x00 || call.ax == 0x4F02) return true;
        return false;
    }
};

TEST_F(StartupTest, UsageWithTheVariable) {
    struct Case {
        std::vector<std::string> environment;
        std::string value_shown;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"QUELO="}, ""},
        {{"PATH=/bin", "QUELO=-k \t-d  pics/*.mag", "HOME=/"}, "-k \t-d  pics/*.mag"},
        {{"QUELOX=1", "XQUELO=2", "quelo=3"}, ""},
        {{"QUELOX=1", "QUELO=yes"}, "yes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run({}, with_environment(c.environment)), 1);
        EXPECT_EQ(output(), usage_bytes + "     set QUELO=" + c.value_shown + "\r\n");
    }
}

TEST_F(StartupTest, UsageLooksAtNoAdapter) {
    pc::BootOptions options = on("cga");
    boot(options);
    pc::log_bios_calls(true);
    char name[] = "quelo";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(quelo_main(1, argv), 1);
    EXPECT_TRUE(pc::bios_calls().empty());
    EXPECT_EQ(output(), usage_bytes + "     set QUELO=\r\n");
}

// An unsuitable adapter ends the run with its message before any mode set
// or VESA call; a suitable one runs to the end.
TEST_F(StartupTest, UnsuitableAdapters) {
    for (const adapter_cases::Case& c : adapter_cases::cases()) {
        SCOPED_TRACE(c.adapter);
        boot(on(c.adapter));
        pc::log_bios_calls(true);
        char name[] = "quelo", word[] = "-k";
        char* argv[] = {name, word, nullptr};
        EXPECT_EQ(quelo_main(2, argv), c.status);
        EXPECT_EQ(output(), c.out);
        if (c.status != 0) {
            EXPECT_FALSE(mode_set_called());
            EXPECT_FALSE(bios_called(0x4F00));
        }
    }
}

TEST_F(StartupTest, EveryWorkingBufferIsNeeded) {
    const uint32_t dither_bytes =
        sizeof(DitherState) + 256 * sizeof(DitherComponents) + 2 * 1024 * sizeof(DitherComponents);
    // In the order they are taken: the VbeInfoBlock, path_directory, the
    // PlaneRow, the RowRing table and rows, the FlagLine, the DitherState.
    const std::vector<uint32_t> sizes = {256,   128, 512,         17 * sizeof(uint8_t*),
                                         17408, 320, dither_bytes};
    uint32_t total = 0;
    for (uint32_t s : sizes) total += s;
    struct Case {
        std::string adapter;
        uint32_t limit;
        bool enough;
    };
    std::vector<Case> cases;
    uint32_t before = 0;
    for (uint32_t s : sizes) {
        cases.push_back({"svga", before + s - 1, false});
        before += s;
    }
    cases.push_back({"svga", total, true});
    // Without a VESA BIOS the VbeInfoBlock goes back at once.
    cases.push_back({"vga", total - 256, true});
    cases.push_back({"vga", total - 257, false});
    for (const Case& c : cases) {
        pc::BootOptions options = on(c.adapter);
        options.memory_limit = c.limit;
        EXPECT_EQ(run({"-k"}, options), c.enough ? 0 : 1) << c.adapter << " " << c.limit;
        EXPECT_EQ(output(), c.enough ? "\033[0m" : "Not enough memory!\r\n")
            << c.adapter << " " << c.limit;
    }
}

TEST_F(StartupTest, NoRoomForTheVbeInfoBlockMeansNoVesaBios) {
    pc::BootOptions options = on("svga");
    options.memory_limit = 200;  // less than the block; path_directory fits
    boot(options);
    pc::log_bios_calls(true);
    char name[] = "quelo", word[] = "-k";
    char* argv[] = {name, word, nullptr};
    EXPECT_EQ(quelo_main(2, argv), 1);
    EXPECT_EQ(output(), "Not enough memory!\r\n");
    EXPECT_FALSE(bios_called(0x4F00));
}

TEST_F(StartupTest, VesaModesNeedTheVesaBios) {
    write_file("p.mki", "MAKI01A ");
    struct Case {
        std::string adapter;
        bool vesa_set;  // else the VGA mode 12h is shown
    };
    for (const Case& c : std::vector<Case>{{"svga", true}, {"vga", false}}) {
        boot(on(c.adapter));
        pc::log_bios_calls(true);
        char name[] = "quelo", w1[] = "-r", w2[] = "-#260", w3[] = "p.mki";
        char* argv[] = {name, w1, w2, w3, nullptr};
        EXPECT_EQ(quelo_main(4, argv), 0);
        EXPECT_EQ(bios_called(0x4F02, 0x0104), c.vesa_set) << c.adapter;
        EXPECT_EQ(bios_called(0x0012), !c.vesa_set) << c.adapter;
    }
}

TEST_F(StartupTest, TheEnd) {
    write_file("p.mki", "MAKI01A ");
    struct Case {
        std::vector<std::string> args;
        uint8_t final_mode;
        std::string out;
        int status;
    };
    const std::vector<Case> cases = {
        {{"-i", "p.mki"}, 0x03, "\033[0m", 0},
        {{"-i", "-r", "p.mki"}, 0x12, "", 0},
        {{"-i", "-a", "p.mki"}, 0x03, "", 0},
        {{"-i", "-r", "-a", "p.mki"}, 0x12, "", 0},
        {{"-i", "-r", "p.mki", "-r"}, 0x03, "\033[0m", 0},
        {{"-k"}, 0x03, "\033[0m", 0},
        {{"nofile"}, 0x03, "file 'nofile.m*' does not exist!\r\n\033[0m", 1},
    };
    for (const Case& c : cases) {
        boot();
        pc::log_bios_calls(true);
        std::vector<std::string> words = {"quelo"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        EXPECT_EQ(quelo_main(static_cast<int>(argv.size()), argv.data()), c.status);
        std::string trace;
        for (const std::string& a : c.args) trace += a + " ";
        EXPECT_EQ(pc::bios_mode(), c.final_mode) << trace;
        EXPECT_EQ(output(), c.out) << trace;
        // The start mode is set again unless -r is in effect.
        const pc::BiosCall& last = pc::bios_calls().back();
        EXPECT_EQ(last.ax == 0x0003, c.final_mode == 0x03) << trace;
    }
}

TEST_F(StartupTest, EnvironmentActsFirst) {
    write_file("a.mki", "MAKI01A ");
    write_file("b.mki", "MAKI01A ");
    write_file("c.mki", "MAKI01A ");
    struct Case {
        std::string variable;
        std::vector<std::string> args;
        std::string script;
        std::string last_opened;
        uint8_t final_mode;
    };
    const std::vector<Case> cases = {
        {"QUELO=-r", {"a.mki"}, "", "a.mki", 0x12},
        {"QUELO=-r", {"-r", "a.mki"}, "", "a.mki", 0x03},  // the same letter cancels out
        {"QUELO= \t-k\t a.mki \t", {"b.mki"}, "", "b.mki", 0x03},
        // ESC in the wait after a file of the variable: nothing more is shown.
        {"QUELO=-k a.mki b.mki", {"c.mki"}, "esc", "a.mki", 0x03},
        {"QUELO=-k a.mki b.mki", {"c.mki"}, "space esc", "b.mki", 0x03},
        {"QUELO=-k a.mki", {"b.mki", "c.mki"}, "space esc", "b.mki", 0x03},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args, with_environment({c.variable}), c.script), 0) << c.variable;
        EXPECT_EQ(pc::last_opened_name(), c.last_opened) << c.variable << " " << c.script;
        EXPECT_EQ(pc::bios_mode(), c.final_mode) << c.variable;
    }
}

TEST_F(StartupTest, CtrlBreakIsIgnored) {
    write_file("a.mki", "MAKI01A ");
    write_file("b.mki", "MAKI01A ");
    EXPECT_EQ(run({"-i", "-k", "*.mki"}, {}, "ctrl-break"), 0);
    EXPECT_EQ(pc::breaks_handled(), 1);
    EXPECT_EQ(pc::last_opened_name(), "b.mki");
    EXPECT_EQ(output(), "\033[0m");
}

TEST_F(StartupTest, DeviceErrorFailsTheSearchAtOnce) {
    write_file("a.mki", "MAKI01A ");
    boot();
    pc::fail_next_device_call();
    char name[] = "quelo", word[] = "a.mki";
    char* argv[] = {name, word, nullptr};
    EXPECT_EQ(quelo_main(2, argv), 1);
    EXPECT_EQ(pc::critical_errors_handled(), 1);
    EXPECT_EQ(output(), "file 'a.mki' does not exist!\r\n\033[0m");
}

}  // namespace
