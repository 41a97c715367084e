// SPDX-License-Identifier: GPL-3.0-or-later
// The converter and the thumbnailer against sizes out of proportion: files
// far larger than their pictures, archives of pictures far larger than
// themselves, the memory budget the jobs share, and an address-space limit
// that allocations run into.  Memory is what the kernel counted (the
// largest resident set of the process).
#include <gtest/gtest.h>

#include "archive/tests/archive_writer.h"
#include "convert/tests/convert_test_support.h"

namespace {

using archive_writer::LzhMember;
using archive_writer::ZipMember;
using convert_test::difference;
using convert_test::Png;
using convert_test::read_png;
using convert_test::RunResult;
namespace fs = std::filesystem;

constexpr long mib = 1024;  // in the KiB of ru_maxrss

// The programs run with their memory as it is used: under
// AddressSanitizer, without its quarantine of freed memory.
const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=/tmp",
                                              "ASAN_OPTIONS=quarantine_size_mb=0"};

RunResult run_program(const char* program, const std::vector<std::string>& args,
                      const std::string& cwd) {
    std::vector<std::string> argv = {convert_test::build_path(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    return convert_test::run(argv, {}, cwd, environment);
}

RunResult thumbnail(const std::vector<std::string>& args, const std::string& cwd) {
    return run_program("quelo-thumbnailer", args, cwd);
}

RunResult convert(const std::vector<std::string>& args, const std::string& cwd) {
    return run_program("quelo-convert", args, cwd);
}

// The peak resident set of a program that converts one small picture:
// what the program itself takes (more under the sanitizers).
long baseline_kb(const std::string& dir) {
    convert_test::write_file(dir + "/baseline.mag",
                             magenc::encode(convert_test::pattern(16, 4, false)));
    const RunResult run = convert({"-o", "baseline", "baseline.mag"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    fs::remove_all(dir + "/baseline");
    fs::remove(dir + "/baseline.mag");
    return run.peak_rss_kb;
}

// The palette of copied_mag's pictures.
const magenc::Picture palette_source = convert_test::pattern(8, 1, false);

// A 16-colour MAG picture of index 0 whose every cell is copied from the
// one to its left (flag B sets both codes of each flag byte to 1 on the
// first row, and the rows below keep them): a file of little more than
// flag A, width / 8 * height / 8 bytes, for a picture of width * height.
std::string copied_mag(int width, int height) {
    std::vector<uint8_t> file = magenc::encode(palette_source);
    // The header after the first 1Ah: the size and the streams rewritten.
    const size_t header = size_t(std::find(file.begin(), file.end(), 0x1A) - file.begin()) + 1;
    file.resize(header + 32 + 48);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) file[header + at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    const uint32_t flag_bytes = uint32_t(width / 8), streams = 32 + 48;
    const uint32_t flag_a = flag_bytes * uint32_t(height) / 8;
    put(8, uint32_t(width - 1), 2);
    put(10, uint32_t(height - 1), 2);
    put(12, streams, 4);
    put(16, streams + flag_a, 4);
    put(20, flag_bytes, 4);
    put(24, streams + flag_a + flag_bytes, 4);
    put(28, 0, 4);
    std::string bytes = convert_test::bytes_of(file);
    bytes += std::string(flag_bytes / 8, '\xFF') + std::string(flag_a - flag_bytes / 8, '\0');
    bytes += std::string(flag_bytes, '\x11');
    return bytes;
}

// A file of the bytes followed by a hole of `tail` bytes (sparse: no disk
// taken); with at (<= bytes.size()), the hole goes there instead.
void write_sparse(const std::string& path, const std::string& bytes, uint64_t tail,
                  size_t at = std::string::npos) {
    at = std::min(at, bytes.size());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(at));
    out.seekp(std::streamoff(at + tail));
    out.write(bytes.data() + at, std::streamsize(bytes.size() - at));
    if (at == bytes.size()) {
        out.seekp(std::streamoff(at + tail - 1));
        out.put('\0');
    }
}

class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        dir = convert_test::fresh_directory(
            std::string("memory-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// Only what the picture can use is read: a 3 GB file that is no picture
// costs its first bytes, one far larger than any picture of its header is
// refused before it is read, a picture with a long tail after it is
// converted reading no more than the picture.
TEST_F(Memory, AFileIsReadNoFurtherThanItsPicture) {
    const magenc::Picture p = convert_test::pattern(64, 40, false, 3);
    const std::string picture = convert_test::bytes_of(magenc::encode(p));
    write_sparse(at("huge.bin"), "not a picture", uint64_t(3) << 30);
    write_sparse(at("tail2g.mag"), picture, uint64_t(2) << 30);
    write_sparse(at("tail100m.mag"), picture, uint64_t(100) << 20);
    const std::string refused =
        "too large: " + std::to_string(picture.size() + (uint64_t(2) << 30)) +
        " bytes, more than a picture of its header fills (";
    const struct {
        const char* name;
        std::string err;  // how the message begins after "PROGRAM: NAME: "
    } cases[] = {
        {"huge.bin", "not a MAG or MKI picture\n"}, {"tail2g.mag", refused}, {"tail100m.mag", ""}};
    const long baseline = baseline_kb(dir);
    for (const auto& c : cases) {
        for (const bool thumbnailer : {false, true}) {
            const RunResult run = thumbnailer ? thumbnail({c.name, "thumb.png"}, dir)
                                              : convert({"-o", "out", c.name}, dir);
            const std::string program = thumbnailer ? "quelo-thumbnailer" : "quelo-convert";
            EXPECT_EQ(run.status, c.err.empty() ? 0 : 1) << program << " " << c.name;
            if (c.err.empty())
                EXPECT_EQ(run.err, "");
            else
                EXPECT_EQ(run.err.rfind(program + ": " + c.name + ": " + c.err, 0), 0u) << run.err;
            EXPECT_LT(run.peak_rss_kb - baseline, 8 * mib) << program << " " << c.name;
        }
    }
    Png png;
    ASSERT_TRUE(read_png(at("out/tail100m.png"), &png));
    EXPECT_EQ(difference(png, p), "");
    EXPECT_EQ(convert_test::directory_files(at("out")), std::vector<std::string>{"tail100m.png"});
}

// Pictures far larger than their archive (each 16 MiB of indices and at
// most 26 MiB of the PNG writer's, from a few KiB of ZIP; --memory=100M
// gives the pictures 75 MiB, room for one at a time): the jobs take their
// turns, and the process holds no more than one picture's share and what
// the budget does not count (beyond what the program takes for a small
// picture: stacks, the archive's state, under 8 MiB), also when each
// thread has had its turn; at 1G eight at once take far more.
TEST_F(Memory, TheBudgetBoundsWhatTheJobsTakeAtOnce) {
    {
        // Gone before the runs: a child's peak counts what it had of this
        // process's memory before it became the program.
        std::vector<ZipMember> members;
        for (int i = 0; i < 16; ++i)
            members.emplace_back("p" + std::to_string(i) + ".mag", copied_mag(4096, 4096), false,
                                 true);
        convert_test::write_file(at("big.zip"), archive_writer::zip(members));
    }
    const long baseline = baseline_kb(dir);
    long peak[2] = {0, 0};
    const char* budgets[2] = {"100M", "1G"};
    for (int b = 0; b < 2; ++b) {
        const RunResult run =
            convert({"-j8", std::string("--memory=") + budgets[b], "-o", "out", "big.zip"}, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(convert_test::directory_files(at("out")).size(), 16u);
        Png png;
        ASSERT_TRUE(read_png(at("out/p7.png"), &png));
        EXPECT_EQ(difference(png, std::vector<uint8_t>(4096 * 4096, 0), 4096, 4096,
                             convert_test::rgb_palette(palette_source.palette)),
                  "");
        peak[b] = run.peak_rss_kb - baseline;
        fs::remove_all(at("out"));
    }
    std::printf(
        "peak resident set over the program's own %ld KiB: %ld KiB at --memory=100M, %ld "
        "KiB at 1G\n",
        baseline, peak[0], peak[1]);
    EXPECT_LT(peak[0], (42 + 8) * mib) << "KiB at --memory=100M";
    EXPECT_GT(peak[1], 128 * mib) << "KiB at --memory=1G";
}

// What cannot fit in its pool is refused at once, before it is unpacked or
// decoded: a member claiming more than the files' half, a picture larger
// than the pictures' half.
TEST_F(Memory, MoreThanTheBudgetHoldsIsRefusedBeforeItIsTaken) {
    LzhMember claims("CLAIMS.MAG", "MAKI02  ");
    claims.claimed_size = 40 << 20;
    convert_test::write_file(at("claims.lzh"), archive_writer::lzh({claims}));
    convert_test::write_file(at("wide.mag"), copied_mag(4096, 4096));
    const struct {
        const char* name;
        const char* err;
    } cases[] = {
        {"claims.lzh",
         "quelo-convert: claims.lzh/CLAIMS.MAG: not enough memory: the file takes 40 MiB, more "
         "than the 4 MiB that --memory=16 MiB gives files\n"},
        {"wide.mag",
         "quelo-convert: wide.mag: not enough memory: the picture takes 42 MiB, more than the 12 "
         "MiB that --memory=16 MiB gives pictures\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = convert({"--memory=16M", "-o", "out", c.name}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(fs::exists(at("out/wide.png")));
}

// Under an address-space limit an allocation fails (here, reading a MAG
// file whose text before its header is 48 MiB long): that file's error,
// and the other files are converted.
TEST_F(Memory, AnAllocationThatFailsIsItsFilesErrorAndTheRunGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    const magenc::Picture a = convert_test::pattern(40, 20, false, 1),
                          b = convert_test::pattern(30, 10, true, 2);
    convert_test::write_file(at("a.mag"), magenc::encode(a));
    convert_test::write_file(at("b.mag"), magenc::encode(b));
    const std::string long_text = convert_test::bytes_of(magenc::encode(a));
    write_sparse(at("long.mag"), long_text, uint64_t(48) << 20, long_text.find('\x1A'));
    const std::string limited = "ulimit -v 40960 && exec \"$0\" \"$@\"";
    const RunResult run =
        convert_test::run({"/bin/sh", "-c", limited, convert_test::build_path("quelo-convert"),
                           "-j2", "--memory=4G", "a.mag", "long.mag", "b.mag"},
                          {}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelo-convert: long.mag: not enough memory\n");
    for (const auto& [name, picture] : {std::pair{"a.png", &a}, std::pair{"b.png", &b}}) {
        Png png;
        ASSERT_TRUE(read_png(at(name), &png)) << name;
        EXPECT_EQ(difference(png, *picture), "") << name;
    }
    const RunResult thumb =
        convert_test::run({"/bin/sh", "-c", limited, convert_test::build_path("quelo-thumbnailer"),
                           "long.mag", "thumb.png"},
                          {}, dir);
    EXPECT_EQ(thumb.status, 1);
    EXPECT_EQ(thumb.err, "quelo-thumbnailer: long.mag: not enough memory\n");
    EXPECT_FALSE(fs::exists(at("thumb.png")));
}

}  // namespace
