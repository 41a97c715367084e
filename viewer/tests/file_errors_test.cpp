// SPDX-License-Identifier: GPL-3.0-or-later
// Every way a file of the slide show can fail on the host, in whole runs of
// QUELO on the virtual PC: each gets the program's own message for it, and
// the slide show goes on with the next file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/magenc/magenc.h"
#include "viewer/quelo.h"
#include "viewer/tests/viewer_fixture.h"

namespace {

using viewer_test::ViewerTest;

// The console's bytes, the pictures drawn, and what happens to the files
// while a wait goes on.
class WaitingConsole : public viewer_test::Console {
public:
    void wait_begins() override {
        ++waits;
        // A picture was drawn since the last wait (its mode set or palette
        // went through the video BIOS; the console's messages do not): that of
        // the file opened last.
        for (const pc::BiosCall& call : pc::bios_calls()) {
            uint8_t ah = pc::high_byte(call.ax);
            if (ah == 0x00 || ah == 0x10 || call.ax == 0x4F02) {
                pictures.push_back(pc::last_opened_name());
                break;
            }
        }
        pc::log_bios_calls(true);
        if (on_wait) on_wait(waits);
    }
    std::function<void(int)> on_wait;
    int waits = 0;
    std::vector<std::string> pictures;
};

class FileErrorsTest : public ViewerTest {
protected:
    // A small picture of the encoder: 16 x 4 pixels, 16 colours.
    static std::vector<uint8_t> picture_bytes() {
        magenc::Picture p;
        p.width = 16;
        p.height = 4;
        p.palette.assign(16, {0x40, 0x80, 0xC0});
        for (int i = 0; i < 64; ++i) p.pixels.push_back(static_cast<uint8_t>(i % 16));
        return magenc::encode(p, {});
    }

    // QUELO over every *.mag of the scratch directory with a key wait after
    // each picture and no text of its own (no title, no ANSI sequences), so
    // that the console shows the loader's messages alone.
    // `arm` runs on the freshly booted machine before the program starts.
    int run(pc::BootOptions options = {}, const std::string& word = "*.mag",
            const std::function<void()>& arm = {}) {
        boot(options);
        console_with_waits_.text.clear();
        console_with_waits_.waits = 0;
        console_with_waits_.pictures.clear();
        pc::attach(&console_with_waits_);
        pc::log_bios_calls(true);
        if (arm) arm();
        std::vector<std::string> words = {"quelo", "-k", "-i", "-a", word};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        return quelo_main(static_cast<int>(words.size()), argv.data());
    }

    std::string console() const { return console_with_waits_.text; }

    // The files whose pictures the run drew, in order.
    std::vector<std::string> pictures() const { return console_with_waits_.pictures; }
    using Names = std::vector<std::string>;

