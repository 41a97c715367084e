// SPDX-License-Identifier: GPL-3.0-or-later
// DOS directory search: wildcards, case, order, what is skipped, long
// names, DOS path forms, and searches running side by side.

#include <string>
#include <vector>

#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::boot;
using machine_test::dos;
using machine_test::ScratchDir;

using Names = std::vector<std::string>;

// Every name find first / find next return for spec, or the error of find
// first; with attribute 10h, directories are marked with a "/" after their
// names.
Names find_all(const std::string& spec, uint16_t* error = nullptr, uint16_t attribute = 0x20) {
    pc::FindRecord record{};
    dos(0x1A00, 0, 0, 0, &record);
    Names names;
    pc::Regs r = dos(0x4E00, 0, attribute, 0, const_cast<char*>(spec.c_str()));
    if (error != nullptr) *error = r.carry ? r.ax : 0;
    while (!r.carry && names.size() < 100) {
        bool directory = (record.attribute & 0x10) != 0;
        EXPECT_EQ(record.attribute & ~0x01, directory ? 0x10 : 0x20) << record.name;
        names.push_back(std::string(record.name) + (directory ? "/" : ""));
        r = dos(0x4F00);
    }
    if (!names.empty()) {
        EXPECT_EQ(r.ax, pc::dos_no_more_files) << spec;
    }
    return names;
}

class DosFind : public ::testing::Test {
protected:
    void SetUp() override {
        boot();
        for (const char* name : {"PICT.MAG", "pict.mki", "Pict.mac", "other.mag", "README", "x.m",
                                 "a.b.mag", ".hidden.mag", "pictmag"})
            dir_.file(name);
        dir_.dir("dir.mag");
        dir_.dir("sub");
        dir_.file("sub/inner.mag");
    }
    std::string in_dir(const std::string& pattern) const { return dir_.path() + "/" + pattern; }
    ScratchDir dir_;
};

TEST_F(DosFind, MatchesLikeDosInNameOrder) {
    struct Case {
        const char* pattern;
        Names found;
    };
    const Case cases[] = {
        {"*.*",
         {"PICT.MAG", "Pict.mac", "README", "a.b.mag", "other.mag", "pict.mki", "pictmag", "x.m"}},
        {"pict.m*", {"PICT.MAG", "Pict.mac", "pict.mki"}},
        {"PICT.MAG", {"PICT.MAG"}},
        {"*.mag", {"PICT.MAG", "a.b.mag", "other.mag"}},
        {"*", {"README", "pictmag"}},  // no dot: names without an extension
        {"*.m?", {"x.m"}},             // ? matches nothing at the end of a part
        {"*.m??", {"PICT.MAG", "Pict.mac", "a.b.mag", "other.mag", "pict.mki", "x.m"}},
        {"?ict.mag", {"PICT.MAG"}},
        {"p?ct.?a?", {"PICT.MAG", "Pict.mac"}},
        {"?pict.mag", {}},  // ? in the middle needs a character
        {"a.*", {}},        // the split is at the last dot: the base of a.b.mag is a.b
        {"a.b.*", {"a.b.mag"}},
        {"*mag", {"pictmag"}},
        {"p*t*", {"pictmag"}},
    };
    for (const Case& c : cases) EXPECT_EQ(find_all(in_dir(c.pattern)), c.found) << c.pattern;
}

TEST_F(DosFind, RecordHoldsSizeAndAttribute) {
    dir_.file("sized.bin", std::string(1234, 'z'));
    pc::FindRecord record{};
    dos(0x1A00, 0, 0, 0, &record);
    std::string spec = in_dir("SIZED.BIN");
    ASSERT_FALSE(dos(0x4E00, 0, 0x20, 0, spec.data()).carry);
    EXPECT_STREQ(record.name, "sized.bin");
    EXPECT_EQ(record.size, 1234u);
    EXPECT_EQ(record.attribute, 0x20);
    EXPECT_GE(record.date >> 9, 0) << "years since 1980";
}

TEST_F(DosFind, Errors) {
    struct Case {
        std::string spec;
        uint16_t error;
    };
    const Case cases[] = {
        {in_dir("nothing.*"), pc::dos_file_not_found},
        {in_dir("dir.mag"), pc::dos_file_not_found},  // directories are not found
        {in_dir(".hidden.mag"), pc::dos_file_not_found},
        {in_dir("nodir/*.*"), pc::dos_path_not_found},
        {in_dir("README/*.*"), pc::dos_path_not_found},
    };
    for (const Case& c : cases) {
        uint16_t error = 0;
        EXPECT_EQ(find_all(c.spec, &error), Names{}) << c.spec;
        EXPECT_EQ(error, c.error) << c.spec;
    }
    EXPECT_EQ(dos(0x4F00).ax, pc::dos_no_more_files) << "find next after a failed search";
}

// Attribute 10h: directories come with the files, marked as such; "." and
// ".." only when named.
TEST_F(DosFind, DirectoriesWithAttribute10h) {
    struct Case {
        std::string spec;
        Names found;
    };
    const Case cases[] = {
        {in_dir("*.mag"), {"PICT.MAG", "a.b.mag", "dir.mag/", "other.mag"}},
        {in_dir("s*"), {"sub/"}},
        {in_dir("sub"), {"sub/"}},
        {in_dir("SUB"), {"sub/"}},
        {in_dir("README"), {"README"}},
        {in_dir("."), {"./"}},
        {dir_.path() + "/sub/..", {"../"}},
        {dir_.path() + "/sub/.", {"./"}},
        {in_dir("nothing"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(find_all(c.spec, nullptr, 0x10), c.found) << c.spec;
}

TEST_F(DosFind, DosPathForms) {
    const std::string sjis_dir = "\x95\x5C";  // second byte 5Ch is not a separator
    dir_.dir(sjis_dir);
    dir_.file(sjis_dir + "/kanji.mag");
    std::string long_name = std::string(250, 'L') + ".mag";
    dir_.file(long_name);
    EXPECT_EQ(find_all(dir_.path() + "\\sub\\*.mag"), Names{"inner.mag"});
    EXPECT_EQ(find_all(dir_.path() + "/sub\\*.*"), Names{"inner.mag"});
    EXPECT_EQ(find_all(dir_.path() + "\\" + sjis_dir + "\\*.mag"), Names{"kanji.mag"});
    EXPECT_EQ(find_all(in_dir("L*.MAG")), Names{long_name});
}

TEST_F(DosFind, SearchesInTwoRecordsGoOnIndependently) {
    pc::FindRecord first{}, second{};
    std::string spec_a = in_dir("pict.m*"), spec_b = dir_.path() + "/sub/*.*";
    dos(0x1A00, 0, 0, 0, &first);
    ASSERT_FALSE(dos(0x4E00, 0, 0x20, 0, spec_a.data()).carry);
    dos(0x1A00, 0, 0, 0, &second);
    ASSERT_FALSE(dos(0x4E00, 0, 0x20, 0, spec_b.data()).carry);
    EXPECT_EQ(dos(0x4F00).ax, pc::dos_no_more_files);
    dos(0x1A00, 0, 0, 0, &first);
    ASSERT_FALSE(dos(0x4F00).carry);
    EXPECT_STREQ(first.name, "Pict.mac");
    EXPECT_STREQ(second.name, "inner.mag");
}

}  // namespace
