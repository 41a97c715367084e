#include "archive/archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/tests/archive_writer.h"
#include "archive/tests/shared_files.h"

namespace {

using archive_writer::Bytes;
using archive_writer::LzhMember;
using archive_writer::ZipMember;
using archives::Status;

// "表" and "ソ" end in 5Ch; "絵" does not.
const std::string hyo = "\x95\x5C", so = "\x83\x5C", e = "\x8A\x47";
const std::string hyo_utf8 = "\xE8\xA1\xA8", so_utf8 = "\xE3\x82\xBD", e_utf8 = "\xE7\xB5\xB5";

std::string pattern(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed * 13 + i / 5) & 0xFF);
    return s;
}

std::string read_all(archives::Archive& a, std::size_t index, Status* status) {
    std::vector<uint8_t> out;
    *status = a.read(index, 1u << 20, out);
    return std::string(out.begin(), out.end());
}

std::unique_ptr<archives::Archive> open_bytes(const Bytes& bytes) {
    archives::Opened opened = archives::open_memory(bytes);
    EXPECT_EQ(opened.status, Status::ok);
    return std::move(opened.archive);
}

// ---- LZH: the stored names and data at each header level ----

struct LzhCase {
    const char* what;
    LzhMember member;
    std::string name;       // as listed, code page 932
    std::string utf8_name;  // as listed, UTF-8
};

class LzhLevels : public testing::TestWithParam<LzhCase> {};

TEST_P(LzhLevels, ListsTheNameAsStoredAndReadsTheData) {
    const LzhCase& c = GetParam();
    LzhMember other{"OTHER.MKI", pattern(300, 2), c.member.level};
    auto a = open_bytes(archive_writer::lzh({c.member, other}));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->format(), archives::Format::lzh);
    EXPECT_TRUE(a->complete());
    ASSERT_EQ(a->members().size(), 2u);
    EXPECT_EQ(a->members()[0].name, c.name);
    EXPECT_EQ(a->members()[0].utf8_name, c.utf8_name);
    EXPECT_EQ(a->members()[0].size, c.member.data.size());
    EXPECT_FALSE(a->members()[0].renamed);
    EXPECT_EQ(a->members()[1].name, "OTHER.MKI");
    Status status;
    EXPECT_EQ(read_all(*a, 0, &status), c.member.data);
    EXPECT_EQ(status, Status::ok);
    EXPECT_EQ(read_all(*a, 1, &status), other.data);
    EXPECT_EQ(status, Status::ok);
    // Read again, backwards: members are found by position, not by a walk.
    EXPECT_EQ(read_all(*a, 0, &status), c.member.data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LzhLevels,
    testing::Values(
        LzhCase{"level0_ascii", {"SUNSET.MAG", pattern(1000, 1), 0}, "SUNSET.MAG", "SUNSET.MAG"},
        LzhCase{"level0_trail_5c",
                {hyo + so + ".MAG", pattern(10, 3), 0},
                hyo + so + ".MAG",
                hyo_utf8 + so_utf8 + ".MAG"},
        LzhCase{"level0_directory",
                {"SUB\\" + hyo + "\\A.MAG", pattern(20, 4), 0},
                "SUB/" + hyo + "/A.MAG",
                "SUB/" + hyo_utf8 + "/A.MAG"},
        LzhCase{"level0_empty", {"EMPTY.MAG", "", 0}, "EMPTY.MAG", "EMPTY.MAG"},
        LzhCase{"level1_ascii", {"sunset.mag", pattern(70000, 5), 1}, "sunset.mag", "sunset.mag"},
        LzhCase{"level1_directory_extension",
                {so + ".MAG", pattern(30, 6), 1, "PICS\xFF" + e + "\xFF"},
                "PICS/" + e + "/" + so + ".MAG",
                "PICS/" + e_utf8 + "/" + so_utf8 + ".MAG"},
        LzhCase{"level2_ascii", {"Title.Mag", pattern(40000, 7), 2}, "Title.Mag", "Title.Mag"},
        LzhCase{"level2_directory_extension",
                {hyo + ".mki", pattern(50, 8), 2, hyo + "\xFF"},
                hyo + "/" + hyo + ".mki",
                hyo_utf8 + "/" + hyo_utf8 + ".mki"}),
    [](const testing::TestParamInfo<LzhCase>& info) { return std::string(info.param.what); });

