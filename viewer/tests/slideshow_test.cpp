// SPDX-License-Identifier: GPL-3.0-or-later
// The slide show: path splitting, the extension filter, the clock and the
// waits, and process_argument over real directories.
#include "viewer/slideshow.h"

#include <string>
#include <vector>

#include "common/keyboard.h"
#include "viewer/options.h"
#include "viewer/startup.h"
#include "viewer/tests/viewer_fixture.h"
#include "viewer/tests/wait_cases.h"

namespace {

using viewer_test::ViewerTest;

// The directory part of a word, and whether its name has an extension: a
// word without one is searched with ".m*" added, as the message for a
// missing file shows.
class SplitPathTest : public ViewerTest {};

TEST_F(SplitPathTest, DirectoryAndExtension) {
    struct Case {
        std::string word, directory, rest;
        uint8_t extension;
    };
    const std::vector<Case> cases = {
        {"pict", "", "pict", 0},
        {"pict.mag", "", "pict.mag", 1},
        {"*.*", "", "*.*", 1},
        {"c:pict", "c:", "pict", 0},
        {"a:\\pics\\pict.mki", "a:\\pics\\", "pict.mki", 1},
        {"a:\\pics.old\\pict", "a:\\pics.old\\", "pict", 0},
        {"pics/x.mag", "pics/", "x.mag", 1},
        {"pics.old/pict", "pics.old/", "pict", 0},
        {"/tmp/a\\b/c:d.e", "/tmp/a\\b/c:", "d.e", 1},
        {"pics/", "pics/", "", 0},
        {".\\pict", ".\\", "pict", 0},
        // A Shift-JIS character is one unit: its second byte 5Ch is no separator.
        {"\x95\x5C\\pict", "\x95\x5C\\", "pict", 0},
        {"\x95\x5Cpict", "", "\x95\x5Cpict", 0},
        {"d\x95\x5C.x", "", "d\x95\x5C.x", 1},
        {"a.b\x95\x5C", "", "a.b\x95\x5C", 1},
        {"\x8E\x9A\x95\x5C\\\x95\x5C.mag", "\x8E\x9A\x95\x5C\\", "\x95\x5C.mag", 1},
        // A lead byte at the end ends the walk.
        {"a.b\\c\x95", "a.b\\", "c\x95", 0},
        // A lead byte before a byte that is no trail byte is a byte of its
        // own: "/" and "." after it count.  UTF-8 names that reach the
        // program unchanged keep their directories.
        {"\x95/x", "\x95/", "x", 0},
        {"\x95.mag", "", "\x95.mag", 1},
        {"\xE5\x86\x99\xE7\x9C\x9F/\xE5\x86\x99/b.mag", "\xE5\x86\x99\xE7\x9C\x9F/\xE5\x86\x99/",
         "b.mag", 1},
        {"\xED\x95\x9C/\xED\x95\x9C", "\xED\x95\x9C/", "\xED\x95\x9C", 0},
        // Half-width katakana (A1h-DFh) are single bytes.
        {"\xB1\\x", "\xB1\\", "x", 0},
    };
    start();
    for (const Case& c : cases) {
        char directory[256] = "garbage";
        split_path(c.word.c_str(), directory);
        EXPECT_EQ(std::string(directory), c.directory) << c.word;
        clear_output();
        process_argument(c.word.c_str());
        std::string searched = c.word + (c.extension ? "" : ".m*");
        EXPECT_EQ(output(), "file '" + searched + "' does not exist!\r\n") << c.word;
    }
}

TEST(HasPictureExtension, WholeExtensionInAnyCase) {
    struct Case {
        std::string name;
        uint8_t want;
    };
    const std::vector<Case> cases = {
        {"PICT.MAG", 1}, {"PICT.MKI", 1},
        {"pict.mag", 1}, {"x.Mki", 1},
        {"a.b.MAG", 1},  {"PICT.MAC", 0},
        {"x.magic", 0},  {"x.MAGS", 0},
        {"x.ma", 0},     {"x.mag.txt", 0},
        {"MAG", 0},      {"x.mag.", 0},
        {"x.", 0},       {"long name with spaces.mAg", 1},
        {"x.mkl", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(has_picture_extension(c.name.c_str()), c.want) << c.name;
}

TEST(IsOptionWord, SlashOptionsAndAbsolutePaths) {
    struct Case {
        std::string word;
        uint8_t want;
    };
    const std::vector<Case> cases = {
        {"-k", 1},         {"--", 1},
        {"-/", 1},         {"-a/b", 1},  // a "-" word is always an option word
        {"/k", 1},         {"/w20", 1},
        {"/#260", 1},      {"/kd", 1},
        {"//", 1},         {"///", 1},
        {"/-", 1},         {"/", 1},
        {"/a.mag", 1},     {"/home/me/pics/*.mag", 0},
        {"/tmp/x", 0},     {"//tmp/x.mag", 0},
        {"/./a.mag", 0},   {"/k/m", 0},
        {"/d/", 0},        {"/\x95/x", 0},  // a lead byte does not take the "/" after it
        {"pics/x.mag", 0}, {"x", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(is_option_word(c.word.c_str()), c.want) << c.word;
}

class ClockTest : public ViewerTest {};

TEST_F(ClockTest, TimeOfDayInHundredths) {
    for (int32_t centis : {0, 1, 99, 100, 6000, 360000, 4523456, centis_per_day - 1}) {
        pc::set_clock_centis(centis);
        EXPECT_EQ(time_of_day(), centis);
    }
}

// The virtual clock moves one hundredth with every reading, so a wait of n
// hundredths takes its start reading and then readings until one passes the end.
TEST_F(ClockTest, TimedWaitRunsOutAfterItsCount) {
    struct Case {
        int32_t start;
        int16_t count;
        int32_t readings;
    };
    const std::vector<Case> cases = {
        {100000, 200, 202},
        {100000, 1, 3},
        {100000, 0, 2},
        {centis_per_day - 100, 200, 202},  // midnight passes during the wait
        {centis_per_day - 1, 5, 7},
        {100000, -1, 2},  // negative counts end at once
        {100000, static_cast<int16_t>(32770), 2},
        {100000, static_cast<int16_t>(65530), 2},
        {100000, 32767, 32769},
    };
    for (const Case& c : cases) {
        pc::set_clock_centis(c.start);
        EXPECT_EQ(timed_wait(c.count), 0) << c.count;
        EXPECT_EQ(pc::clock_centis(), (c.start + c.readings) % centis_per_day)
            << c.start << " " << c.count;
    }
}

TEST_F(ClockTest, KeyEndsTheWait) {
    pc::set_clock_centis(5000);
    pc::type_key(0x01, key_esc);
    EXPECT_EQ(timed_wait(200), key_esc);
    EXPECT_EQ(pc::clock_centis(), 5001);  // the start reading only
    EXPECT_EQ(key_available(), 0);
}

TEST_F(ClockTest, ScriptedKeyEndsTheWaitItBegins) {
    std::string error;
    ASSERT_TRUE(pc::load_key_script("a", &error)) << error;
    pc::set_clock_centis(0);
    EXPECT_EQ(timed_wait(30000), 'a');
    EXPECT_EQ(pc::waits_begun(), 1u);
    EXPECT_EQ(pc::clock_centis(), 1);
}

// process_argument over the scratch directory, with the settings at their
// defaults.  Empty files fail to load with "Not enough memory", so each file
// that reaches the loader leaves one line.
class ArgumentTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        start();
    }

    void keys(const std::string& script) {
        std::string error;
        ASSERT_TRUE(pc::load_key_script(script, &error)) << error;
    }

    static std::string lines(int count, const std::string& line) {
        std::string out;
        for (int i = 0; i < count; ++i) out += line + "\r\n";
        return out;
    }
};

TEST_F(ArgumentTest, OptionWordsGoToTheOptions) {
    EXPECT_EQ(process_argument("-k"), 0);
    EXPECT_EQ(settings.key_wait, 1);
    EXPECT_EQ(process_argument("/d"), 0);
    EXPECT_EQ(settings.dither, 1);
    EXPECT_EQ(process_argument("/-"), 0);
    EXPECT_EQ(settings.key_wait, 0);
    EXPECT_EQ(settings.dither, 0);
    EXPECT_EQ(output(), "");
}

TEST_F(ArgumentTest, NameWithoutExtensionMeansThePictureFiles) {
    for (const char* name : {"PICT.MAG", "pict.mki", "Pict.MAC", "PICT.MAGIC", "PICT", "PICTX.MAG"})
        write_file(name, "");
    process_argument("-k");
    EXPECT_EQ(process_argument("pict"), 0);
    EXPECT_EQ(output(), lines(2, "Not enough memory"));
    EXPECT_EQ(pc::waits_begun(), 2u);
    EXPECT_EQ(pc::last_opened_name(), "pict.mki");
}

TEST_F(ArgumentTest, ExplicitExtensionTakesEveryMatch) {
    write_file("a.txt", "");
    write_file("b.mag", "not a picture");
    write_file("c.MAC", "");
    write_file("sub/d.mag", "");  // a directory's files are not matched
    process_argument("-k");
    process_argument("*.*");
    EXPECT_EQ(output(), lines(2, "Not enough memory"));
    EXPECT_EQ(pc::waits_begun(), 3u);  // the unrecognised file is waited after too
}

TEST_F(ArgumentTest, MissingFilesAreNamedAsSearched) {
    struct Case {
        std::string word, out;
    };
    const std::vector<Case> cases = {
        {"nofile", "file 'nofile.m*' does not exist!\r\n"},
        {"nofile.mag", "file 'nofile.mag' does not exist!\r\n"},
        {"pics.old\\pict", "file 'pics.old\\pict.m*' does not exist!\r\n"},
        {"a.b\x95\x5C", "file 'a.b\x95\x5C' does not exist!\r\n"},
        {"x\x95\x5C.y", "file 'x\x95\x5C.y' does not exist!\r\n"},
    };
    for (const Case& c : cases) {
        clear_output();
        EXPECT_EQ(process_argument(c.word.c_str()), 0);
        EXPECT_EQ(output(), c.out) << c.word;
    }
    EXPECT_EQ(pc::waits_begun(), 0u);
}

TEST_F(ArgumentTest, DirectoryPartLeadsTheFoundName) {
    write_file("pics/A.MAG", "");
    write_file("pics.old/B.MKI", "");
    write_file("\x95\x5C/C.MAG", "");
    struct Case {
        std::string word, opened;
    };
    const std::vector<Case> cases = {
        {"pics/*.mag", "A.MAG"},  {"pics\\a", "A.MAG"},      {"pics.old/b", "B.MKI"},
        {"\x95\x5C\\c", "C.MAG"}, {"\x95\x5C/*.*", "C.MAG"},
    };
    for (const Case& c : cases) {
        clear_output();
        EXPECT_EQ(process_argument(c.word.c_str()), 0);
        EXPECT_EQ(output(), "Not enough memory\r\n") << c.word;
        EXPECT_EQ(pc::last_opened_name(), c.opened) << c.word;
    }
}

TEST_F(ArgumentTest, WordsThatDoNotFitAreRefused) {
    struct Case {
        std::string word;
        std::string searched;  // empty: refused
    };
    const std::string n252(252, 'n');
    const std::string dir127 = std::string(126, 'd') + "/";
    const std::string dir128 = std::string(127, 'd') + "/";
    const std::string sjis127 = "\x95\x5C" + std::string(124, 'd') + "\\";
    const std::string sjis128 = "\x95\x5C" + std::string(125, 'd') + "\\";
    const std::vector<Case> cases = {
        {n252, n252 + ".m*"},  // 255 bytes with ".m*"
        {n252 + "n", ""},
        {std::string(251, 'n') + ".mag", std::string(251, 'n') + ".mag"},  // 255 bytes
        {n252 + ".mag", ""},
        {std::string(1000, 'n'), ""},
        {dir127 + "x", dir127 + "x.m*"},
        {dir128 + "x", ""},
        {sjis127 + "x", sjis127 + "x.m*"},
        {sjis128 + "x", ""},
    };
    for (const Case& c : cases) {
        clear_output();
        EXPECT_EQ(process_argument(c.word.c_str()), 0);
        EXPECT_EQ(output(), c.searched.empty() ? "File name too long '" + c.word + "'\r\n"
                                               : "file '" + c.searched + "' does not exist!\r\n")
            << c.word.size();
    }
    EXPECT_EQ(pc::waits_begun(), 0u);
}

TEST_F(ArgumentTest, FoundNamesThatDoNotFitAreRefusedAndWaitedAfter) {
    const std::string dir = std::string(120, 'd') + "/";          // 121 bytes
    const std::string fits = std::string(130, 'f') + ".mag";      // 121 + 134 = 255
    const std::string too_long = std::string(131, 'g') + ".mag";  // 256
    write_file(dir + fits, "");
    write_file(dir + too_long, "");
    process_argument("-k");
    process_argument((dir + "*.mag").c_str());
    EXPECT_EQ(output(), "Not enough memory\r\nFile name too long '" + dir + too_long + "'\r\n");
    EXPECT_EQ(pc::waits_begun(), 2u);
}

TEST_F(ArgumentTest, LongHostNamesAreFoundAndOpened) {
    const std::string name = "a picture with a long name and spaces.Mag";
    write_file(name, "");
    process_argument("a*");
    EXPECT_EQ(output(), "Not enough memory\r\n");
    EXPECT_EQ(pc::last_opened_name(), name);
}

// The wait after each file: what follows three files under each setting.
TEST_F(ArgumentTest, WaitsBetweenFiles) {
    for (const char* name : {"1.mag", "2.mag", "3.mag"}) write_file(name, "");
    for (const wait_cases::Case& c : wait_cases::cases()) {
        SCOPED_TRACE(std::string(c.options) + " '" + c.keys + "'");
        start();
        keys(c.keys);
        process_argument(c.options);
        process_argument("*.mag");
        EXPECT_EQ(output(), lines(c.loaded, "Not enough memory"));
        EXPECT_EQ(pc::waits_begun(), c.waits);
        EXPECT_EQ(abort_requested, c.aborted);
    }
}

TEST_F(ArgumentTest, TimedWaitLastsItsHundredths) {
    write_file("1.mag", "");
    write_file("2.mag", "");
    process_argument("-w3");
    pc::set_clock_centis(1000);
    process_argument("*.mag");
    EXPECT_EQ(pc::clock_centis(), 1000 + 2 * 32);
}

}  // namespace
