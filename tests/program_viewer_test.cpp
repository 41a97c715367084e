// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO as a program: its exact output bytes and exit status for the usage
// text, the adapter checks, the options, the environment variable, the
// directory search, the waits and keys, and the loader's messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"
#include "viewer/tests/adapter_cases.h"
#include "viewer/tests/mode_cases.h"
#include "viewer/tests/usage_bytes.h"
#include "viewer/tests/wait_cases.h"

namespace {

using program_test::RunResult;
using Env = std::vector<std::pair<std::string, std::string>>;

const std::string reset_attributes = "\033[0m";
const std::string no_memory = "Not enough memory\r\n";

// The status of a run whose lines (all but the final attribute reset) each
// report a file that failed: 1 when there is one, else 0.
int status_after(const std::string& out) {
    return out.find("\r\n") == std::string::npos ? 0 : 1;
}

std::string repeat(int count, const std::string& text) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

class ProgramViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = program_test::fresh_directory(
            std::string("viewer-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    void write_file(const std::string& name, const std::string& bytes) const {
        std::filesystem::path p = std::filesystem::path(directory_) / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs quelo in the scratch directory without a display.
    RunResult quelo(const std::vector<std::string>& args, const std::string& keys = "",
                    const std::string& adapter = "svga", const Env& more = {}) const {
        Env env = {{"QUELO_DISPLAY", "none"}, {"QUELO_ADAPTER", adapter}};
        if (!keys.empty()) env.push_back({"QUELO_KEYS", keys});
        env.insert(env.end(), more.begin(), more.end());
        return program_test::run_quelo(args, env, directory_);
    }

    std::string directory_;
};

TEST_F(ProgramViewerTest, UsageText) {
    struct Case {
        std::string adapter;
        Env env;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"svga", {}, ""},
        {"svga", {{"QUELO", ""}}, ""},
        {"svga", {{"QUELO", "-k  \t-d pics/*.mag"}}, "-k  \t-d pics/*.mag"},
        {"cga", {{"QUELO", "-r"}}, "-r"},  // the adapter is not examined
        {"mono", {}, ""},
    };
    for (const Case& c : cases) {
        RunResult r = quelo({}, "", c.adapter, c.env);
        EXPECT_EQ(r.status, 1) << c.shown;
        EXPECT_EQ(r.out, usage_bytes + "     set QUELO=" + c.shown + "\r\n") << c.shown;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ProgramViewerTest, Adapters) {
    for (const adapter_cases::Case& c : adapter_cases::cases()) {
        RunResult r = quelo({"-k"}, "", c.adapter);
        EXPECT_EQ(r.status, c.status) << c.adapter;
        EXPECT_EQ(r.out, c.out) << c.adapter;
    }
}

// The mode each choice of options shows a picture in, seen as the size of
// the screen snapshot taken when the wait after the picture begins.
TEST_F(ProgramViewerTest, ModeOptions) {
    write_file("p.mki", "MAKI01A ");
    for (const mode_cases::Case& c : mode_cases::cases()) {
        std::string shots = program_test::fresh_directory("viewer-shots");
        std::vector<std::string> args;
        for (const std::string& w : c.words) args.push_back("-" + w);
        args.push_back("-w1");
        args.push_back("p.mki");
        RunResult r = program_test::run_quelo(
            args, {{"QUELO_DISPLAY", "png:" + shots}, {"QUELO_ADAPTER", c.adapter}}, directory_);
        std::string trace = std::string(c.adapter) + ":";
        for (const std::string& o : args) trace += " " + o;
        EXPECT_EQ(r.status, 0) << trace;
        std::vector<std::string> files = program_test::directory_files(shots);
        ASSERT_FALSE(files.empty()) << trace;
        EXPECT_EQ(files[0], "0001-p.mki.png") << trace;
        program_test::Picture picture;
        ASSERT_TRUE(program_test::read_png(shots + "/" + files[0], picture)) << trace;
        EXPECT_EQ(picture.width, c.width) << trace;
        EXPECT_EQ(picture.height, c.height) << trace;
        std::filesystem::remove_all(shots);
    }
}

// After a reset, -# alone brings back a VESA mode with its own geometry: a
// white 16x4 picture at the top left of 1024x768 keeps its rows.
TEST_F(ProgramViewerTest, VesaModeAfterAResetKeepsItsGeometry) {
    magenc::Picture picture;
    picture.width = 16;
    picture.height = 4;
    picture.palette.assign(16, {0, 0, 0});
    picture.palette[15] = {255, 255, 255};
    picture.pixels.assign(16 * 4, 15);
    std::vector<uint8_t> mag = magenc::encode(picture);
    write_file("p.mag", std::string(mag.begin(), mag.end()));
    std::string shots = program_test::fresh_directory("viewer-vesa-reset");
    RunResult r = program_test::run_quelo({"-#260", "--", "-#", "-a", "-i", "-w1", "p.mag"},
                                          {{"QUELO_DISPLAY", "png:" + shots}}, directory_);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> files = program_test::directory_files(shots);
    ASSERT_FALSE(files.empty());
    program_test::Picture shot;
    ASSERT_TRUE(program_test::read_png(shots + "/" + files[0], shot));
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(shot.at(0, y), 0xFFFFFFu) << y;
        EXPECT_EQ(shot.at(15, y), 0xFFFFFFu) << y;
        EXPECT_EQ(shot.at(16, y), 0u) << y;
    }
    EXPECT_EQ(shot.at(0, 4), 0u);
    std::filesystem::remove_all(shots);
}

TEST_F(ProgramViewerTest, TheEndOfTheRun) {
    write_file("p.mki", "MAKI01A ");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"-w0", "-i", "p.mki"}, reset_attributes}, {{"-w0", "-i", "-r", "p.mki"}, ""},
        {{"-w0", "-i", "-A", "p.mki"}, ""},         {{"-w0", "-r", "-r"}, reset_attributes},
        {{"-w0", "-ra", "--"}, reset_attributes},
    };
    for (const Case& c : cases) {
        RunResult r = quelo(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out) << c.args[2];
    }
}

