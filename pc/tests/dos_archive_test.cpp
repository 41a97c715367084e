// Archives as directories of the DOS: the search lists members, the file
// functions serve them, damaged and oversized members fail as the loader
// expects, and each archive is opened once.

#include <string>
#include <vector>

#include "archive/tests/archive_writer.h"
#include "pc/tests/machine_test_support.h"

namespace {

using archive_writer::LzhMember;
using archive_writer::ZipMember;
using machine_test::boot;
using machine_test::dos;
using machine_test::ScratchDir;
using Names = std::vector<std::string>;

const std::string hyo = "\x95\x5C", so = "\x83\x5C", e = "\x8A\x47";  // CP932
const std::string so_utf8 = "\xE3\x82\xBD";

std::string pattern(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 5 + seed * 11 + i / 3) & 0xFF);
    return s;
}

// The names find first / find next return (directories with a "/" after
// them), or the error of find first.
Names find_all(const std::string& spec, uint16_t attribute = 0x20, uint16_t* error = nullptr) {
    pc::FindRecord record{};
    dos(0x1A00, 0, 0, 0, &record);
    Names names;
    pc::Regs r = dos(0x4E00, 0, attribute, 0, const_cast<char*>(spec.c_str()));
    if (error != nullptr) *error = r.carry ? r.ax : 0;
    while (!r.carry && names.size() < 100) {
        names.push_back(std::string(record.name) + ((record.attribute & 0x10) ? "/" : ""));
        r = dos(0x4F00);
    }
    return names;
}

struct Opened {
    bool ok = false;
    uint16_t handle = 0;
    uint16_t error = 0;
};

Opened open_file(const std::string& path, uint8_t mode = 0) {
    pc::Regs r =
        dos(static_cast<uint16_t>(0x3D00 | mode), 0, 0, 0, const_cast<char*>(path.c_str()));
    return {!r.carry, r.ax, static_cast<uint16_t>(r.carry ? r.ax : 0)};
}

// The whole file as the loader reads it: the length from a seek to the end,
// then 16 KB pieces.  False when a call fails.
bool read_whole(uint16_t handle, std::string& out, uint16_t* error) {
    pc::Regs r = dos(0x4202, handle, 0, 0);
    if (r.carry) {
        *error = r.ax;
        return false;
    }
    uint32_t length = (uint32_t{r.dx} << 16) | r.ax;
    dos(0x4200, handle, 0, 0);
    out.clear();
    std::string piece(16384, '\0');
    while (out.size() < length) {
        r = dos(0x3F00, handle, 16384, 0, piece.data());
        if (r.carry) {
            *error = r.ax;
            return false;
        }
        if (r.ax == 0) break;
        out.append(piece, 0, r.ax);
    }
    return true;
}

void close_file(uint16_t handle) {
    dos(0x3E00, handle);
}

