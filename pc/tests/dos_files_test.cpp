// SPDX-License-Identifier: GPL-3.0-or-later
// DOS file handles: open, read, seek, write, the console, short reads and
// device errors through the critical-error handler.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/system.h"
#include "pc/tests/machine_test_support.h"

namespace {

using machine_test::boot;
using machine_test::dos;
using machine_test::ScratchDir;

std::string pattern_bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

uint16_t open_file(const std::string& path, uint8_t access = 0) {
    pc::Regs r =
        dos(static_cast<uint16_t>(0x3D00 | access), 0, 0, 0, const_cast<char*>(path.c_str()));
    EXPECT_FALSE(r.carry) << path << " error " << r.ax;
    return r.ax;
}

pc::Regs read_file(uint16_t handle, std::string& into, uint16_t count) {
    into.assign(count, '\0');
    pc::Regs r = dos(0x3F00, handle, count, 0, into.data());
    if (!r.carry) into.resize(r.ax);
    return r;
}

TEST(DosFiles, ReadsAFileInPiecesAndSeeks) {
    boot();
    ScratchDir dir;
    const std::string bytes = pattern_bytes(70000);
    uint16_t handle = open_file(dir.file("PICT.MAG", bytes));
    EXPECT_GE(handle, 5);

    pc::Regs end = dos(0x4202, handle, 0, 0);
    EXPECT_EQ((uint32_t{end.dx} << 16) | end.ax, 70000u) << "the length from a seek to the end";
    dos(0x4200, handle, 0, 0);

    std::string all, piece;
    for (uint16_t want : {16384, 16384, 16384, 16384, 16384}) {
        pc::Regs r = read_file(handle, piece, want);
        ASSERT_FALSE(r.carry);
        all += piece;
    }
    EXPECT_EQ(all, bytes);
    EXPECT_EQ(read_file(handle, piece, 100).ax, 0) << "at the end a read gives 0 bytes";

    struct Seek {  // each is followed by a read of one byte
        uint8_t how;
        int32_t offset;
        uint32_t expected;
    };
    for (Seek s :
         std::vector<Seek>{{0, 65536, 65536}, {1, -16, 65521}, {2, -1, 69999}, {0, 3, 3}}) {
        uint32_t raw = static_cast<uint32_t>(s.offset);
        pc::Regs r = dos(static_cast<uint16_t>(0x4200 | s.how), handle,
                         static_cast<uint16_t>(raw >> 16), static_cast<uint16_t>(raw));
        ASSERT_FALSE(r.carry);
        EXPECT_EQ((uint32_t{r.dx} << 16) | r.ax, s.expected) << "seek " << int{s.how};
        read_file(handle, piece, 1);
        EXPECT_EQ(piece, bytes.substr(s.expected, 1));
    }
    EXPECT_FALSE(dos(0x3E00, handle).carry);
    EXPECT_EQ(dos(0x3E00, handle).ax, pc::dos_invalid_handle) << "closed twice";
    EXPECT_EQ(pc::last_opened_name(), "PICT.MAG");
}

TEST(DosFiles, OpenErrors) {
    boot();
    ScratchDir dir;
    dir.dir("sub");
    struct Case {
        std::string path;
        uint16_t error;
    };
    std::vector<Case> cases = {
        {dir.path() + "/missing.mag", pc::dos_file_not_found},
        {dir.path() + "/nodir/a.mag", pc::dos_path_not_found},
        {dir.path() + "/sub", pc::dos_access_denied},
    };
    for (const Case& c : cases) {
        pc::Regs r = dos(0x3D00, 0, 0, 0, const_cast<char*>(c.path.c_str()));
        EXPECT_TRUE(r.carry) << c.path;
        EXPECT_EQ(r.ax, c.error) << c.path;
    }
    EXPECT_EQ(pc::last_opened_name(), "") << "failed opens are not remembered";
    std::string buffer(4, '\0');
    for (uint16_t ah : {0x3E00, 0x3F00, 0x4200}) {
        pc::Regs r = dos(ah, 7, 4, 0, buffer.data());
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, pc::dos_invalid_handle) << std::hex << ah;
    }
}

