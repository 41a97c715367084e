// SPDX-License-Identifier: GPL-3.0-or-later
// QUELO's exit status as a script or a file manager reads it, and the
// message for a file named exactly that holds no picture: 1 when a word
// found no file, a file could not be opened, read or held, or a file named
// exactly is of no known kind; 0 otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decode/tests/mag_pictures.h"
#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using program_test::RunResult;

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string mag_bytes(uint32_t seed) {
    std::vector<uint8_t> bytes = magenc::encode(mag_test::test_picture(0, 0, 64, 32, false, seed));
    return std::string(bytes.begin(), bytes.end());
}

const std::string png_signature = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

class ProgramStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory(
            "status-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        write_bytes(dir + "/a.mag", mag_bytes(1));
        write_bytes(dir + "/b.mki", "MAKI01A ");  // an MKI that holds nothing more
        write_bytes(dir + "/notes.mag", "shopping: rice, tea\n");
        write_bytes(dir + "/x.mag", std::string(png_signature) + std::string(40, '\0'));
        write_bytes(dir + "/empty.mag", "");
        // A picture cut off after half its bytes: it shows the rows it holds.
        std::string whole = mag_bytes(2);
        write_bytes(dir + "/cut.mag", whole.substr(0, whole.size() / 2));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // No title, no ANSI sequences, no waits: the output is the messages alone.
    RunResult quelo(const std::vector<std::string>& words) const {
        std::vector<std::string> args = {"-i", "-a", "-w0"};
        args.insert(args.end(), words.begin(), words.end());
        return program_test::run_quelo(args, {{"QUELO_DISPLAY", "none"}}, dir);
    }

    std::string dir;
};

TEST_F(ProgramStatusTest, StatusAndMessages) {
    struct Case {
        std::vector<std::string> words;
        std::string out;
        int status;
    };
    const std::string unknown_notes = "Unknown file format 'notes.mag'\r\n";
    const std::vector<Case> cases = {
        {{"a.mag"}, "", 0},
        {{"b.mki"}, "", 0},
        {{"cut.mag"}, "", 0},  // a damaged picture counts as shown
        {{"missing.mag"}, "file 'missing.mag' does not exist!\r\n", 1},
        {{"missing"}, "file 'missing.m*' does not exist!\r\n", 1},
        {{"*.xyz"}, "file '*.xyz' does not exist!\r\n", 1},
        {{"notes.mag"}, unknown_notes, 1},
        {{"x.mag"}, "Unknown file format 'x.mag'\r\n", 1},  // a PNG renamed
        {{"empty.mag"}, "Not enough memory\r\n", 1},
        // Reached through a wildcard or the default extension: passed over.
        {{"*.mag"}, "Not enough memory\r\n", 1},  // empty.mag among them
        {{"n*.mag"}, "", 0},
        {{"notes.ma?"}, "", 0},
        {{"notes"}, "", 0},
        {{"a*", "x*"}, "", 0},
        // Mixed lists: one failure is enough, wherever it stands.
        {{"a.mag", "b.mki"}, "", 0},
        {{"missing.mag", "a.mag"}, "file 'missing.mag' does not exist!\r\n", 1},
        {{"a.mag", "notes.mag", "b.mki"}, unknown_notes, 1},
        {{"a.mag", "b.mki", "missing"}, "file 'missing.m*' does not exist!\r\n", 1},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& w : c.words) trace += w + " ";
        RunResult r = quelo(c.words);
        EXPECT_EQ(r.out, c.out) << trace;
        EXPECT_EQ(r.status, c.status) << trace;
        EXPECT_EQ(r.err, "") << trace;
    }
}

TEST_F(ProgramStatusTest, ThePathInTheMessageIsThePathAsBuilt) {
    std::filesystem::create_directories(dir + "/sub");
    std::filesystem::copy_file(dir + "/notes.mag", dir + "/sub/notes.mag");
    RunResult r = quelo({"sub/notes.mag", "sub\\notes.mag"});
    EXPECT_EQ(r.out,
              "Unknown file format 'sub/notes.mag'\r\nUnknown file format 'sub\\notes.mag'\r\n");
    EXPECT_EQ(r.status, 1);
}

// A file the user running QUELO cannot read.  Root reads every file, so as
// root the run is made by another user in a child process.
TEST_F(ProgramStatusTest, UnreadableFile) {
    ASSERT_EQ(::chmod((dir + "/a.mag").c_str(), 0), 0);
    auto check = [this] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        struct Case {
            std::vector<std::string> words;
            int status;
        };
        const Case cases[] = {{{"a.mag"}, 1}, {{"b.mki", "a.mag", "b.mki"}, 1}, {{"b.mki"}, 0}};
        bool ok = true;
        for (const Case& c : cases) {
            RunResult r = quelo(c.words);
            std::string expected = c.status == 0 ? "" : "Cannot open the file 'a.mag'\r\n";
            if (r.status != c.status || r.out != expected) {
                std::fprintf(stderr, "%s: status %d, out '%s'\n", c.words[0].c_str(), r.status,
                             r.out.c_str());
                ok = false;
            }
        }
        _exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

// With -k, as a file manager starts QUELO, the message is on the screen
// while the key wait goes on: the snapshot of the wait shows it in text
// mode (80 x 25 cells of 8 x 16 pixels), one glyph in each cell of the
// message that is not a space, and nothing else.
TEST_F(ProgramStatusTest, MessageOnTheScreenDuringTheKeyWait) {
    std::string shots = dir + "/shots";
    RunResult r =
        program_test::run_quelo({"-k", "notes.mag"}, {{"QUELO_DISPLAY", "png:" + shots}}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unknown file format 'notes.mag'\r\n\033[0m");
    std::vector<std::string> files = program_test::directory_files(shots);
    ASSERT_EQ(files, std::vector<std::string>{"0001-notes.mag.png"});
    program_test::Picture shot;
    ASSERT_TRUE(program_test::read_png(shots + "/" + files[0], shot));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 400);
    const std::string message = "Unknown file format 'notes.mag'";
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            bool lit = false;
            for (int y = row * 16; y < row * 16 + 16; ++y)
                for (int x = column * 8; x < column * 8 + 8; ++x) lit |= shot.at(x, y) != 0;
            bool glyph = row == 0 && column < static_cast<int>(message.size()) &&
                         message[static_cast<size_t>(column)] != ' ';
            EXPECT_EQ(lit, glyph) << "cell " << row << ", " << column;
        }
    }
}

}  // namespace
