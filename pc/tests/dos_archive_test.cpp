// SPDX-License-Identifier: GPL-3.0-or-later
// Archives as directories of the DOS: the search lists members, the file
// functions serve them, damaged and oversized members fail as the loader
// expects through the critical-error handler, each archive is listed once,
// and showing every member costs in proportion to their number.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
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
Names find_all(const std::string& spec, uint16_t attribute = 0x20, uint16_t* error = nullptr,
               std::size_t most = 100) {
    pc::FindRecord record{};
    dos(0x1A00, 0, 0, 0, &record);
    Names names;
    pc::Regs r = dos(0x4E00, 0, attribute, 0, const_cast<char*>(spec.c_str()));
    if (error != nullptr) *error = r.carry ? r.ax : 0;
    while (!r.carry && names.size() < most) {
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
                // "亜" comes before "一" in code page 932, after it in UTF-8.
                {"ORDER\\\x88\x9F.mki", "a", 1},
                {"ORDER\\\x88\xEA.mki", "i", 1},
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
        {"pics.lzh/*", 0x10, {"ORDER/", "SUB/"}, 0},
        // In the order of the UTF-8 names, as the files unpacked into a folder.
        {"pics.lzh/order/*.mki", 0x20, {"\x88\xEA.mki", "\x88\x9F.mki"}, 0},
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

// A slide show opens the members in the order the search lists them: each
// is unpacked ahead while the one before is shown, and reads the same.
TEST_F(DosArchive, MembersReadInTheOrderListedReadAsStored) {
    Names listed = find_all(at("pics.lzh/*.*"));
    ASSERT_EQ(listed.size(), 7u);
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : listed) {
            SCOPED_TRACE(name);
            auto stored = std::find_if(lzh_.begin(), lzh_.end(),
                                       [&](const LzhMember& m) { return m.name == name; });
            ASSERT_NE(stored, lzh_.end());
            Opened f = open_file(at("pics.lzh/" + name));
            ASSERT_TRUE(f.ok);
            std::string bytes;
            uint16_t error = 0;
            bool read = read_whole(f.handle, bytes, &error);
            close_file(f.handle);
            if (name == "BAD.MAG") {
                EXPECT_FALSE(read);
                EXPECT_EQ(error, pc::dos_fail_on_int24);
            } else if (name == "BOMB.MAG") {
                EXPECT_FALSE(read);
                EXPECT_EQ(error, 0x19);
            } else {
                EXPECT_TRUE(read) << error;
                EXPECT_EQ(bytes, stored->data);
            }
        }
    }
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
    EXPECT_EQ(bytes, lzh_[10].data);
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

// An archive is listed once for the run: its file rewritten under the same
// length and times still lists as it did.  Another length or time makes it
// another file, and power-on forgets every listing.
TEST_F(DosArchive, EachArchiveIsListedOnceForTheRun) {
    std::string path = at("same.zip");
    auto rewrite = [&](const std::string& name, bool keep_time) {
        struct stat before {};
        ::stat(path.c_str(), &before);
        write(path, archive_writer::zip({{name, "data"}}));
        if (keep_time) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        } else {
            const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    };
    write(path, archive_writer::zip({{"OLD.MAG", "data"}}));
    EXPECT_EQ(find_all(at("same.zip/*.*")), (Names{"OLD.MAG"}));
    rewrite("NEW.MAG", true);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(find_all(at("same.zip/*.*")), (Names{"OLD.MAG"}));
        EXPECT_EQ(find_all(at("*.*"), 0x10),
                  (Names{"pics.lzh/", "pics.zip/", "plain.mag", "same.zip/"}));
    }
    boot();
    EXPECT_EQ(find_all(at("same.zip/*.*")), (Names{"NEW.MAG"}));
    rewrite("TWO.MAG", false);
    EXPECT_EQ(find_all(at("same.zip/*.*")), (Names{"TWO.MAG"}));
}

// The installed critical-error handler: records its calls; on its first
// call it puts the archive right (as a user puts the right disk back) when
// `mend` is set; answers `action`.
struct CriticalCall {
    uint16_t device_error, error_code;
};
std::vector<CriticalCall> critical_calls;
uint8_t critical_action = 3;
std::function<void()> mend;
uint8_t on_critical_error(uint16_t device_error, uint16_t error_code, const void*) {
    critical_calls.push_back({device_error, error_code});
    if (critical_calls.size() == 1 && mend) mend();
    return critical_calls.size() == 1 ? critical_action : 3;
}