// ---- ZIP: stored and deflated, each name encoding ----

struct ZipCase {
    const char* what;
    ZipMember member;
    std::string name;
    std::string utf8_name;
};

class ZipNames : public testing::TestWithParam<ZipCase> {};

TEST_P(ZipNames, ListsTheNameForDosAndReadsTheData) {
    const ZipCase& c = GetParam();
    ZipMember other{"b.mag", pattern(100, 9), false, c.member.deflate};
    auto a = open_bytes(archive_writer::zip({c.member, other}));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->format(), archives::Format::zip);
    ASSERT_EQ(a->members().size(), 2u);
    EXPECT_EQ(a->members()[0].name, c.name);
    EXPECT_EQ(a->members()[0].utf8_name, c.utf8_name);
    EXPECT_EQ(a->members()[0].size, c.member.data.size());
    Status status;
    EXPECT_EQ(read_all(*a, 1, &status), other.data);
    EXPECT_EQ(status, Status::ok);
    EXPECT_EQ(read_all(*a, 0, &status), c.member.data);
    EXPECT_EQ(status, Status::ok);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipNames,
    testing::Values(
        ZipCase{"stored_ascii", {"pics/a.mag", pattern(5000, 1)}, "pics/a.mag", "pics/a.mag"},
        ZipCase{"deflated_ascii", {"A.MKI", pattern(90000, 2), false, true}, "A.MKI", "A.MKI"},
        ZipCase{"stored_cp932_no_flag",
                {hyo + so + "/" + e + ".mag", pattern(64, 3)},
                hyo + so + "/" + e + ".mag",
                hyo_utf8 + so_utf8 + "/" + e_utf8 + ".mag"},
        ZipCase{"deflated_cp932_no_flag",
                {so + ".mag", pattern(6000, 4), false, true},
                so + ".mag",
                so_utf8 + ".mag"},
        ZipCase{"stored_utf8_flag",
                {hyo_utf8 + so_utf8 + "/" + e_utf8 + ".mag", pattern(64, 5), true},
                hyo + so + "/" + e + ".mag",
                hyo_utf8 + so_utf8 + "/" + e_utf8 + ".mag"},
        ZipCase{"deflated_utf8_flag",
                {so_utf8 + ".mag", pattern(7000, 6), true, true},
                so + ".mag",
                so_utf8 + ".mag"},
        // A character code page 932 lacks stays in UTF-8, in its own part only.
        ZipCase{"utf8_flag_emoji",
                {e_utf8 + "/\xF0\x9F\x98\x80.mag", "x", true},
                e + "/\xF0\x9F\x98\x80.mag",
                e_utf8 + "/\xF0\x9F\x98\x80.mag"},
        ZipCase{"backslash_separator",
                {"sub\\" + so + "\\c.mag", "y"},
                "sub/" + so + "/c.mag",
                "sub/" + so_utf8 + "/c.mag"}),
    [](const testing::TestParamInfo<ZipCase>& info) { return std::string(info.param.what); });

// ---- Names that would reach outside the archive ----

struct EscapeCase {
    const char* stored;
    const char* listed;
};

class Escapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, StayInsideInBothFormats) {
    const EscapeCase& c = GetParam();
    for (int format = 0; format < 2; ++format) {
        SCOPED_TRACE(format == 0 ? "lzh" : "zip");
        Bytes bytes = format == 0 ? archive_writer::lzh({{c.stored, "data", 0}})
                                  : archive_writer::zip({{c.stored, "data"}});
        auto a = open_bytes(bytes);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->members().size(), 1u);
        EXPECT_EQ(a->members()[0].name, c.listed);
        EXPECT_TRUE(a->members()[0].renamed);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Escapes,
                         testing::Values(EscapeCase{"..\\..\\etc\\passwd", "etc/passwd"},
                                         EscapeCase{"../x.mag", "x.mag"},
                                         EscapeCase{"/abs/x.mag", "abs/x.mag"},
                                         EscapeCase{"\\\\server\\x.mag", "server/x.mag"},
                                         EscapeCase{"C:\\PICS\\x.mag", "PICS/x.mag"},
                                         EscapeCase{"c:x.mag", "x.mag"},
                                         EscapeCase{"a/./b//c/../d.mag", "a/b/c/d.mag"}));

