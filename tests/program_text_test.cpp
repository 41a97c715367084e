// SPDX-License-Identifier: GPL-3.0-or-later
// What a person reads on the terminal QUELO runs in with QUELO_DISPLAY=none
// or png:DIR: the console's text in UTF-8, one line per line, the cursor
// moves turned into line breaks and indentation, a final line break; while
// a pipe gets the exact bytes the program wrote.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs build/quelo in cwd with standard input, output and error on a new
// pseudo-terminal that passes bytes unchanged (no CR added to a line feed);
// what the terminal received, and the exit status.
program_test::RunResult run_on_terminal(const std::vector<std::string>& args, const Env& env,
                                        const std::string& cwd) {
    program_test::RunResult result;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return result;
    if (pid == 0) {
        termios t{};
        tcgetattr(STDIN_FILENO, &t);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "HOME=/tmp"};
        for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_strings = {program_test::program_path("quelo")};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : argv_strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            result.out.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program and its terminal are gone
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class ProgramTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory(
            "text-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        magenc::Picture p;
        p.width = 16;
        p.height = 8;
        p.palette.assign(16, {0, 0, 0});
        p.pixels.assign(16 * 8, 1);
        p.user = "\x8e\x52\x93\x63";                                         // 山田
        p.comment = "\x93\xfa\x96\x7b\x8c\xea\r\n  second line\r\n   last";  // 日本語
        picture = p;
        std::vector<uint8_t> bytes = magenc::encode(p);
        std::ofstream(dir + "/a.mag", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string dir;
    magenc::Picture picture;
};

TEST_F(ProgramTextTest, TerminalGetsTextAndPipeGetsTheBytes) {
    // The title: the path, " : ", then the file's text from its signature:
    // "MAKI02  ", the machine code, the user name padded to 18 bytes; then
    // the comment's lines, placed by cursor moves on the screen.  After the
    // picture, a missing file named in Shift-JIS (あ.mag).
    const std::string user_utf8 = "\xe5\xb1\xb1\xe7\x94\xb0";
    const std::string padding(18 - picture.user.size(), ' ');
    const std::string text = "a.mag : MAKI02  " + picture.machine + user_utf8 + padding +
                             "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n"
                             "  second line\n"
                             "   last\n"
                             "file '\xe3\x81\x82.mag' does not exist!\n";
    const std::string missing = "\x82\xa0.mag";
    struct Case {
        const char* what;
        Env env;
    };
    const std::vector<Case> cases = {
        {"none", {{"QUELO_DISPLAY", "none"}}},
        {"png", {{"QUELO_DISPLAY", "png:" + dir + "/shots"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program_test::RunResult on_terminal = run_on_terminal({"-k", "a.mag", missing}, c.env, dir);
        EXPECT_EQ(on_terminal.out, text);
        EXPECT_EQ(on_terminal.status, 1);

        // The same run into a pipe: the program's own bytes, Shift-JIS and
        // escape sequences, each line feed as CR LF.
        program_test::RunResult piped =
            program_test::run_quelo({"-k", "a.mag", missing}, c.env, dir);
        EXPECT_EQ(piped.status, 1);
        const std::string title = "a.mag : MAKI02  " + picture.machine + picture.user + padding;
        EXPECT_NE(piped.out.find(title), std::string::npos) << piped.out;
        EXPECT_NE(piped.out.find("\x93\xfa\x96\x7b\x8c\xea"), std::string::npos);
        EXPECT_NE(piped.out.find("\033["), std::string::npos);
        EXPECT_NE(piped.out.find("file '" + missing + "' does not exist!\r\n"), std::string::npos);
        EXPECT_EQ(piped.out.substr(piped.out.size() - 4), "\033[0m");
    }
}

// A line without its line feed at the end of the run (no wait after the
// picture shows the comment's last line before) still ends with one, and a
// run with nothing to say writes nothing.
TEST_F(ProgramTextTest, FinalLineBreak) {
    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"-i", "-w0", "a.mag"}, ""},
        {{"-w0", "a.mag"},
         "a.mag : MAKI02  " + picture.machine + "\xe5\xb1\xb1\xe7\x94\xb0" +
             std::string(18 - picture.user.size(), ' ') +
             "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n  second line\n   last\n"},
    };
    for (const Case& c : cases) {
        program_test::RunResult r = run_on_terminal(c.args, {{"QUELO_DISPLAY", "none"}}, dir);
        EXPECT_EQ(r.out, c.text) << c.args[0];
        EXPECT_EQ(r.status, 0) << c.args[0];
    }
}

}  // namespace
