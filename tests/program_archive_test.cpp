// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures inside LZH and ZIP archives, as a user hands them to QUELO: an
// archive is a folder of its members (alone on the command line, walked
// into with wildcards, with the default extension, in the QUELO variable),
// members' names reach the title as a Japanese DOS holds them, and bad
// archives lose nothing but the bad member.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/tests/archive_writer.h"
#include "archive/tests/open_file_limit.h"
#include "archive/tests/shared_files.h"
#include "tests/program_runner.h"
#include "tools/magenc/magenc.h"

namespace {

using archive_writer::LzhMember;
using archive_writer::ZipMember;
using program_test::RunResult;
using Names = std::vector<std::string>;

const std::string hyo = "\x95\x5C", so = "\x83\x5C";  // 表 ソ: trail byte 5Ch
const std::string hyo_utf8 = "\xE8\xA1\xA8", so_utf8 = "\xE3\x82\xBD";

void write_bytes(const std::string& path, const archive_writer::Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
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

// The paths of the pictures a run showed, in order, as their title lines
// name them.
Names titles(const std::string& out) {
    Names paths;
    for (std::size_t at = out.find(" : MAKI0"); at != std::string::npos;
         at = out.find(" : MAKI0", at + 1)) {
        std::size_t start = out.rfind("\r\n", at);
        if (start != std::string::npos) paths.push_back(out.substr(start + 2, at - start - 2));
    }
    return paths;
}

// What a run said, in order: each picture's path from its title, and the
// loader's messages, each followed by "|".
std::string events(const std::string& out) {
    std::vector<std::pair<std::size_t, std::string>> found;
    for (std::size_t at = out.find(" : MAKI0"); at != std::string::npos;
         at = out.find(" : MAKI0", at + 1)) {
        std::size_t start = out.rfind("\r\n", at);
        if (start != std::string::npos)
            found.push_back({at, out.substr(start + 2, at - start - 2)});
    }
    for (const char* message : {"Read error '", "Cannot open the file '"}) {
        for (std::size_t at = out.find(message); at != std::string::npos;
             at = out.find(message, at + 1)) {
            std::size_t end = out.find('\'', at + std::strlen(message));
            found.push_back({at, out.substr(at, end + 1 - at)});
        }
    }
    for (std::size_t at = out.find("Not enough memory"); at != std::string::npos;
         at = out.find("Not enough memory", at + 1))
        found.push_back({at, "Not enough memory"});
    std::sort(found.begin(), found.end());
    std::string said;
    for (const auto& [at, text] : found) said += text + "|";
    return said;
}

class ProgramArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = program_test::fresh_directory(
            "archive-" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    RunResult quelo(const std::vector<std::string>& words,
                    std::vector<std::pair<std::string, std::string>> env = {}) const {
        std::vector<std::string> args = {"-a", "-w0"};
        args.insert(args.end(), words.begin(), words.end());
        env.push_back({"QUELO_DISPLAY", "none"});
        return program_test::run_quelo(args, env, dir);
    }

    std::string dir;
};

TEST_F(ProgramArchiveTest, AnArchiveIsAFolderOfItsPictures) {
    // LZH at the three header levels, names as stored (code page 932).
    write_bytes(dir + "/pics.lzh",
                archive_writer::lzh({{"sunset.mag", mag_of_colour(0, 255, 0), 0},
                                     {"SUNSET.MKI", mki, 1},
                                     {hyo + so + ".mag", mag_of_colour(255, 0, 0), 2},
                                     {"sub\\inner.mki", mki, 0},
                                     {"readme.txt", "text", 1},
                                     {"notes.mag", "not a picture", 2},
                                     {"a.mag", mag_of_colour(0, 0, 255), 1}}));
    // ZIP: a name with the UTF-8 flag, one in code page 932 without it.
    write_bytes(dir + "/pics.zip",
                archive_writer::zip({{so_utf8 + ".mki", mki, true, true},
                                     {hyo + ".mag", mag_of_colour(255, 0, 0), false, true},
                                     {"sunset.mag", mag_of_colour(0, 255, 0)}}));
    // RAR 4: "表示" (95h 5Ch 8Eh A6h) as stored, no separator in it.
    write_bytes(dir + "/pics.rar",
                archive_writer::rar({{hyo + "\x8E\xA6.MAG", mki}, {"b.mki", mki}}));
    // Found by content: an LZH archive under another name.
    std::filesystem::copy_file(dir + "/pics.lzh", dir + "/pictures.bin");

    struct Case {
        std::vector<std::string> words;
        Names shown;
        std::string quelo_variable = "";
    };
    const Case cases[] = {
        {{"pics.lzh"},
         {"pics.lzh/SUNSET.MKI", "pics.lzh/a.mag", "pics.lzh/sunset.mag",
          "pics.lzh/" + hyo + so + ".mag"}},
        {{"pics.lzh/"},
         {"pics.lzh/SUNSET.MKI", "pics.lzh/a.mag", "pics.lzh/sunset.mag",
          "pics.lzh/" + hyo + so + ".mag"}},
        {{"pics.lzh/*.mag"},
         {"pics.lzh/a.mag", "pics.lzh/sunset.mag", "pics.lzh/" + hyo + so + ".mag"}},
        {{"pics.lzh\\" + hyo + so + ".MAG"}, {"pics.lzh\\" + hyo + so + ".mag"}},
        {{"pics.lzh\\*.MKI"}, {"pics.lzh\\SUNSET.MKI"}},
        {{"pics.lzh/sub/*.mki"}, {"pics.lzh/sub/inner.mki"}},
        {{"pics.lzh/sub"}, {"pics.lzh/sub/inner.mki"}},
        {{"pics.lzh/sunset"}, {"pics.lzh/SUNSET.MKI", "pics.lzh/sunset.mag"}},
        {{"pictures.bin/a"}, {"pictures.bin/a.mag"}},
        {{"pics.zip"},
         {"pics.zip/sunset.mag", "pics.zip/" + so + ".mki", "pics.zip/" + hyo + ".mag"}},
        {{"pics.rar"}, {"pics.rar/b.mki", "pics.rar/" + hyo + "\x8E\xA6.MAG"}},
        {{dir + "/pics.zip/*.m*"},
         {dir + "/pics.zip/sunset.mag", dir + "/pics.zip/" + so + ".mki",
          dir + "/pics.zip/" + hyo + ".mag"}},
        {{}, {"pics.zip/sunset.mag", "pics.lzh/a.mag"}, "-a -w0 pics.zip/sunset pics.lzh/a"},
    };
    for (const Case& c : cases) {
        std::string said = c.words.empty() ? "QUELO=" + c.quelo_variable : c.words[0];
        std::vector<std::pair<std::string, std::string>> env;
        if (!c.quelo_variable.empty()) env.push_back({"QUELO", c.quelo_variable});
        RunResult r = c.words.empty() ? program_test::run_quelo(
                                            {"-w0"}, {{"QUELO_DISPLAY", "none"}, env[0]}, dir)
                                      : quelo(c.words, env);
        EXPECT_EQ(titles(r.out), c.shown) << said << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << said << "\n" << r.out;
    }
}

TEST_F(ProgramArchiveTest, ThePictureInsideIsThePictureEncoded) {
    // Red (palette entry 1 of green, red, blue) and blue, in an LZH and a ZIP.
    write_bytes(dir + "/p.lzh", archive_writer::lzh({{"RED.MAG", mag_of_colour(0, 255, 0), 1}}));
    write_bytes(dir + "/p.zip",
                archive_writer::zip({{"blue.mag", mag_of_colour(0, 0, 255), false, true}}));
    std::string shots = dir + "/shots";
    RunResult r =
        program_test::run_quelo({"-i", "p.lzh", "p.zip"}, {{"QUELO_DISPLAY", "png:" + shots}}, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    Names files = program_test::directory_files(shots);
    ASSERT_EQ(files, (Names{"0001-RED.MAG.png", "0002-blue.mag.png"}));
    const uint32_t colour[] = {0xFF0000, 0x0000FF};
    for (std::size_t i = 0; i < files.size(); ++i) {
        program_test::Picture picture;
        ASSERT_TRUE(program_test::read_png(shots + "/" + files[i], picture));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(picture.at(x, y), colour[i]) << files[i] << " " << x << "," << y;
        EXPECT_EQ(picture.at(16, 0), 0u);
        EXPECT_EQ(picture.at(0, 8), 0u);
    }
}

TEST_F(ProgramArchiveTest, BadMembersFailAloneAndTheShowGoesOn) {
    LzhMember bad{"B.MAG", mag_of_colour(0, 255, 0), 1};
    bad.bad_crc = true;
    LzhMember bomb{"C.MAG", mag_of_colour(0, 255, 0), 2};
    bomb.claimed_size = 0xFFFFFFF0;                         // an archive bomb: 4 GB claimed
    LzhMember big{"D.MAG", std::string(20 << 20, 'x'), 0};  // 20 MB, more than the DOS unpacks
    ZipMember zip_bad{"b.mag", mag_of_colour(0, 255, 0), false, true};
    zip_bad.bad_crc = true;
    write_bytes(dir + "/bad.lzh",
                archive_writer::lzh(
                    {{"A.MAG", mag_of_colour(0, 0, 255), 0}, bad, bomb, big, {"E.MAG", mki, 0}}));
    write_bytes(dir + "/bad.zip", archive_writer::zip({{"a.mag", mki}, zip_bad, {"c.mag", mki}}));
    archive_writer::RarMember rar_bad{"B.MAG", mag_of_colour(0, 255, 0)};
    rar_bad.bad_crc = true;
    write_bytes(dir + "/bad.rar", archive_writer::rar({{"A.MAG", mki}, rar_bad, {"C.MAG", mki}}));
    // Cut inside its second member: the first is whole.
    archive_writer::Bytes whole = archive_writer::lzh(
        {{"A.MAG", mki, 0}, {"B.MAG", mag_of_colour(0, 255, 0), 0}, {"C.MAG", mki, 0}});
    write_bytes(dir + "/cut.lzh",
                archive_writer::Bytes(whole.begin(), whole.begin() + 24 + 5 + 8 + 40));
    // Names that would leave the archive stay inside it.
    write_bytes(dir + "/escape.lzh",
                archive_writer::lzh({{"..\\..\\x.mag", mki, 0}, {"\\abs\\y.mki", mki, 1}}));
    std::ofstream(dir + "/x.mag") << "not the archive's";

    struct Case {
        std::string word;
        std::string out;  // the lines, titles shortened to their paths
        int status;
    };
    const Case cases[] = {
        {"bad.lzh",
         "bad.lzh/A.MAG|Read error 'bad.lzh/B.MAG'|Not enough memory|Not enough "
         "memory|bad.lzh/E.MAG|",
         1},
        {"bad.zip", "bad.zip/a.mag|Read error 'bad.zip/b.mag'|bad.zip/c.mag|", 1},
        {"bad.rar", "bad.rar/A.MAG|Read error 'bad.rar/B.MAG'|bad.rar/C.MAG|", 1},
        {"cut.lzh", "cut.lzh/A.MAG|Read error 'cut.lzh/B.MAG'|", 1},
        {"escape.lzh", "escape.lzh/x.mag|", 0},
        {"escape.lzh/abs", "escape.lzh/abs/y.mki|", 0},
    };
    for (const Case& c : cases) {
        RunResult r = quelo({c.word});
        std::string lines = events(r.out);
        EXPECT_EQ(lines, c.out) << c.word << "\n" << r.out;
        EXPECT_EQ(r.status, c.status) << c.word;
    }
}

// More archives named than the process may hold files open (`ulimit -n
// 1024`): every picture in them is shown.
TEST_F(ProgramArchiveTest, MoreArchivesThanOpenFiles) {
    std::vector<std::string> words;
    Names shown;
    for (int i = 0; i < 1100; ++i) {
        std::string name = std::to_string(10000 + i) + (i % 2 ? ".zip" : ".lzh");
        write_bytes(dir + "/" + name, i % 2 ? archive_writer::zip({{"A.MKI", mki}})
                                            : archive_writer::lzh({{"A.MKI", mki, i % 3}}));
        words.push_back(name);
        shown.push_back(name + "/A.MKI");
    }
    RunResult r;
    {
        OpenFileLimit limit(1024);
        r = quelo(words);
    }
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 1000);
    EXPECT_TRUE(titles(r.out) == shown) << titles(r.out).size() << " shown";
}

TEST_F(ProgramArchiveTest, TheRealArchivesPictureIsTheSameAsUnpacked) {
    std::string lsp = shared_files::real_picture("LSP.LZH");
    std::string title = shared_files::real_picture("TITLE.MAG");
    if (lsp.empty() || title.empty())
        GTEST_SKIP() << "../shared/real-pictures/LSP.LZH or TITLE.MAG is not there";
    std::filesystem::create_directories(dir + "/unpacked");
    std::filesystem::copy_file(title, dir + "/unpacked/TITLE.MAG");
    std::filesystem::copy_file(lsp, dir + "/LSP.LZH");
    program_test::Picture shown[2];
    const char* words[] = {"LSP.LZH", "unpacked"};
    for (int i = 0; i < 2; ++i) {
        std::string shots = dir + "/shots" + std::to_string(i);
        RunResult r =
            program_test::run_quelo({"-i", words[i]}, {{"QUELO_DISPLAY", "png:" + shots}}, dir);
        ASSERT_EQ(r.status, 0) << words[i] << "\n" << r.out;
        Names files = program_test::directory_files(shots);
        ASSERT_EQ(files, Names{"0001-TITLE.MAG.png"}) << words[i];
        ASSERT_TRUE(program_test::read_png(shots + "/" + files[0], shown[i]));
    }
    EXPECT_EQ(shown[0].width, shown[1].width);
    EXPECT_EQ(shown[0].height, shown[1].height);
    EXPECT_TRUE(shown[0].rgb == shown[1].rgb);
}

}  // namespace