TEST(Names, APartNamedLikeADriveLaterOnIsKept) {
    auto a = open_bytes(archive_writer::lzh({{"SUB\\C:\\X.MAG", "d", 0}}));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->members().size(), 1u);
    EXPECT_EQ(a->members()[0].name, "SUB/C:/X.MAG");
    EXPECT_FALSE(a->members()[0].renamed);
}

TEST(Names, MembersWithNothingLeftAndSecondCopiesAreNotListed) {
    auto a = open_bytes(archive_writer::lzh(
        {{"..\\..", "x", 0}, {"A.MAG", "first", 0}, {".\\A.MAG", "second", 0}}));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->members().size(), 1u);
    Status status;
    EXPECT_EQ(read_all(*a, 0, &status), "first");
}

// ---- Bad archives ----

TEST(BadArchives, ABadCrcIsAnErrorInBothFormats) {
    LzhMember bad_lzh{"B.MAG", "bad!", 1};
    bad_lzh.bad_crc = true;
    ZipMember bad_zip{"b.mag", pattern(900, 1), false, true};
    bad_zip.bad_crc = true;
    auto lzh = open_bytes(archive_writer::lzh({{"A.MAG", "good", 0}, bad_lzh}));
    auto zip = open_bytes(archive_writer::zip({{"a.mag", "good"}, bad_zip}));
    for (auto* a : {lzh.get(), zip.get()}) {
        ASSERT_TRUE(a);
        Status status;
        EXPECT_EQ(read_all(*a, 0, &status), "good");
        EXPECT_EQ(status, Status::ok);
        read_all(*a, 1, &status);
        EXPECT_EQ(status, Status::bad_crc);
    }
}

TEST(BadArchives, ACutLzhListsTheMembersBeforeTheCut) {
    Bytes whole = archive_writer::lzh({{"A.MAG", pattern(500, 1), 0},
                                       {"B.MAG", pattern(500, 2), 1},
                                       {"C.MAG", pattern(500, 3), 2}});
    // Cut inside B's data: A whole, B listed but short, C gone.
    std::size_t cut = 24 + 5 + 500 + 27 + 5 + 250;
    auto a = open_bytes(Bytes(whole.begin(), whole.begin() + cut));
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->complete());
    ASSERT_EQ(a->members().size(), 2u);
    Status status;
    EXPECT_EQ(read_all(*a, 0, &status), pattern(500, 1));
    EXPECT_EQ(status, Status::ok);
    std::string b = read_all(*a, 1, &status);
    EXPECT_EQ(status, Status::damaged);
    EXPECT_EQ(b, pattern(250, 2).substr(0, b.size()));
    EXPECT_LE(b.size(), 250u);
}

TEST(BadArchives, ACutZipListsTheMembersBeforeTheCut) {
    Bytes whole =
        archive_writer::zip({{"a.mag", pattern(800, 1)}, {"b.mag", pattern(800, 2), false, true}});
    // The central directory is gone and b's data is cut.
    std::size_t cut = 30 + 5 + 800 + 30 + 5 + 100;
    auto a = open_bytes(Bytes(whole.begin(), whole.begin() + cut));
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->complete());
    ASSERT_GE(a->members().size(), 1u);
    Status status;
    EXPECT_EQ(read_all(*a, 0, &status), pattern(800, 1));
    EXPECT_EQ(status, Status::ok);
    if (a->members().size() > 1) {
        read_all(*a, 1, &status);
        EXPECT_NE(status, Status::ok);
    }
}

TEST(BadArchives, AnLzhMemberShorterThanItsHeaderSaysIsAnError) {
    LzhMember liar{"A.MAG", pattern(100, 1), 0};
    liar.claimed_size = 200;
    auto a = open_bytes(archive_writer::lzh({liar, {"B.MAG", "b", 0}}));
    ASSERT_TRUE(a);
    Status status;
    read_all(*a, 0, &status);
    EXPECT_EQ(status, Status::short_data);
    EXPECT_EQ(read_all(*a, 1, &status), "b");
}

// ---- The size limit ----

