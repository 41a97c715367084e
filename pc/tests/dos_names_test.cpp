// SPDX-License-Identifier: GPL-3.0-or-later
// Host names on the DOS side: searches return names as a Japanese DOS holds
// them (code page 932, or the host's bytes when they do not convert), and
// every such name finds its host file again, also in a directory path.

#include <string>
#include <vector>

#include "pc/system.h"
#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::boot;
using machine_test::dos;
using machine_test::ScratchDir;

using Names = std::vector<std::string>;

const std::string photo = "\xE5\x86\x99\xE7\x9C\x9F";  // 写真
const std::string photo_932 = "\x8E\xCA\x90\x5E";
const std::string wave = "\xE3\x80\x9C";  // 〜 (U+301C): to 8160h, which reads back as U+FF5E
const std::string wave_932 = "\x81\x60";
const std::string korean = "\xED\x95\x9C";  // 한: not in code page 932
const std::string raw = "\x95";             // not UTF-8: a lead byte alone

Names find_all(const std::string& spec, uint16_t* error = nullptr) {
    pc::FindRecord record{};
    dos(0x1A00, 0, 0, 0, &record);
    Names names;
    pc::Regs r = dos(0x4E00, 0, 0x20, 0, const_cast<char*>(spec.c_str()));
    if (error != nullptr) *error = r.carry ? r.ax : 0;
    while (!r.carry && names.size() < 100) {
        names.push_back(record.name);
        r = dos(0x4F00);
    }
    return names;
}

// The bytes of the file a DOS path opens, or "error N".
std::string contents(const std::string& dos_path) {
    pc::Regs r = dos(0x3D00, 0, 0, 0, const_cast<char*>(dos_path.c_str()));
    if (r.carry) return "error " + std::to_string(r.ax);
    uint16_t handle = r.ax;
    std::string bytes(64, '\0');
    r = dos(0x3F00, handle, 64, 0, bytes.data());
    bytes.resize(r.carry ? 0 : r.ax);
    dos(0x3E00, handle);
    return bytes;
}

class DosNames : public ::testing::Test {
protected:
    void SetUp() override {
        boot();
        dir_.dir(photo);
        dir_.file(photo + "/" + photo + ".mag", "kanji in kanji");
        dir_.file(photo + "/" + wave + ".mag", "wave dash");
        dir_.file(photo + "/" + korean + ".mag", "hangul");
        dir_.dir(raw);
        dir_.file(raw + "/" + photo + ".mag", "kanji in a raw directory");
        dir_.file(raw + "/a.mag", "a in a raw directory");
        dir_.file("x.mag", "lower");
        dir_.file("X.MAG", "upper");
        dir_.file("Mixed.Mag", "mixed");
    }
    std::string at(const std::string& dos_name) const { return dir_.path() + "/" + dos_name; }
    ScratchDir dir_;
};

TEST_F(DosNames, SearchesReturnTheDosForm) {
    EXPECT_EQ(find_all(at(photo_932 + "\\*.mag")),
              (Names{wave_932 + ".mag", photo_932 + ".mag", korean + ".mag"}));
    EXPECT_EQ(find_all(at(raw + "/*.*")), (Names{"a.mag", photo_932 + ".mag"}));
    // Wildcards match the DOS form: "?" is one byte of it.
    EXPECT_EQ(find_all(at(photo_932 + "/??.mag")), (Names{wave_932 + ".mag"}));
    EXPECT_EQ(find_all(at(photo_932 + "/" + photo_932.substr(0, 2) + "*")), Names{});
    EXPECT_EQ(find_all(at(photo_932 + "/" + photo_932.substr(0, 2) + "*.*")),
              (Names{photo_932 + ".mag"}));
}

TEST_F(DosNames, PlainNamesAreLookedUpDirectlyAndThenMatched) {
    struct Case {
        std::string name;
        Names found;
    };
    const Case cases[] = {
        // The name as it stands: the one file, not its other-case twin.
        {"x.mag", {"x.mag"}},
        {"X.MAG", {"X.MAG"}},
        // No file of that exact name: DOS's case-blind match.
        {"mixed.mag", {"Mixed.Mag"}},
        {"MIXED.MAG", {"Mixed.Mag"}},
        {photo_932 + "/" + photo_932 + ".mag", {photo_932 + ".mag"}},
        {photo_932 + "/" + wave_932 + ".mag", {wave_932 + ".mag"}},  // found by its DOS form
        {photo_932 + "/" + korean + ".MAG", {korean + ".mag"}},
        {raw + "/" + photo_932 + ".mag", {photo_932 + ".mag"}},
        // After a lead byte a backslash is a trail byte, not a separator.
        {raw + "\\" + photo_932 + ".mag", {}},
        {"nothing.mag", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(find_all(at(c.name)), c.found) << c.name;
    // Matched as a pattern, both twins.
    EXPECT_EQ(find_all(at("x.ma?")), (Names{"X.MAG", "x.mag"}));
}

TEST_F(DosNames, EveryNameASearchReturnsOpens) {
    for (const std::string& directory : {photo_932, raw}) {
        ASSERT_EQ(find_all(at(directory + "/*.*")).size(), 3u - (directory == raw));
        for (const std::string& name : find_all(at(directory + "/*.*"))) {
            std::string got = contents(at(directory + "/" + name));
            EXPECT_EQ(got.rfind("error", 0), std::string::npos) << directory << " " << name;
        }
    }
    struct Case {
        std::string dos_path;
        std::string bytes;
    };
    const Case cases[] = {
        {photo_932 + "\\" + photo_932 + ".mag", "kanji in kanji"},
        {photo_932 + "/" + wave_932 + ".mag", "wave dash"},
        {photo_932 + "/" + korean + ".mag", "hangul"},
        {raw + "/" + photo_932 + ".mag", "kanji in a raw directory"},
        {raw + "/A.MAG", "a in a raw directory"},  // case-blind when the name is not there
        {"x.mag", "lower"},
        {"X.MAG", "upper"},
        {"MIXED.MAG", "mixed"},
        {photo + "/" + photo + ".mag", "kanji in kanji"},  // host bytes pass as well
        {"nothing.mag", "error 2"},
        {"nodir/x.mag", "error 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(contents(at(c.dos_path)), c.bytes) << c.dos_path;
}

TEST(DosNamesPath, BackslashesAndShiftJisPairs) {
    struct Case {
        std::string dos, slashed;
    };
    const Case cases[] = {
        {"a\\b\\c", "a/b/c"},
        {"\x95\x5C\\x", "\x95\x5C/x"},  // 5Ch as a trail byte is no separator
        {"\x95/x", "\x95/x"},           // "/" after a lead byte is a separator
        {"\x95", "\x95"},               // a lead byte at the end
        {"\x95\x30\\x", "\x95\x30/x"},  // a lead byte before a non-trail byte is alone
        {"/abs\\y", "/abs/y"},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::detail::dos_slashes(c.dos.c_str()), c.slashed);
}

}  // namespace
