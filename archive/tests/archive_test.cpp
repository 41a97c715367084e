// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "archive/backends.h"
#include "archive/source.h"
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

// A folder of the test program's own, removed when it ends.
const std::string& scratch() {
    static const struct Folder {
        std::string path = (std::filesystem::temp_directory_path() /
                            ("quelo-archive-test-" + std::to_string(getpid())))
                               .string();
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

std::string write_file(const std::string& name, const Bytes& bytes) {
    std::string path = scratch() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The archive of the bytes, through a file of its own.
archives::Opened open_written(const Bytes& bytes) {
    static int count = 0;
    return archives::open_file(write_file("a" + std::to_string(++count), bytes));
}

std::unique_ptr<archives::Archive> open_bytes(const Bytes& bytes) {
    archives::Opened opened = open_written(bytes);
    EXPECT_EQ(opened.status, Status::ok);
    return std::move(opened.archive);
}

// A program of `program` bytes ("MZ" and filler) with the archive after it.
Bytes behind_a_program(std::size_t program, const Bytes& archive) {
    Bytes bytes(program, 0x90);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    return bytes;
}

// ---- LZH: the stored names and data at each header level ----

struct LzhCase {
    const char* what;
    LzhMember member;
    std::string name;       // as listed, code page 932
    std::string utf8_name;  // as listed, UTF-8
};

void PrintTo(const LzhCase& c, std::ostream* os) {
    *os << c.what;
}

class LzhLevels : public testing::TestWithParam<LzhCase> {};

TEST_P(LzhLevels, ListsTheNameAsStoredAndReadsTheData) {
    const LzhCase& c = GetParam();
    LzhMember other{"OTHER.MKI", pattern(300, 2), c.member.level};
    auto a = open_bytes(archive_writer::lzh({c.member, other}));
    ASSERT_TRUE(a);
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

// ---- Reads across the pieces read ahead ----

// A source that hands out at most a few bytes a read, as a pipe or a slow
// file system may.
class Trickle : public archives::detail::Source {
public:
    Trickle(std::string bytes, std::size_t most) : bytes_(std::move(bytes)), most_(most) {}
    uint64_t size() const override { return bytes_.size(); }
    int64_t read_at(uint64_t offset, void* buffer, std::size_t count) override {
        if (offset >= bytes_.size()) return 0;
        count = std::min({count, most_, static_cast<std::size_t>(bytes_.size() - offset)});
        std::memcpy(buffer, bytes_.data() + offset, count);
        return static_cast<int64_t>(count);
    }

private:
    std::string bytes_;
    std::size_t most_;
};

// Every byte asked for comes back, fewer only at the end: across the 64 KiB
// pieces read ahead, and from a source that gives a few bytes at a time.
TEST(Cursor, AReadReturnsEveryByteAskedForUnlessTheEnd) {
    const std::string bytes = pattern(3 * 65536 + 77, 4);
    struct Case {
        uint64_t at;
        std::size_t count;
        std::size_t most;  // bytes the source gives a read
    } cases[] = {
        {65516, 29, 1 << 20},
        {65535, 2, 1 << 20},
        {100, 65536, 1 << 20},
        {65530, 65536 + 20, 1 << 20},
        {3 * 65536 + 70, 29, 1 << 20},
        {10, 100000, 7},
        {65520, 40, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " + " + std::to_string(c.count) + ", " +
                     std::to_string(c.most) + " a read");
        Trickle source(bytes, c.most);
        // A read of the 10 bytes before first: the piece read ahead begins there.
        archives::detail::Cursor cursor{&source, c.at - 10, source.size()};
        std::string before(10, '\0');
        ASSERT_EQ(cursor.read(before.data(), 10), 10);
        std::string got(c.count, '\0');
        std::size_t expected = std::min<std::size_t>(c.count, bytes.size() - c.at);
        ASSERT_EQ(cursor.read(got.data(), c.count), static_cast<int64_t>(expected));
        EXPECT_TRUE(got.substr(0, expected) == bytes.substr(c.at, expected));
        EXPECT_EQ(cursor.position, c.at + expected);
    }
}

// Every format lists and reads the same from a source of short reads.
TEST(Cursor, ArchivesReadTheSameFromASourceOfShortReads) {
    const std::string a = pattern(5000, 1), b = pattern(300, 2);
    const Bytes lzh = archive_writer::lzh({{"A.MAG", a, 0}, {"B.MAG", b, 2}});
    const Bytes zip = archive_writer::zip({{"A.MAG", a, false, true}, {"B.MAG", b}});
    const Bytes rar = archive_writer::rar({{"A.MAG", a}, {"B.MAG", b}});
    for (const Bytes* bytes : {&lzh, &zip, &rar}) {
        for (std::size_t prefix : {0, 70000}) {
            for (std::size_t most : {1, 3, 4096}) {
                SCOPED_TRACE(std::to_string(bytes->size()) + " bytes after " +
                             std::to_string(prefix) + ", " + std::to_string(most) + " a read");
                Bytes whole = prefix > 0 ? behind_a_program(prefix, *bytes) : *bytes;
                archives::Opened opened = archives::detail::open_source(
                    std::make_unique<Trickle>(archive_writer::as_string(whole), most));
                ASSERT_EQ(opened.status, Status::ok);
                ASSERT_EQ(opened.archive->members().size(), 2u);
                Status status;
                EXPECT_TRUE(read_all(*opened.archive, 1, &status) == b);
                EXPECT_EQ(status, Status::ok);
                EXPECT_TRUE(read_all(*opened.archive, 0, &status) == a);
                EXPECT_EQ(status, Status::ok);
            }
        }
    }
}

// An LZH archive whose second header begins where it crosses the end of a
// piece read ahead (at 65,516 its 29 bytes cross 65,536): every member lists.
TEST(LzhListing, AHeaderAcrossThePiecesReadAheadLists) {
    for (std::size_t header_at : {65516, 65535, 65536 - 29, 2 * 65536 - 3}) {
        SCOPED_TRACE(header_at);
        // A level 0 header of a name of 5 is 29 bytes.
        std::vector<LzhMember> members = {{"A.MAG", pattern(header_at - 29, 1), 0}};
        for (int i = 0; i < 10; ++i)
            members.push_back({"B" + std::to_string(i) + ".MAG", pattern(100, i), i % 3});
        auto a = open_bytes(archive_writer::lzh(members));
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->complete());
        ASSERT_EQ(a->members().size(), 11u);
        Status status;
        for (std::size_t i = 0; i < 11; ++i) {
            EXPECT_TRUE(read_all(*a, i, &status) == members[i].data) << i;
            EXPECT_EQ(status, Status::ok) << i;
        }
    }
}

// ---- ZIP: stored and deflated, each name encoding ----

struct ZipCase {
    const char* what;
    ZipMember member;
    std::string name;
    std::string utf8_name;
};

void PrintTo(const ZipCase& c, std::ostream* os) {
    *os << c.what;
}

class ZipNames : public testing::TestWithParam<ZipCase> {};

TEST_P(ZipNames, ListsTheNameForDosAndReadsTheData) {
    const ZipCase& c = GetParam();
    ZipMember other{"b.mag", pattern(100, 9), false, c.member.deflate};
    auto a = open_bytes(archive_writer::zip({c.member, other}));
    ASSERT_TRUE(a);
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

// ---- RAR 4: names as stored, or in Unicode ----

struct RarCase {
    const char* what;
    archive_writer::RarMember member;
    std::string name;
    std::string utf8_name;
};

void PrintTo(const RarCase& c, std::ostream* os) {
    *os << c.what;
}

class RarNames : public testing::TestWithParam<RarCase> {};

TEST_P(RarNames, ListsTheNameForDosAndReadsTheData) {
    const RarCase& c = GetParam();
    auto a = open_bytes(archive_writer::rar({c.member, {"B.MAG", pattern(100, 9)}}));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->complete());
    ASSERT_EQ(a->members().size(), 2u);
    EXPECT_EQ(a->members()[0].name, c.name);
    EXPECT_EQ(a->members()[0].utf8_name, c.utf8_name);
    EXPECT_EQ(a->members()[1].name, "B.MAG");
    Status status;
    EXPECT_EQ(read_all(*a, 1, &status), pattern(100, 9));
    EXPECT_EQ(status, Status::ok);
    EXPECT_EQ(read_all(*a, 0, &status), c.member.data);
    EXPECT_EQ(status, Status::ok);
}

archive_writer::RarMember rar_unicode(std::string ascii, std::string utf8, std::string data) {
    archive_writer::RarMember m{std::move(ascii), std::move(data)};
    m.unicode = std::move(utf8);
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RarNames,
    testing::Values(RarCase{"ascii", {"SUNSET.MAG", pattern(1000, 1)}, "SUNSET.MAG", "SUNSET.MAG"},
                    // 表示: 95h 5Ch 8Eh A6h, a 5Ch trail byte, and directories.
                    RarCase{"cp932_trail_5c",
                            {hyo + "\x8E\xA6.MAG", pattern(10, 3)},
                            hyo + "\x8E\xA6.MAG",
                            hyo_utf8 + "\xE7\xA4\xBA.MAG"},
                    RarCase{"cp932_directories",
                            {"PICS\\" + so + "\\" + e + ".MAG", pattern(20, 4)},
                            "PICS/" + so + "/" + e + ".MAG",
                            "PICS/" + so_utf8 + "/" + e_utf8 + ".MAG"},
                    RarCase{"unicode_name",
                            rar_unicode("_.MAG", hyo_utf8 + "\\" + e_utf8 + ".MAG", pattern(30, 5)),
                            hyo + "/" + e + ".MAG", hyo_utf8 + "/" + e_utf8 + ".MAG"}),
    [](const testing::TestParamInfo<RarCase>& info) { return std::string(info.param.what); });

// ---- Names that would reach outside the archive ----

struct EscapeCase {
    const char* stored;
    const char* listed;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.stored;
}

class Escapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, StayInsideInEveryFormat) {
    const EscapeCase& c = GetParam();
    for (int format = 0; format < 3; ++format) {
        SCOPED_TRACE(format == 0 ? "lzh" : format == 1 ? "zip" : "rar");
        Bytes bytes = format == 0   ? archive_writer::lzh({{c.stored, "data", 0}})
                      : format == 1 ? archive_writer::zip({{c.stored, "data"}})
                                    : archive_writer::rar({{c.stored, "data"}});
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

// A bad CRC is an error, and the member comes out as it unpacked, whole:
// a stored CRC that is wrong, or data that changed under a right one (one
// bit flipped, as a bad disk does it).
TEST(BadArchives, ABadCrcIsAnErrorWithTheDataAsItUnpacked) {
    const std::string data = pattern(900, 1);
    std::string flipped = data;
    flipped[450] ^= 0x10;
    LzhMember lzh{"B.MAG", data, 1};
    lzh.bad_crc = true;
    ZipMember zip_deflated{"b.mag", data, false, true};
    zip_deflated.bad_crc = true;
    archive_writer::RarMember rar{"B.MAG", data};
    rar.bad_crc = true;
    // Bit 4 of the stored data's byte 450 flipped, in an archive whose last
    // member is the stored data, followed by tail bytes.
    auto flip = [&](Bytes bytes, std::size_t tail) {
        bytes[bytes.size() - tail - data.size() + 450] ^= 0x10;
        return bytes;
    };
    Bytes zip_stored = archive_writer::zip({{"a.mag", "good"}, {"b.mag", data}});
    std::size_t zip_tail = 46 + 5 + 46 + 5 + 22;  // the central directory and its end
    struct Case {
        const char* what;
        Bytes bytes;
        std::string unpacked;
    } cases[] = {
        {"lzh, stored CRC", archive_writer::lzh({{"A.MAG", "good", 0}, lzh}), data},
        {"lzh, flipped bit",
         flip(archive_writer::lzh({{"A.MAG", "good", 0}, {"B.MAG", data, 1}}), 1), flipped},
        {"zip deflated, stored CRC", archive_writer::zip({{"a.mag", "good"}, zip_deflated}), data},
        {"zip stored, flipped bit", flip(zip_stored, zip_tail), flipped},
        {"rar stored, stored CRC", archive_writer::rar({{"A.MAG", "good"}, rar}), data},
        {"rar stored, flipped bit",
         flip(archive_writer::rar({{"A.MAG", "good"}, {"B.MAG", data}}), 7), flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = open_bytes(c.bytes);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->members().size(), 2u);
        Status status;
        EXPECT_EQ(read_all(*a, 0, &status), "good");
        EXPECT_EQ(status, Status::ok);
        std::string unpacked = read_all(*a, 1, &status);
        EXPECT_EQ(status, Status::bad_crc);
        EXPECT_TRUE(unpacked == c.unpacked) << unpacked.size() << " bytes";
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

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.what;
}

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

// ---- Any order, few open files ----

// The bytes this process has read through read(2) and pread(2) so far.
uint64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// Reading every member in the reverse of the order the archive holds them
// reads each member's own bytes: about the archive once, for n members and
// for 4n (a walk from the first member to each would read some n * n / 2
// members' headers and more).
TEST(MemberOrder, EveryMemberReadBackwardsReadsTheArchiveAboutOnce) {
    enum Kind { zip, zip64, lzh };
    for (Kind kind : {zip, zip64, lzh}) {
        for (std::size_t n : {300, 1200}) {
            SCOPED_TRACE(std::string(kind == zip     ? "zip, "
                                     : kind == zip64 ? "zip64, "
                                                     : "lzh, ") +
                         std::to_string(n) + " members");
            std::vector<ZipMember> zip_members;
            std::vector<LzhMember> lzh_members;
            for (std::size_t i = 0; i < n; ++i) {
                std::string name = "P" + std::to_string(10000 + i) + ".MAG";
                zip_members.push_back(
                    {name, pattern(1000, static_cast<int>(i)), false, i % 2 == 0});
                lzh_members.push_back({name, pattern(1000, static_cast<int>(i)), 2});
            }
            Bytes bytes = kind == lzh ? archive_writer::lzh(lzh_members)
                                      : archive_writer::zip(zip_members, kind == zip64);
            auto a = open_bytes(bytes);
            ASSERT_TRUE(a);
            ASSERT_EQ(a->members().size(), n);
            uint64_t before = bytes_read();
            for (std::size_t i = n; i-- > 0;) {
                Status status;
                ASSERT_TRUE(read_all(*a, i, &status) == zip_members[i].data) << i;
                ASSERT_EQ(status, Status::ok) << i;
            }
            uint64_t read = bytes_read() - before;
            EXPECT_LT(read, 2 * bytes.size()) << read << " bytes read of " << bytes.size();
        }
    }
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// However many archives are open, the process holds at most 16 of their
// files open: one not read for a while is opened again when it is read,
// and should another file have taken its name by then, reading it fails.
TEST(OpenFiles, ManyArchivesHoldFewFilesOpen) {
    const std::size_t before = open_descriptors();
    std::vector<std::unique_ptr<archives::Archive>> archives;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        std::string data = "archive " + std::to_string(i);
        Bytes bytes = i % 3 == 0   ? archive_writer::lzh({{"A.MAG", data, 0}})
                      : i % 3 == 1 ? archive_writer::zip({{"A.MAG", data}})
                                   : archive_writer::rar({{"A.MAG", data}});
        paths.push_back(write_file("many/" + std::to_string(i) + ".arc", bytes));
        archives::Opened opened = archives::open_file(paths.back());
        ASSERT_EQ(opened.status, Status::ok) << i;
        archives.push_back(std::move(opened.archive));
    }
    EXPECT_LE(open_descriptors(), before + archives::detail::open_files_limit);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 40; ++i) {
            Status status;
            EXPECT_EQ(read_all(*archives[i], 0, &status), "archive " + std::to_string(i));
            EXPECT_EQ(status, Status::ok) << i;
        }
    }
    EXPECT_LE(open_descriptors(), before + archives::detail::open_files_limit);
    // The first was let go long ago; another file now stands under its name.
    std::filesystem::remove(paths[0]);
    write_file("many/0.arc", archive_writer::lzh({{"A.MAG", "another archive", 0}}));
    Status status;
    read_all(*archives[0], 0, &status);
    EXPECT_EQ(status, Status::read_error);
    archives.clear();
    EXPECT_EQ(open_descriptors(), before);
}

// ---- Recognised by content ----

TEST(Recognition, ByContentNotByName) {
    Bytes lzh = archive_writer::lzh({{"A.MAG", "lzh", 0}});
    Bytes lzh2 = archive_writer::lzh({{"A.MAG", "lzh2", 2}});
    Bytes zip = archive_writer::zip({{"a.mag", "zip"}});
    Bytes mag;
    archive_writer::put(mag, std::string("MAKI02  -lh5- not an archive\x1A", 30));

    struct Case {
        std::string name;
        Bytes bytes;
        Status status;
        std::string content;
    } cases[] = {
        {"pics.zip", lzh, Status::ok, "lzh"},
        {"pics.mag", zip, Status::ok, "zip"},
        // Self-extracting programs: the first header is looked for in the
        // first 128 KiB, the ZIP's end record at the end.
        {"setup.exe", behind_a_program(5000, lzh), Status::ok, "lzh"},
        {"past64k.exe", behind_a_program(65536 + 100, lzh), Status::ok, "lzh"},
        {"level2.exe", behind_a_program(70001, lzh2), Status::ok, "lzh2"},
        {"at128k.exe", behind_a_program(128 * 1024, lzh), Status::ok, "lzh"},
        {"past128k.exe", behind_a_program(128 * 1024 + 1, lzh), Status::not_an_archive, ""},
        {"zipsfx.exe", behind_a_program(70000, zip), Status::ok, "zip"},
        {"zip64.zip", archive_writer::zip({{"a.mag", "zip64"}}, true), Status::ok, "zip64"},
        {"pics.lzh", mag, Status::not_an_archive, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        archives::Opened opened = archives::open_file(write_file(c.name, c.bytes));
        EXPECT_EQ(opened.status, c.status);
        if (c.status != Status::ok) continue;
        ASSERT_TRUE(opened.archive);
        ASSERT_EQ(opened.archive->members().size(), 1u);
        Status status;
        EXPECT_EQ(read_all(*opened.archive, 0, &status), c.content);
        EXPECT_EQ(status, Status::ok);
    }
    EXPECT_EQ(archives::open_file(scratch() + "/missing.lzh").status, Status::cannot_open);
    EXPECT_EQ(archives::open_file(scratch()).status, Status::cannot_open);
}

// ---- Archives packed by jlha (Debian's jlha-utils, its one LHA packer) ----

bool have_jlha() {
    return std::system("command -v jlha > /dev/null 2>&1") == 0;
}

// Bytes of 16 values from a fixed sequence: they pack to about half.
std::string packable(std::size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(0x40 + ((seed >> 16) & 15));
    }
    return s;
}

// The files, packed by jlha with the options given ("c2q": create, header
// level 2, quiet); the archive's bytes.
Bytes jlha_packed(const std::string& name, const std::string& options,
                  const std::vector<std::pair<std::string, std::string>>& files) {
    std::string dir = scratch() + "/" + name + ".files";
    std::string names;
    for (const auto& [file, data] : files) {
        write_file(name + ".files/" + file, Bytes(data.begin(), data.end()));
        names += " " + file;
    }
    std::string archive = scratch() + "/" + name;
    std::filesystem::remove(archive);
    std::string command =
        "cd '" + dir + "' && jlha " + options + " '" + archive + "'" + names + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(archive, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 60 small members at header level 2, -lh5-: every one lists and reads,
// also the one whose header crosses the first 64 KiB.
TEST(JlhaArchives, SixtySmallMembersAllList) {
    if (!have_jlha()) GTEST_SKIP() << "jlha (jlha-utils) is not installed";
    std::vector<std::pair<std::string, std::string>> files;
    uint32_t seed = 12345;
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02d.MAG", i);
        std::string data = packable(2100 + 7 * static_cast<std::size_t>(i), seed);
        seed = seed * 7 + 1;
        files.push_back({name, data});
    }
    Bytes bytes = jlha_packed("sixty.lzh", "c2q", files);
    // The fixture holds what it is for: -lh5- headers, one across 65,536.
    bool across = false;
    std::size_t headers = 0;
    for (std::size_t at = 0; at + 21 <= bytes.size() && bytes[at] != 0; ++headers) {
        std::size_t header = bytes[at] | bytes[at + 1] << 8;
        uint32_t packed = bytes[at + 7] | bytes[at + 8] << 8 | bytes[at + 9] << 16 |
                          uint32_t{bytes[at + 10]} << 24;
        EXPECT_EQ(std::string(bytes.begin() + at + 2, bytes.begin() + at + 7), "-lh5-");
        across = across || (at < 65536 && at + header > 65536);
        at += header + packed;
    }
    ASSERT_EQ(headers, 60u);
    ASSERT_TRUE(across) << "no header crosses 65,536: choose other sizes";
    auto a = open_bytes(bytes);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->complete());
    ASSERT_EQ(a->members().size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(a->members()[i].name, files[i].first);
        Status status;
        EXPECT_TRUE(read_all(*a, i, &status) == files[i].second) << files[i].first;
        EXPECT_EQ(status, Status::ok) << files[i].first;
    }
}

// -lh5-, -lh6- and -lh7- at each header level, a member larger than a
// piece read ahead among them; and an archive whose last member's data
// ends with the file (its 00h end mark gone).
TEST(JlhaArchives, EachCompressedMethodAtEachLevelReads) {
    if (!have_jlha()) GTEST_SKIP() << "jlha (jlha-utils) is not installed";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"SMALL.MKI", packable(3000, 7)}, {"TINY.MAG", "x"}, {"BIG.MAG", pattern(150000, 1)}};
    struct Case {
        const char* options;
        const char* method;  // of SMALL.MKI (and BIG.MAG)
        bool without_end_mark;
    } cases[] = {{"c0o5q", "-lh5-", false},
                 {"c1o6q", "-lh6-", false},
                 {"c2o7q", "-lh7-", false},
                 {"c1o5q", "-lh5-", true},
                 {"c2o6q", "-lh6-", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.without_end_mark ? ", no end mark" : ""));
        Bytes bytes = jlha_packed(std::string(c.options) + ".lzh", c.options, files);
        ASSERT_GT(bytes.size(), 7u);
        ASSERT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 7), c.method);
        if (c.without_end_mark) {
            ASSERT_EQ(bytes.back(), 0);
            bytes.pop_back();
        }
        auto a = open_bytes(bytes);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->members().size(), files.size());
        for (std::size_t i = files.size(); i-- > 0;) {
            SCOPED_TRACE(files[i].first);
            EXPECT_EQ(a->members()[i].name, files[i].first);
            Status status;
            EXPECT_TRUE(read_all(*a, i, &status) == files[i].second);
            EXPECT_EQ(status, Status::ok);
        }
    }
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