// A file its user may not read is access denied.  Root reads every file,
// so as root the open is made by another user (nobody) in a child process.
TEST(DosFiles, AFileTheUserMayNotReadIsAccessDenied) {
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the child reaches into it
    std::string locked = dir.file("locked.mag");
    std::string readable = dir.file("readable.mag");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    auto check = [&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        boot();
        pc::Regs r = dos(0x3D00, 0, 0, 0, locked.data());
        bool denied = r.carry && r.ax == pc::dos_access_denied;
        bool other_opens = !dos(0x3D00, 0, 0, 0, readable.data()).carry;
        if (!denied || !other_opens)
            fprintf(stderr, "carry %d, ax %04X, readable %d\n", r.carry, r.ax, other_opens);
        _exit(denied && other_opens ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST(DosFiles, DosPathsReachHostFiles) {
    boot();
    ScratchDir dir;
    // 95h 5Ch is one Shift-JIS character whose second byte is a backslash.
    const std::string sjis_dir = "\x95\x5C";
    dir.dir("pics");
    dir.dir(sjis_dir);
    dir.file("pics/a.mag", "A");
    dir.file(sjis_dir + "/b.mag", "B");
    struct Case {
        std::string dos_path;
        std::string content;
    };
    for (const Case& c : std::vector<Case>{{dir.path() + "\\pics\\a.mag", "A"},
                                           {dir.path() + "/pics/a.mag", "A"},
                                           {dir.path() + "\\" + sjis_dir + "\\b.mag", "B"}}) {
        uint16_t handle = open_file(c.dos_path);
        std::string got;
        read_file(handle, got, 10);
        EXPECT_EQ(got, c.content) << c.dos_path;
        dos(0x3E00, handle);
    }
    EXPECT_EQ(pc::last_opened_name(), "b.mag");
}

TEST(DosFiles, WritesFilesAndTheConsole) {
    boot();
    ScratchDir dir;
    std::string path = dir.file("out.txt", "");
    uint16_t handle = open_file(path, 1);
    std::string text = "hello";
    EXPECT_EQ(dos(0x4000, handle, 5, 0, text.data()).ax, 5);
    dos(0x3E00, handle);
    handle = open_file(path);
    std::string got;
    read_file(handle, got, 10);
    EXPECT_EQ(got, "hello");
    pc::Regs denied = dos(0x4000, handle, 5, 0, text.data());
    EXPECT_TRUE(denied.carry) << "a write through a read-only handle";
    EXPECT_EQ(denied.ax, pc::dos_access_denied);

    machine_test::RecordingFrontEnd front_end;
    {
        machine_test::Attached attached(&front_end);
        std::string bytes("ab\r\n\x1b[0m\0z", 10);
        EXPECT_EQ(dos(0x4000, 1, 10, 0, bytes.data()).ax, 10);
        EXPECT_EQ(dos(0x4000, 2, 1, 0, bytes.data()).ax, 1);
        ASSERT_EQ(front_end.writes.size(), 2u);
        EXPECT_EQ(front_end.writes[0].handle, 1);
        EXPECT_EQ(front_end.writes[0].bytes, bytes);
        EXPECT_EQ(front_end.writes[1].handle, 2);
        EXPECT_EQ(front_end.writes[1].bytes, "a");
    }

    // Without a front end the bytes go to the host's standard output unchanged.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    fflush(stdout);
    int saved = dup(1);
    dup2(pipe_fds[1], 1);
    std::string bytes("x\ny\0", 4);
    pc::Regs r = dos(0x4000, 1, 4, 0, bytes.data());
    dup2(saved, 1);
    close(saved);
    close(pipe_fds[1]);
    char buffer[16];
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    close(pipe_fds[0]);
    EXPECT_EQ(r.ax, 4);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), bytes);
}

TEST(DosFiles, ReadLimitMakesReadsComeUpShort) {
    boot();
    ScratchDir dir;
    const std::string bytes = pattern_bytes(1000);
    uint16_t handle = open_file(dir.file("f.mag", bytes));
    pc::set_read_limit(100);
    std::string got;
    for (uint16_t expected : {64, 36, 0, 0}) EXPECT_EQ(read_file(handle, got, 64).ax, expected);
    pc::set_read_limit(-1);
    read_file(handle, got, 64);
    EXPECT_EQ(got, bytes.substr(100, 64)) << "reads go on where the short one stopped";
}

// The installed critical-error handler: records its calls, answers `action`.
struct CriticalCall {
    uint16_t device_error, error_code;
};
std::vector<CriticalCall> critical_calls;
uint8_t critical_action = 3;
uint8_t on_critical_error(uint16_t device_error, uint16_t error_code, const void*) {
    critical_calls.push_back({device_error, error_code});
    return critical_action;
}

void install_critical_handler() {
    pc::Regs r;
    r.ax = 0x2524;
    r.handler = reinterpret_cast<void (*)()>(&on_critical_error);
    pc::int21(r);
}

TEST(DosFiles, DeviceErrorsGoThroughTheCriticalErrorHandler) {
    ScratchDir dir;
    const std::string bytes = pattern_bytes(300);
    std::string path = dir.file("f.mag", bytes);
    enum Call { open, read, find };
    struct Case {
        const char* what;
        Call call;
        bool handler;
        uint8_t action;
        bool fails;
        uint16_t error_code;  // DI given to the handler
    };
    const Case cases[] = {
        {"open, no handler", open, false, 0, true, 0},
        {"open, fail", open, true, 3, true, 0x0C},
        {"open, retry", open, true, 1, false, 0x0C},
        {"read, no handler", read, false, 0, true, 0},
        {"read, fail", read, true, 3, true, 0x0B},
        {"read, retry", read, true, 1, false, 0x0B},
        {"read, ignore fails too", read, true, 0, true, 0x0B},
        {"find, fail", find, true, 3, true, 0x0B},
        {"find, retry", find, true, 1, false, 0x0B},
    };
    for (const Case& c : cases) {
        boot();
        critical_calls.clear();
        critical_action = c.action;
        if (c.handler) install_critical_handler();
        pc::FindRecord record{};
        dos(0x1A00, 0, 0, 0, &record);
        uint16_t handle = c.call == read ? open_file(path) : 0;
        std::string spec = dir.path() + "/*.mag";
        std::string got(300, '\0');

        pc::fail_next_device_call();
        pc::Regs r;
        switch (c.call) {
            case open:
                r = dos(0x3D00, 0, 0, 0, path.data());
                break;
            case read:
                r = dos(0x3F00, handle, 300, 0, got.data());
                break;
            case find:
                r = dos(0x4E00, 0, 0x20, 0, spec.data());
                break;
        }
        EXPECT_EQ(r.carry, c.fails) << c.what;
        if (c.fails) {
            EXPECT_EQ(r.ax, pc::dos_fail_on_int24) << c.what;
        }
        EXPECT_EQ(pc::critical_errors_handled(), c.handler ? 1 : 0) << c.what;
        if (c.handler && !critical_calls.empty()) {
            EXPECT_EQ(critical_calls[0].error_code, c.error_code) << c.what;
            EXPECT_EQ(critical_calls[0].device_error & 0x8000, 0) << "a disk error: " << c.what;
            EXPECT_EQ(critical_calls[0].device_error & 0x0100, 0) << "a read: " << c.what;
        }
        if (!c.fails && c.call == read) {
            EXPECT_EQ(got, bytes) << c.what;
        }
        if (!c.fails && c.call == find) {
            EXPECT_STREQ(record.name, "f.mag") << c.what;
        }

        // The fault was for one call only.
        if (c.call == read) {
            EXPECT_FALSE(dos(0x4200, handle, 0, 0).carry);
        }
        pc::Regs again = dos(0x3D00, 0, 0, 0, path.data());
        EXPECT_FALSE(again.carry) << c.what;
    }
}

}  // namespace

