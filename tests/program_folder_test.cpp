// SPDX-License-Identifier: GPL-3.0-or-later
// Folders and names as a file manager or a shell hands them to QUELO: a
// folder shows its MAG and MKI pictures in name order, a file without an
// extension is shown when the default extension finds nothing, and a path
// is converted to code page 932 part by part.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using program_test::RunResult;
using Names = std::vector<std::string>;

void write_bytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A 16x8 MAG picture of one colour (palette entry 1: green, red, blue).
std::string mag_of_colour(uint8_t g, uint8_t r, uint8_t b) {
    magenc::Picture p;
    p.width = 16;
    p.height = 8;
    p.palette.assign(16, {0, 0, 0});
    p.palette[1] = {g, r, b};
    p.pixels.assign(16 * 8, 1);
    std::vector<uint8_t> bytes = magenc::encode(p);
    return std::string(bytes.begin(), bytes.end());
}

const std::string mki = "MAKI01A ";  // an MKI file that holds nothing more

// Japanese names in UTF-8, as the host holds them.
const std::string photos = "\xE5\x86\x99\xE7\x9C\x9F";                // 写真
const std::string old_ones = "\xE5\x8F\xA4\xE3\x81\x84\xE7\xB5\xB5";  // 古い絵
const std::string summer = "\xE5\xA4\x8F";                            // 夏
const std::string winter = "\xE5\x86\xAC";                            // 冬
const std::string memo = "\xE3\x83\xA1\xE3\x83\xA2";                  // メモ
const std::string smile = "\xF0\x9F\x98\x80";  // an emoji, not in code page 932

// The paths of the pictures a run showed, in order, as their title lines
// name them: each title is a line feed, the path, " : " and the text of the
// file from its signature "MAKI0".
Names titles(const std::string& out) {
    Names paths;
    for (std::size_t at = out.find(" : MAKI0"); at != std::string::npos;
         at = out.find(" : MAKI0", at + 1)) {
        std::size_t start = out.rfind("\r\n", at);
        if (start != std::string::npos) paths.push_back(out.substr(start + 2, at - start - 2));
    }
    return paths;
}

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory(
            "folder-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs QUELO in cwd (relative to dir) without waits or ANSI sequences.
    RunResult quelo(const std::vector<std::string>& words, const std::string& cwd = "") const {
        std::vector<std::string> args = {"-a", "-w0"};
        args.insert(args.end(), words.begin(), words.end());
        return program_test::run_quelo(args, {{"QUELO_DISPLAY", "none"}}, dir + "/" + cwd);
    }

    std::string dir;
};