// A member that does not unpack right is a data error (04h) of a read
// through the critical-error handler: failed at once without one, failed or
// tried again (unpacked again) as the handler answers.
TEST_F(DosArchive, ABadMemberGoesThroughTheCriticalErrorHandler) {
    // The member's data with one bit flipped under the CRC of the good data.
    const std::string good = pattern(3000, 3);
    auto archive_of = [&](bool bad) {
        archive_writer::Bytes bytes =
            archive_writer::lzh({{"A.MAG", "a", 0}, {"BAD.MAG", good, 1}});
        if (bad) bytes[bytes.size() - 1 - good.size() / 2] ^= 0x08;
        return bytes;
    };
    struct Case {
        const char* what;
        bool handler;
        uint8_t action;
        bool mended;
        bool fails;
        std::size_t calls;
    };
    const Case cases[] = {
        {"no handler", false, 0, false, true, 0},
        {"fail", true, 3, false, true, 1},
        {"ignore fails too", true, 0, false, true, 1},
        {"retry, still bad, then fail", true, 1, false, true, 2},
        {"retry once it is mended", true, 1, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot();
        std::string path = at("crc.lzh");
        write(path, archive_of(true));
        critical_calls.clear();
        critical_action = c.action;
        mend = nullptr;
        if (c.mended) {
            // The same length, and the times kept: the same file, read again.
            mend = [&] {
                struct stat before {};
                ::stat(path.c_str(), &before);
                write(path, archive_of(false));
                const timespec times[2] = {before.st_atim, before.st_mtim};
                ::utimensat(AT_FDCWD, path.c_str(), times, 0);
            };
        }
        if (c.handler) {
            pc::Regs r;
            r.ax = 0x2524;
            r.handler = reinterpret_cast<void (*)()>(&on_critical_error);
            pc::int21(r);
        }
        Opened f = open_file(at("crc.lzh/BAD.MAG"));
        ASSERT_TRUE(f.ok);
        std::string piece(4000, '\0');
        pc::Regs r = dos(0x3F00, f.handle, 4000, 0, piece.data());
        EXPECT_EQ(r.carry, c.fails);
        if (c.fails) {
            EXPECT_EQ(r.ax, pc::dos_fail_on_int24);
        } else {
            EXPECT_EQ(r.ax, good.size());
            EXPECT_TRUE(piece.substr(0, r.ax) == good) << "the member as it was packed";
        }
        ASSERT_EQ(critical_calls.size(), c.calls);
        for (const CriticalCall& call : critical_calls) {
            EXPECT_EQ(call.error_code, 0x04) << "data error (CRC)";
            EXPECT_EQ(call.device_error & 0x8000, 0) << "a disk error";
            EXPECT_EQ(call.device_error & 0x0100, 0) << "a read";
        }
        close_file(f.handle);
    }
    mend = nullptr;
}

// The member unpacked ahead is the one listed after the last read in the
// same archive: a member of another archive at the same place in its list
// reads as itself.
TEST_F(DosArchive, WhatIsReadAheadIsOfItsOwnArchive) {
    write(at("x.lzh"), archive_writer::lzh({{"A.MAG", "x's A", 0}, {"B.MAG", "x's B", 0}}));
    write(at("y.lzh"), archive_writer::lzh({{"A.MAG", "y's A", 0}, {"B.MAG", "y's B", 0}}));
    ASSERT_EQ(find_all(at("x.lzh/*.*")), (Names{"A.MAG", "B.MAG"}));
    for (const char* name : {"x.lzh/A.MAG", "y.lzh/B.MAG", "x.lzh/B.MAG"}) {
        Opened f = open_file(at(name));
        ASSERT_TRUE(f.ok) << name;
        std::string bytes;
        uint16_t error = 0;
        EXPECT_TRUE(read_whole(f.handle, bytes, &error)) << name;
        EXPECT_EQ(bytes, std::string(name).substr(0, 1) + "'s " + std::string(name).substr(6, 1));
        close_file(f.handle);
    }
}

// Showing every member of an archive costs each member's own work, whatever
// the order the archive holds them in: n and 4n members stored against name
// order, listed, opened and read in name order, take about 4 times the
// processor time, not 16 (less than 8 is asked; the least of three runs).
TEST_F(DosArchive, ShowingEveryMemberTakesTimeInProportion) {
    auto seconds_for = [&](std::size_t n) {
        std::vector<ZipMember> members;
        for (std::size_t i = n; i-- > 0;) {
            std::string name = "P" + std::to_string(10000 + i) + ".MAG";
            members.push_back({name, pattern(64, static_cast<int>(i))});
        }
        std::string path = at("order" + std::to_string(n) + ".zip");
        write(path, archive_writer::zip(members));
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            boot();
            timespec start{}, end{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
            Names listed = find_all(path + "/*.MAG", 0x20, nullptr, n);
            EXPECT_EQ(listed.size(), n);
            for (const std::string& name : listed) {
                Opened f = open_file(path + "/" + name);
                std::string bytes;
                uint16_t error = 0;
                EXPECT_TRUE(f.ok && read_whole(f.handle, bytes, &error) && bytes.size() == 64)
                    << name;
                close_file(f.handle);
            }
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
            best = std::min(best, double(end.tv_sec - start.tv_sec) +
                                      double(end.tv_nsec - start.tv_nsec) * 1e-9);
        }
        return best;
    };
    double n = seconds_for(1000), four_n = seconds_for(4000);
    EXPECT_LT(four_n, 8 * n) << n << " s for 1,000 members, " << four_n << " s for 4,000";
}

}  // namespace