TEST_F(ProgramViewerTest, EnvironmentWordsComeFirst) {
    for (const char* name : {"a.mag", "b.mag"}) write_file(name, "");
    struct Case {
        std::string variable;
        std::vector<std::string> args;
        std::string keys;
        std::string out;
    };
    const std::vector<Case> cases = {
        {" \t-a\t\t  nofile \t ", {"-k"}, "", "file 'nofile.m*' does not exist!\r\n"},
        {"-k\t\ta.mag", {"b.mag"}, "", repeat(2, no_memory) + reset_attributes},
        {"-a -a", {"-w0"}, "", reset_attributes},
        // ESC after the variable's file: the command line is not looked at.
        {"-k a.mag", {"b.mag", "nofile"}, "esc", no_memory + reset_attributes},
        {"-k a.mag nofile", {"b.mag"}, "esc", no_memory + reset_attributes},
    };
    for (const Case& c : cases) {
        RunResult r = quelo(c.args, c.keys, "svga", {{"QUELO", c.variable}});
        EXPECT_EQ(r.status, status_after(c.out)) << c.variable;
        EXPECT_EQ(r.out, c.out) << c.variable;
    }
}

TEST_F(ProgramViewerTest, FileSpecifications) {
    for (const char* name :
         {"PICT.MAG", "pict.mki", "Pict.MAC", "PICT.MAGIC", "pics/X.MAG", "pics.old/Y.mag",
          "\x95\x5C/Z.MAG", "a picture with a rather long name.Mag"})
        write_file(name, "");
    struct Case {
        std::string word, out;
    };
    const std::vector<Case> cases = {
        {"pict", repeat(2, no_memory)},
        {"PICT.MAC", no_memory},
        {"nopict", "file 'nopict.m*' does not exist!\r\n"},
        {"nopict.mag", "file 'nopict.mag' does not exist!\r\n"},
        {"pics/*.mag", no_memory},
        {"pics\\x", no_memory},
        {"pics.old/y", no_memory},
        {"pics.old\\nopict", "file 'pics.old\\nopict.m*' does not exist!\r\n"},
        {"\x95\x5C\\z", no_memory},
        {"no.dir\x95\x5C", "file 'no.dir\x95\x5C' does not exist!\r\n"},
        {"a*", no_memory},
    };
    for (const Case& c : cases) {
        RunResult r = quelo({"-w0", "-a", c.word});
        EXPECT_EQ(r.status, status_after(c.out)) << c.word;
        EXPECT_EQ(r.out, c.out) << c.word;
    }
}