TEST_F(ProgramFolderTest, FolderShowsItsPicturesInNameOrder) {
    const std::string folder = photos + "/" + old_ones;
    // Each picture's host name and its name in code page 932.
    struct Picture {
        std::string host, dos;
        bool operator<(const Picture& other) const { return host < other.host; }
    };
    std::vector<Picture> pictures = {
        {summer + ".mag", "\x89\xC4.mag"},
        {winter + ".MKI", "\x93\x7E.MKI"},
        {"b.Mag", "b.Mag"},
        {"a.mki", "a.mki"},
    };
    write_bytes(dir + "/" + folder + "/" + pictures[0].host, mag_of_colour(0, 255, 0));
    write_bytes(dir + "/" + folder + "/" + pictures[1].host, mki);
    write_bytes(dir + "/" + folder + "/" + pictures[2].host, mag_of_colour(255, 0, 0));
    write_bytes(dir + "/" + folder + "/" + pictures[3].host, mki);
    // Passed over in silence: other extensions, a non-picture with a
    // picture's extension, a subfolder and its pictures.
    write_bytes(dir + "/" + folder + "/" + memo + ".txt", "text");
    write_bytes(dir + "/" + folder + "/notes.mag", "not a picture");
    write_bytes(dir + "/" + folder + "/c.mac", mki);
    write_bytes(dir + "/" + folder + "/sub/inner.mag", mki);
    std::filesystem::create_directories(dir + "/" + folder + "/sub.mag");
    std::sort(pictures.begin(), pictures.end());  // name order: the host names'

    const std::string dos_folder = "\x8E\xCA\x90\x5E/\x8C\xC3\x82\xA2\x8A\x47";  // 写真/古い絵
    struct Case {
        std::string word, cwd;
        std::string directory;  // the paths' directory part, in code page 932
    };
    const Case cases[] = {
        {folder, "", dos_folder + "/"},
        {folder + "/", "", dos_folder + "/"},
        {folder + "//", "", dos_folder + "//"},
        {photos + "\\" + old_ones, "", "\x8E\xCA\x90\x5E\\\x8C\xC3\x82\xA2\x8A\x47\\"},
        {dir + "/" + folder, "", dir + "/" + dos_folder + "/"},
        {".", folder, "./"},
        {"./", folder, "./"},
        {old_ones, photos, "\x8C\xC3\x82\xA2\x8A\x47/"},
        {"..", folder + "/sub", "../"},
        {"../../" + old_ones, folder + "/sub", "../../\x8C\xC3\x82\xA2\x8A\x47/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + " in " + c.cwd);
        Names expected;
        for (const Picture& p : pictures) expected.push_back(c.directory + p.dos);
        RunResult r = quelo({c.word}, c.cwd);
        EXPECT_EQ(titles(r.out), expected) << r.out;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ProgramFolderTest, FolderWithoutPictures) {
    write_bytes(dir + "/empty/notes.txt", "text");
    write_bytes(dir + "/other/notes.mag", "not a picture");
    struct Case {
        std::string word, out;
        int status;
    };
    const Case cases[] = {
        {"empty", "file 'empty/*.m*' does not exist!\r\n", 1},
        {"empty/", "file 'empty/*.m*' does not exist!\r\n", 1},
        {"other", "", 0},  // a non-picture found in a folder is passed over
        {"none/", "file 'none/.m*' does not exist!\r\n", 1},
    };
    for (const Case& c : cases) {
        RunResult r = quelo({c.word});
        EXPECT_EQ(r.out, c.out) << c.word;
        EXPECT_EQ(r.status, c.status) << c.word;
    }
}

// A file named without an extension opens when the default extension finds
// nothing; when it does find pictures, they are what is shown.
TEST_F(ProgramFolderTest, FileWithoutAnExtension) {
    write_bytes(dir + "/sunset", mag_of_colour(0, 255, 0));
    write_bytes(dir + "/pics/" + summer, mki);
    write_bytes(dir + "/notes", "not a picture");
    write_bytes(dir + "/both", mki);
    write_bytes(dir + "/both.mki", mki);
    struct Case {
        std::string word;
        Names shown;      // the title paths, in code page 932
        std::string out;  // without titles
        int status;
    };
    const Case cases[] = {
        {"sunset", {"sunset"}, "", 0},
        {"SUNSET", {"sunset"}, "", 0},
        {"pics/" + summer, {"pics/\x89\xC4"}, "", 0},
        {"both", {"both.mki"}, "", 0},
        {"notes", {}, "Unknown file format 'notes'\r\n", 1},
        {"nothing", {}, "file 'nothing.m*' does not exist!\r\n", 1},
        {"sun*", {}, "file 'sun*.m*' does not exist!\r\n", 1},  // a wildcard: no second search
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(quelo({c.word}).out), c.shown) << c.word;
        RunResult r = quelo({"-i", c.word});
        EXPECT_EQ(r.out, c.out) << c.word;
        EXPECT_EQ(r.status, c.status) << c.word;
    }
}

// The title names the path in code page 932: a folder whose name holds a
// character the code page lacks is passed on as it is, and the folders
// around it are converted all the same.
TEST_F(ProgramFolderTest, PathsConvertPartByPart) {
    const std::string path = photos + "/" + smile + "/" + summer + ".mki";
    write_bytes(dir + "/" + path, mki);
    const std::string dos_path = "\x8E\xCA\x90\x5E/" + smile + "/\x89\xC4.mki";
    RunResult r = program_test::run_quelo({"-a", "-w0", path}, {{"QUELO_DISPLAY", "none"}}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("\r\n" + dos_path + " : MAKI01A ", 0), 0u) << r.out;
    // The folder itself, and the same through the QUELO variable.
    r = program_test::run_quelo({"-a", "-w0", photos + "/" + smile}, {{"QUELO_DISPLAY", "none"}},
                                dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("\r\n" + dos_path + " : MAKI01A ", 0), 0u) << r.out;
    r = program_test::run_quelo({"-w0"}, {{"QUELO_DISPLAY", "none"}, {"QUELO", "-a -w0 " + path}},
                                dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("\r\n" + dos_path + " : MAKI01A ", 0), 0u) << r.out;
}

}  // namespace