// Only regular files open.  Whatever else stands under the name is refused
// at once as a directory is: no open of a FIFO waits for a writer.
TEST(DosFiles, NamesThatAreNoRegularFileAreRefused) {
    boot();
    ScratchDir dir;
    std::string fifo = dir.path() + "/pipe.mag";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    alarm(20);  // a blocked open ends the test program instead of hanging it
    for (std::string path : {dir.dir("sub.mag"), fifo, std::string("/dev/null")}) {
        for (uint16_t access : {0x00, 0x01, 0x02}) {
            pc::Regs r = dos(static_cast<uint16_t>(0x3D00 | access), 0, 0, 0, path.data());
            EXPECT_TRUE(r.carry) << path << " access " << access;
            EXPECT_EQ(r.ax, pc::dos_access_denied) << path << " access " << access;
        }
    }
    alarm(0);
    EXPECT_EQ(pc::last_opened_name(), "");
    // The refused opens used no handle: all 15 can still be had.
    std::string file = dir.file("f.mag", "picture");
    for (int i = 0; i < 15; ++i) open_file(file);
}

// A sparse host file of the given length, its first bytes given.
std::string sparse_file(const ScratchDir& dir, const std::string& name, const std::string& start,
                        uint64_t length) {
    std::string path = dir.file(name, start);
    if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) return "";
    return path;
}

// DX:AX holds a position below 4 GB: a seek that would go further fails and
// leaves the file pointer where it was.
TEST(DosFiles, PositionsOf4GbOrMoreAreRefused) {
    boot();
    ScratchDir dir;
    const uint64_t gb = uint64_t{1} << 30;
    struct Case {
        uint64_t length;
        bool fits;
    };
    const Case cases[] = {
        {2 * gb + gb / 5, true},     // 2.2 GB: more than a signed 32-bit count
        {4 * gb - 1, true},          // the last length DX:AX holds
        {4 * gb, false},             // its low 32 bits are 0
        {4 * gb + 1000, false},      // its low 32 bits are 1000
        {uint64_t{1} << 40, false},  // 1 TB
    };
    for (const Case& c : cases) {
        std::string path = sparse_file(dir, "big.mag", "MAKI02  ", c.length);
        if (path.empty()) GTEST_SKIP() << "no sparse files of " << c.length << " bytes here";
        uint16_t handle = open_file(path);
        std::string got;
        read_file(handle, got, 4);
        pc::Regs end = dos(0x4202, handle, 0, 0);
        EXPECT_EQ(end.carry, !c.fits) << c.length;
        if (c.fits) {
            EXPECT_EQ((uint64_t{end.dx} << 16) | end.ax, c.length);
        } else {
            EXPECT_EQ(end.ax, pc::detail::dos_seek_error) << c.length;
            pc::Regs at = dos(0x4201, handle, 0, 0);
            EXPECT_EQ((uint32_t{at.dx} << 16) | at.ax, 4u) << "the pointer stays: " << c.length;
            read_file(handle, got, 4);
            EXPECT_EQ(got, "02  ") << c.length;
        }
        dos(0x3E00, handle);
        ::unlink(path.c_str());
    }
}