class DosArchive : public ::testing::Test {
protected:
    void SetUp() override {
        boot();
        LzhMember bad{"BAD.MAG", pattern(3000, 3), 1};
        bad.bad_crc = true;
        LzhMember bomb{"BOMB.MAG", pattern(4096, 4), 0};
        bomb.claimed_size = 0xFFFFFFF0;
        LzhMember just{"JUST.MAG", pattern(100, 9), 2};
        lzh_ = {{"SUNSET.MAG", pattern(40000, 1), 0},
                {"b.mki", pattern(20000, 2), 1},
                {hyo + so + ".MAG", pattern(500, 5), 2},
                {"SUB\\inner.mag", pattern(60, 6), 0},
                {"deep.mag", pattern(70, 7), 2,
                 "SUB\xFF"
                 "DEEP\xFF"},
                {"readme.txt", "text", 0},
                bad,
                bomb,
                just};
        write(dir_.path() + "/pics.lzh", archive_writer::lzh(lzh_));
        write(dir_.path() + "/pics.zip",
              archive_writer::zip({{e + ".mag", pattern(900, 8)},
                                   {so_utf8 + ".mag", pattern(800, 9), true, true}}));
        dir_.file("plain.mag", "MAKI02  ");
    }
    static void write(const std::string& path, const archive_writer::Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string at(const std::string& path) const { return dir_.path() + "/" + path; }

    ScratchDir dir_;
    std::vector<LzhMember> lzh_;
};

TEST_F(DosArchive, TheSearchListsMembersLikeADirectory) {
    struct Case {
        const char* spec;
        uint16_t attribute;
        Names found;
        uint16_t error;
    };
    const Case cases[] = {
        {"pics.lzh\\*.MAG",
         0x20,
         {"BAD.MAG", "BOMB.MAG", "JUST.MAG", "SUNSET.MAG", hyo + so + ".MAG"},
         0},
        {"pics.lzh/*.m*",
         0x20,
         {"BAD.MAG", "BOMB.MAG", "JUST.MAG", "SUNSET.MAG", "b.mki", hyo + so + ".MAG"},
         0},
        {"pics.lzh/sunset.mag", 0x20, {"SUNSET.MAG"}, 0},
        {"PICS.LZH/?.MKI", 0x20, {"b.mki"}, 0},
        {"pics.lzh/sub/*.mag", 0x20, {"inner.mag"}, 0},
        {"pics.lzh\\SUB\\*.*", 0x10, {"DEEP/", "inner.mag"}, 0},
        {"pics.lzh/sub/deep/*.*", 0x20, {"deep.mag"}, 0},
        {"pics.lzh/*", 0x10, {"SUB/"}, 0},
        {"pics.lzh/nothing/*.*", 0x20, {}, pc::dos_path_not_found},
        {"pics.lzh/*.gif", 0x20, {}, pc::dos_file_not_found},
        {"pics.zip/*.mag", 0x20, {so + ".mag", e + ".mag"}, 0},
        // The archive itself is a directory, not a normal file.
        {"pics.lzh", 0x20, {}, pc::dos_file_not_found},
        {"pics.lzh", 0x10, {"pics.lzh/"}, 0},
        {"*.*", 0x20, {"plain.mag"}, 0},
        {"*.*", 0x10, {"pics.lzh/", "pics.zip/", "plain.mag"}, 0},
    };
    for (const Case& c : cases) {
        uint16_t error = 0;
        EXPECT_EQ(find_all(at(c.spec), c.attribute, &error), c.found) << c.spec;
        EXPECT_EQ(error, c.error) << c.spec;
    }
    // A relative path reaches the archive too.
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    EXPECT_EQ(find_all("pics.zip\\*.MAG"), (Names{so + ".mag", e + ".mag"}));
    std::filesystem::current_path(previous);
}

TEST_F(DosArchive, TheRecordHoldsTheMembersSizeAsItsHeaderClaims) {
    pc::FindRecord record{};
    dos(0x1A00, 0, 0, 0, &record);
    ASSERT_FALSE(dos(0x4E00, 0, 0x20, 0, const_cast<char*>(at("pics.lzh/bomb.mag").c_str())).carry);
    EXPECT_EQ(record.size, 0xFFFFFFF0u);
    ASSERT_FALSE(dos(0x4E00, 0, 0x20, 0, const_cast<char*>(at("pics.lzh/b.mki").c_str())).carry);
    EXPECT_EQ(record.size, 20000u);
}

TEST_F(DosArchive, MembersOpenAndReadAsFiles) {
    struct Case {
        std::string path;
        std::string bytes;
    };
    const Case cases[] = {
        {"pics.lzh\\SUNSET.MAG", lzh_[0].data},
        {"pics.lzh/Sunset.Mag", lzh_[0].data},
        {"pics.lzh\\" + hyo + so + ".MAG", lzh_[2].data},  // 5Ch trail bytes in the name
        {"pics.lzh/SUB/DEEP/DEEP.MAG", lzh_[4].data},
        {"pics.lzh\\sub\\inner.mag", lzh_[3].data},
        {"pics.zip/" + so + ".mag", pattern(800, 9)},
        {"pics.zip/" + e + ".MAG", pattern(900, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Opened f = open_file(at(c.path));
        ASSERT_TRUE(f.ok) << f.error;
        std::string bytes;
        uint16_t error = 0;
        EXPECT_TRUE(read_whole(f.handle, bytes, &error)) << error;
        EXPECT_EQ(bytes, c.bytes);
        close_file(f.handle);
    }
    EXPECT_EQ(pc::last_opened_name(), "\xE7\xB5\xB5.mag");
}

TEST_F(DosArchive, WhatCannotBeOpenedOrWritten) {
    struct Case {
        std::string path;
        uint8_t mode;
        uint16_t error;
    };
    const Case cases[] = {
        {"pics.lzh/none.mag", 0, pc::dos_file_not_found},
        {"pics.lzh/none/x.mag", 0, pc::dos_path_not_found},
        {"pics.lzh/SUB", 0, pc::dos_access_denied},  // a directory of the archive
        {"pics.lzh/SUNSET.MAG", 1, pc::dos_access_denied},
        {"pics.lzh/SUNSET.MAG", 2, pc::dos_access_denied},
    };
    for (const Case& c : cases) {
        Opened f = open_file(at(c.path), c.mode);
        EXPECT_FALSE(f.ok) << c.path;
        EXPECT_EQ(f.error, c.error) << c.path;
    }
    Opened f = open_file(at("pics.lzh/SUNSET.MAG"));
    ASSERT_TRUE(f.ok);
    char byte = 'x';
    pc::Regs r = dos(0x4000, f.handle, 1, 0, &byte);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, pc::dos_access_denied);
    close_file(f.handle);
}

TEST_F(DosArchive, ABadCrcIsADataErrorOfTheRead) {
    Opened f = open_file(at("pics.lzh/BAD.MAG"));
    ASSERT_TRUE(f.ok);
    pc::Regs r = dos(0x4202, f.handle, 0, 0);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 3000);  // the length is there; the data is wrong
    dos(0x4200, f.handle, 0, 0);
    std::string piece(16384, '\0');
    r = dos(0x3F00, f.handle, 16384, 0, piece.data());
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, pc::dos_fail_on_int24);
    close_file(f.handle);
    // The members beside it still read.
    f = open_file(at("pics.lzh/JUST.MAG"));
    ASSERT_TRUE(f.ok);
    std::string bytes;
    uint16_t error = 0;
    EXPECT_TRUE(read_whole(f.handle, bytes, &error));
    EXPECT_EQ(bytes, lzh_[8].data);
}