struct LimitCase {
    const char* what;
    bool zip;
    int64_t claimed;  // the header's unpacked length
    uint64_t limit;
    Status expected;
};

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, AMemberClaimingMoreThanTheLimitIsRefusedUnread) {
    const LimitCase& c = GetParam();
    std::string data = pattern(4096, 1);
    Bytes bytes;
    if (c.zip) {
        ZipMember m{"big.mag", data, false, true};
        m.claimed_size = c.claimed;
        bytes = archive_writer::zip({m});
    } else {
        LzhMember m{"BIG.MAG", data, 1};
        m.claimed_size = c.claimed;
        bytes = archive_writer::lzh({m});
    }
    auto a = open_bytes(bytes);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->members().size(), 1u);
    EXPECT_EQ(a->members()[0].size, static_cast<uint64_t>(c.claimed));
    std::vector<uint8_t> out;
    EXPECT_EQ(a->read(0, c.limit, out), c.expected);
    if (c.expected == Status::too_large) {
        EXPECT_TRUE(out.empty());
    } else {
        EXPECT_EQ(std::string(out.begin(), out.end()), data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Limits,
    testing::Values(LimitCase{"lzh_4gb", false, 0xFFFFFFF0, 16 << 20, Status::too_large},
                    LimitCase{"lzh_one_over", false, 4096, 4095, Status::too_large},
                    LimitCase{"lzh_at_limit", false, 4096, 4096, Status::ok},
                    LimitCase{"zip_4gb", true, 0xFFFFFFF0, 16 << 20, Status::too_large},
                    LimitCase{"zip_one_over", true, 4096, 4095, Status::too_large},
                    LimitCase{"zip_at_limit", true, 4096, 4096, Status::ok}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.what); });

// ---- Recognised by content ----

TEST(Recognition, ByContentNotByName) {
    std::string dir = (std::filesystem::temp_directory_path() /
                       ("quelo-archive-test-" + std::to_string(getpid())))
                          .string();
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return dir + "/" + name;
    };
    Bytes lzh = archive_writer::lzh({{"A.MAG", "lzh", 0}});
    Bytes zip = archive_writer::zip({{"a.mag", "zip"}});
    Bytes sfx(5000, 0x90);
    sfx[0] = 'M';
    sfx[1] = 'Z';
    sfx.insert(sfx.end(), lzh.begin(), lzh.end());
    Bytes mag;
    archive_writer::put(mag, std::string("MAKI02  -lh5- not an archive\x1A", 30));

    struct Case {
        std::string name;
        const Bytes* bytes;
        Status status;
        std::string content;
    } cases[] = {{"pics.zip", &lzh, Status::ok, "lzh"},
                 {"pics.mag", &zip, Status::ok, "zip"},
                 {"setup.exe", &sfx, Status::ok, "lzh"},
                 {"pics.lzh", &mag, Status::not_an_archive, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        archives::Opened opened = archives::open_file(write(c.name, *c.bytes));
        EXPECT_EQ(opened.status, c.status);
        if (c.status != Status::ok) continue;
        ASSERT_TRUE(opened.archive);
        Status status;
        EXPECT_EQ(read_all(*opened.archive, 0, &status), c.content);
    }
    EXPECT_EQ(archives::open_file(dir + "/missing.lzh").status, Status::cannot_open);
    EXPECT_EQ(archives::open_file(dir).status, Status::cannot_open);
    std::filesystem::remove_all(dir);
}

// ---- The real archive ----

TEST(RealArchive, EveryMemberOfLspLzhUnpacksWithItsCrc) {
    std::string lsp = shared_files::real_picture("LSP.LZH");
    std::string title_mag = shared_files::real_picture("TITLE.MAG");
    if (lsp.empty() || title_mag.empty())
        GTEST_SKIP() << "../shared/real-pictures/LSP.LZH or TITLE.MAG is not there";
    archives::Opened opened = archives::open_file(lsp);
    ASSERT_EQ(opened.status, Status::ok);
    auto& a = *opened.archive;
    EXPECT_TRUE(a.complete());
    ASSERT_EQ(a.members().size(), 12u);
    std::size_t title = a.members().size();
    for (std::size_t i = 0; i < a.members().size(); ++i) {
        SCOPED_TRACE(a.members()[i].name);
        std::vector<uint8_t> out;
        EXPECT_EQ(a.read(i, 16 << 20, out), Status::ok);
        EXPECT_EQ(out.size(), a.members()[i].size);
        if (a.members()[i].name == "TITLE.MAG") title = i;
    }
    ASSERT_LT(title, a.members().size());
    std::ifstream in(title_mag, std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> out;
    ASSERT_EQ(a.read(title, 16 << 20, out), Status::ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

}  // namespace