namespace {

// LSP.LZH with TITLE.MAG's stored CRC changed (and its header checksum
// made right again), or one byte of its packed data changed.
std::vector<uint8_t> damaged_lsp(const std::string& lsp, bool crc) {
    std::ifstream in(lsp, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    const std::string name = "TITLE.MAG";
    auto found = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    EXPECT_NE(found, bytes.end());
    std::size_t name_at = static_cast<std::size_t>(found - bytes.begin());
    std::size_t start = name_at - 22;  // a level 1 header
    EXPECT_EQ(bytes[start + 20], 1);
    if (crc) {
        bytes[name_at + name.size()] ^= 0x5A;
        unsigned sum = 0;
        for (std::size_t i = start + 2; i < start + 2 + bytes[start]; ++i) sum += bytes[i];
        bytes[start + 1] = static_cast<uint8_t>(sum);
    } else {
        std::size_t data = start + 2 + bytes[start] + 64;  // inside the packed data
        bytes[data] ^= 0x10;
    }
    return bytes;
}

TEST(RealArchive, ADamagedLh5MemberIsAnErrorAndTheOthersRead) {
    std::string lsp = shared_files::real_picture("LSP.LZH");
    if (lsp.empty()) GTEST_SKIP() << "../shared/real-pictures/LSP.LZH is not there";
    for (bool crc : {true, false}) {
        SCOPED_TRACE(crc ? "stored CRC changed" : "packed data changed");
        archives::Opened opened = open_written(damaged_lsp(lsp, crc));
        ASSERT_EQ(opened.status, Status::ok);
        ASSERT_EQ(opened.archive->members().size(), 12u);
        for (std::size_t i = 0; i < 12; ++i) {
            std::vector<uint8_t> out;
            Status status = opened.archive->read(i, 16 << 20, out);
            if (opened.archive->members()[i].name == "TITLE.MAG") {
                if (crc) {
                    EXPECT_EQ(status, Status::bad_crc);
                } else {
                    EXPECT_NE(status, Status::ok);
                }
            } else {
                EXPECT_EQ(status, Status::ok) << opened.archive->members()[i].name;
            }
        }
    }
}

}  // namespace

namespace {

// An archive of one format libarchive writes, in memory: pax (tar) and
// 7-Zip keep their names in Unicode.  Names are given in UTF-8, on a UTF-8
// locale of the thread.
Bytes written_by_libarchive(int format,
                            const std::vector<std::pair<std::string, std::string>>& files) {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    locale_t previous = utf8 != locale_t{} ? uselocale(utf8) : locale_t{};
    struct archive* a = archive_write_new();
    archive_write_set_format(a, format);
    std::vector<uint8_t> buffer(1 << 20);
    std::size_t used = 0;
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const auto& [name, data] : files) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_copy_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    if (utf8 != locale_t{}) {
        uselocale(previous);
        freelocale(utf8);
    }
    buffer.resize(used);
    return buffer;
}

TEST(OtherFormats, TarAnd7ZipMembersListAndRead) {
    const std::string data = pattern(3000, 4);
    for (int format : {ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FORMAT_7ZIP}) {
        SCOPED_TRACE(format);
        Bytes bytes =
            written_by_libarchive(format, {{"pics/" + so_utf8 + ".mag", data}, {"a.mki", "b"}});
        ASSERT_FALSE(bytes.empty());
        archives::Opened opened = open_written(bytes);
        ASSERT_EQ(opened.status, Status::ok);
        ASSERT_EQ(opened.archive->members().size(), 2u);
        EXPECT_EQ(opened.archive->members()[0].name, "pics/" + so + ".mag");
        EXPECT_EQ(opened.archive->members()[0].utf8_name, "pics/" + so_utf8 + ".mag");
        Status status;
        EXPECT_EQ(read_all(*opened.archive, 0, &status), data);
        EXPECT_EQ(status, Status::ok);
        EXPECT_EQ(read_all(*opened.archive, 1, &status), "b");
    }
}

}  // namespace