TEST_F(ProgramViewerTest, NamesTooLong) {
    const std::string dir = std::string(120, 'd') + "/";
    write_file(dir + std::string(130, 'f') + ".mag", "");  // 255 bytes with its directory
    write_file(dir + std::string(131, 'g') + ".mag", "");  // 256
    write_file("x.mag", "");
    struct Case {
        std::vector<std::string> args;
        std::string keys, out;
    };
    const std::string word300(300, 'w');
    const std::vector<Case> cases = {
        {{"-a", word300, "x"}, "", "File name too long '" + word300 + "'\r\n" + no_memory},
        {{"-a", std::string(127, 'd') + "/x"},
         "",
         "File name too long '" + std::string(127, 'd') + "/x'\r\n"},
        {{"-a", std::string(126, 'd') + "/x"},
         "",
         "file '" + std::string(126, 'd') + "/x.m*' does not exist!\r\n"},
        // A found name that does not fit is waited after like a failed file.
        {{"-a", "-k", dir + "*", "x"},
         "space esc",
         no_memory + "File name too long '" + dir + std::string(131, 'g') + ".mag'\r\n"},
    };
    for (const Case& c : cases) {
        RunResult r = quelo(c.args, c.keys);
        EXPECT_EQ(r.status, status_after(c.out));
        EXPECT_EQ(r.out, c.out) << c.args[1].size();
    }
}

// Three files that each fail with one line; which of them are reached.
TEST_F(ProgramViewerTest, WaitsAndKeys) {
    for (const char* name : {"1.mag", "2.mag", "3.mag"}) write_file(name, "");
    for (const wait_cases::Case& c : wait_cases::cases()) {
        RunResult r = quelo({c.options, "-a", "*.mag"}, c.keys);
        std::string trace = std::string(c.options) + " '" + c.keys + "'";
        EXPECT_EQ(r.status, 1) << trace;  // every file fails
        EXPECT_EQ(r.out, repeat(c.loaded, no_memory)) << trace;
    }
}

// TAB or ESC while a picture is decoded: no wait follows it.
TEST_F(ProgramViewerTest, KeysDuringAPicture) {
    magenc::Picture picture;
    picture.width = 64;
    picture.height = 64;
    picture.palette.assign(16, {0, 0, 0});
    for (int i = 0; i < 16; ++i) picture.palette[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), 0};
    picture.pixels.resize(64 * 64);
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = uint8_t(i * 5 % 16);
    std::vector<uint8_t> mag = magenc::encode(picture);
    write_file("1.mag", std::string(mag.begin(), mag.end()));
    write_file("2.mag", "");
    write_file("3.mag", "");
    struct Case {
        std::string keys;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"esc", ""},                // the wait after the picture
        {"p2:tab esc", no_memory},  // TAB: no wait, the ESC ends the wait after 2
        {"p2:esc", ""},             // ESC: nothing more
        {"p2:a esc", ""},           // other keys do not stop the picture
    };
    for (const Case& c : cases) {
        RunResult r = quelo({"-k", "-a", "-i", "*.mag"}, c.keys);
        EXPECT_EQ(r.status, status_after(c.out)) << c.keys;
        EXPECT_EQ(r.out, c.out) << c.keys;
    }
}

TEST_F(ProgramViewerTest, LoaderMessages) {
    write_file("a.mag", "");
    write_file("b\\c.mag", "MAKI01A ");  // a host name DOS cannot reach
    write_file("d.mag", "MAKI02  no end of text");
    write_file("e.mag", "maki02  \x1A");
    write_file("f.mag", "");
    struct Case {
        std::string keys, out;
    };
    const std::vector<Case> cases = {
        {"", no_memory + "Cannot open the file 'b\\c.mag'\r\n" + no_memory},
        // Each file is waited after, whatever became of it.
        {"space esc", no_memory + "Cannot open the file 'b\\c.mag'\r\n"},
        {"space space space esc", no_memory + "Cannot open the file 'b\\c.mag'\r\n"},
        {"space space space space esc",
         no_memory + "Cannot open the file 'b\\c.mag'\r\n" + no_memory},
    };
    for (const Case& c : cases) {
        RunResult r = quelo({"-k", "-a", "*.mag"}, c.keys);
        EXPECT_EQ(r.status, 1) << c.keys;
        EXPECT_EQ(r.out, c.out) << c.keys;
    }
}

}  // namespace