    WaitingConsole console_with_waits_;
};

TEST_F(FileErrorsTest, FilesTooLargeForTheFarHeap) {
    // Start-up's buffers fit, a picture fits, a file of 200,000 bytes does not.
    pc::BootOptions options;
    options.memory_limit = 120000;
    std::string big = "MAKI02  \x1A" + std::string(200000, '\0');
    for (const char* name : {"a.mag", "c.mag"}) write_file(name, big);
    write_file("b.mag", picture_bytes());
    write_file("d.mag", picture_bytes());
    EXPECT_EQ(run(options), 1);
    EXPECT_EQ(console(), "Not enough memory\r\nNot enough memory\r\n");
    EXPECT_EQ(pictures(), (Names{"b.mag", "d.mag"}));
    EXPECT_EQ(console_with_waits_.waits, 4) << "a wait after every file";
}

// Host files of 2 GB and more: the length is never cut to 32 bits nor taken
// as negative; each is a file the program cannot hold.
TEST_F(FileErrorsTest, FilesOf2GbAndMore) {
    const uint64_t gb = uint64_t{1} << 30;
    std::vector<uint8_t> picture = picture_bytes();
    struct Case {
        uint64_t length;
        const char* what;
    };
    const Case cases[] = {
        {2 * gb + gb / 5, "2.2 GB, negative as a signed 32-bit count"},
        {uint64_t{0x80000000}, "2 GB exactly"},
        {4 * gb, "4 GB, 0 in 32 bits"},
        // A picture whole in the low 32 bits of the length: cut to 32 bits,
        // the file would show that picture.
        {4 * gb + picture.size(), "4 GB and a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("a.mag", picture);
        if (::truncate("a.mag", static_cast<off_t>(c.length)) != 0)
            GTEST_SKIP() << "no sparse files of " << c.length << " bytes here";
        write_file("b.mag", picture);
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(console(), "Not enough memory\r\n");
        EXPECT_EQ(pictures(), Names{"b.mag"});
        std::filesystem::remove("a.mag");
    }
}

// Files that stop delivering bytes part of the way: a device error on the
// third read of a.mag, or reads that come up short there (as from a file
// that shrinks) and give nothing from then on, so b.mag fails as well.
TEST_F(FileErrorsTest, ReadErrorsMidway) {
    std::vector<uint8_t> picture = picture_bytes();
    std::vector<uint8_t> long_picture = picture;
    long_picture.resize(40000, 0);  // three pieces of 16,384 bytes
    write_file("a.mag", long_picture);
    write_file("b.mag", picture);
    struct Case {
        bool device_error;
        std::string console;
        Names pictures;
    };
    const std::vector<Case> cases = {
        {true, "Read error 'a.mag'\r\n", {"b.mag"}},
        {false, "Read error 'a.mag'\r\nRead error 'b.mag'\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_error ? "device error" : "short read");
        // The search, the open and two pieces succeed; the third piece fails.
        auto arm = [&c] {
            if (c.device_error) {
                pc::fail_device_call_after(4);
            } else {
                pc::set_read_limit(2 * 16384 + 100);
            }
        };
        EXPECT_EQ(run({}, "*.mag", arm), 1);
        EXPECT_EQ(console(), c.console);
        EXPECT_EQ(pictures(), c.pictures);
        EXPECT_EQ(console_with_waits_.waits, 2) << "a wait after each file";
        EXPECT_EQ(pc::critical_errors_handled(), c.device_error ? 1 : 0);
    }
}

// A file that cannot be read by the user running the program.  Root reads
// every file, so as root the run is made by another user in a child process.
TEST_F(FileErrorsTest, UnreadableFile) {
    write_file("a.mag", picture_bytes());
    write_file("b.mag", picture_bytes());
    ASSERT_EQ(::chmod("a.mag", 0), 0);
    auto check = [this] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        int status = run();
        bool ok = status == 1 && console() == "Cannot open the file 'a.mag'\r\n" &&
                  pictures() == Names{"b.mag"};
        if (!ok) fprintf(stderr, "status %d, console '%s'\n", status, console().c_str());
        _exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

// The directory search lists regular files only: a directory or a FIFO with
// a picture's name is no file of the slide show, and a name that means only
// such a thing does not exist.
TEST_F(FileErrorsTest, DirectoriesAndFifosAreNoPictures) {
    std::filesystem::create_directory("a.mag");
    ASSERT_EQ(::mkfifo("c.mag", 0644), 0);
    write_file("b.mag", picture_bytes());
    alarm(30);  // an open that waits for a FIFO's writer ends the test program
    struct Case {
        std::string word;
        std::string console;
        Names pictures;
    };
    const std::vector<Case> cases = {
        {"*.mag", "", {"b.mag"}},
        // A directory named as such is a folder: a.mag holds no picture.
        {"a.mag", "file 'a.mag/*.m*' does not exist!\r\n", {}},
        {"c.mag", "file 'c.mag' does not exist!\r\n", {}},
        {"c", "file 'c.m*' does not exist!\r\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run({}, c.word), c.console.empty() ? 0 : 1) << c.word;
        EXPECT_EQ(console(), c.console) << c.word;
        EXPECT_EQ(pictures(), c.pictures) << c.word;
    }
    alarm(0);
}

// Between the directory search and the open the file goes away, or a
// directory or a FIFO takes its name: the open fails at once.
TEST_F(FileErrorsTest, FilesThatChangeAfterTheSearch) {
    enum Change { removed, directory, fifo };
    alarm(30);
    for (Change change : {removed, directory, fifo}) {
        SCOPED_TRACE(change);
        for (const char* name : {"a.mag", "b.mag", "c.mag"}) {
            std::filesystem::remove(name);
            write_file(name, picture_bytes());
        }
        // The first wait follows a.mag, after the search listed all three.
        console_with_waits_.on_wait = [change](int wait) {
            if (wait != 1) return;
            std::filesystem::remove("b.mag");
            if (change == directory) std::filesystem::create_directory("b.mag");
            if (change == fifo) ::mkfifo("b.mag", 0644);
        };
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(console(), "Cannot open the file 'b.mag'\r\n");
        EXPECT_EQ(pictures(), (Names{"a.mag", "c.mag"}));
        EXPECT_EQ(console_with_waits_.waits, 3);
        console_with_waits_.on_wait = nullptr;
        std::filesystem::remove("b.mag");
    }
    alarm(0);
}

}  // namespace