TEST_F(DosArchive, AMemberTooLargeToHoldHasNoEnd) {
    Opened f = open_file(at("pics.lzh/BOMB.MAG"));
    ASSERT_TRUE(f.ok);
    pc::Regs r = dos(0x4202, f.handle, 0, 0);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x19);  // seek error
    std::string piece(16, '\0');
    r = dos(0x3F00, f.handle, 16, 0, piece.data());
    EXPECT_TRUE(r.carry);
    close_file(f.handle);
}

TEST_F(DosArchive, EachArchiveIsOpenedOnceForTheRun) {
    EXPECT_EQ(pc::archives_opened(), 0u);
    for (int round = 0; round < 3; ++round) {
        find_all(at("pics.lzh/*.*"));
        find_all(at("pics.zip/*.*"));
        find_all(at("*.*"), 0x10);
        for (const char* name : {"pics.lzh/SUNSET.MAG", "pics.lzh/b.mki",
                                 "pics.zip/"
                                 "\x8A\x47"
                                 ".mag"}) {
            Opened f = open_file(at(name));
            ASSERT_TRUE(f.ok) << name;
            std::string bytes;
            uint16_t error = 0;
            read_whole(f.handle, bytes, &error);
            close_file(f.handle);
        }
    }
    EXPECT_EQ(pc::archives_opened(), 2u);
    // The same name holding another archive is another file.
    write(at("pics.lzh"), archive_writer::lzh({{"NEW.MAG", "new", 0}}));
    EXPECT_EQ(find_all(at("pics.lzh/*.*")), (Names{"NEW.MAG"}));
    EXPECT_EQ(pc::archives_opened(), 3u);
    boot();
    EXPECT_EQ(pc::archives_opened(), 0u);
}

}  // namespace
