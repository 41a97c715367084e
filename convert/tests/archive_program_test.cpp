// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-convert on LZH and ZIP archives: the pictures inside converted as
// a folder's are, laid out as in the archive with UTF-8 names, --info
// listing them, -r walking into archives found in folders, and bad
// archives.  The archives are written here (archive_writer: stored LZH at
// header levels 0 to 2, ZIP stored and deflated); the pictures in them are
// encoded here, and the PNGs compared with what the encoder was given.
#include <gtest/gtest.h>

#include "archive/tests/archive_writer.h"
#include "archive/tests/open_file_limit.h"
#include "convert/tests/convert_test_support.h"

namespace {

using archive_writer::LzhMember;
using archive_writer::ZipMember;
using convert_test::convert;
using convert_test::difference;
using convert_test::Png;
using convert_test::read_png;
using convert_test::RunResult;
namespace fs = std::filesystem;

const std::string source_dir = QUELO_SOURCE_DIR;
const std::string shared_dir =
    std::getenv("QUELO_SHARED_DIR") ? std::getenv("QUELO_SHARED_DIR") : source_dir + "/../shared";

// "表" (95h 5Ch: a 5Ch trail byte) and "絵", in code page 932 and UTF-8.
const std::string hyo = "\x95\x5C", e = "\x8A\x47";
const std::string hyo_utf8 = "\xE8\xA1\xA8", e_utf8 = "\xE7\xB5\xB5";

class ConvertArchive : public ::testing::Test {
protected:
    void SetUp() override {
        dir = convert_test::fresh_directory(
            std::string("archive-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (int i = 0; i < 4; ++i)
            pictures.push_back(convert_test::pattern(30 + 7 * i, 10 + i, i % 2 == 1, i));
        for (const auto& p : pictures) files.push_back(convert_test::bytes_of(magenc::encode(p)));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    void expect_png(const std::string& path, int picture) {
        Png png;
        ASSERT_TRUE(read_png(path, &png)) << path;
        EXPECT_EQ(difference(png, pictures[size_t(picture)]), "") << path;
    }
    std::string dir;
    std::vector<magenc::Picture> pictures;
    std::vector<std::string> files;
};

// Each header level, Shift-JIS names (one with a 5Ch trail byte) in
// directories, a member that is no picture passed over.
TEST_F(ConvertArchive, LzhMembersLaidOutAsInTheArchive) {
    std::vector<LzhMember> members = {
        {"A.MAG", files[0], 0},
        {"SUB\\" + hyo + ".MAG", files[1], 0},
        {e + ".mag", files[2], 1, "PICS\xFF"},
        {"README.TXT", "not a picture", 1},
        {"d.mag", files[3], 2, hyo + "\xFF"},
    };
    convert_test::write_file(at("pics.lzh"), archive_writer::lzh(members));
    const RunResult run = convert({"pics.lzh", "-o", "out"}, {}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> expected = {"out/A.png", "out/PICS/" + e_utf8 + ".png",
                                               "out/SUB/" + hyo_utf8 + ".png",
                                               "out/" + hyo_utf8 + "/d.png", "pics.lzh"};
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(convert_test::directory_files(dir), sorted);
    expect_png(at("out/A.png"), 0);
    expect_png(at("out/SUB/" + hyo_utf8 + ".png"), 1);
    expect_png(at("out/PICS/" + e_utf8 + ".png"), 2);
    expect_png(at("out/" + hyo_utf8 + "/d.png"), 3);

    // Without -o: into a folder beside the archive, named as it is without
    // its extension.
    const RunResult beside = convert({"pics.lzh"}, {}, dir);
    EXPECT_EQ(beside.status, 0) << beside.err;
    expect_png(at("pics/A.png"), 0);
    expect_png(at("pics/" + hyo_utf8 + "/d.png"), 3);
}

TEST_F(ConvertArchive, ZipNamesInEitherEncoding) {
    convert_test::write_file(at("pics.zip"), archive_writer::zip({
                                                 {"sjis/" + hyo + ".mag", files[0], false, false},
                                                 {"utf8/" + e_utf8 + ".mag", files[1], true, true},
                                                 {"plain.mag", files[2], false, true},
                                                 {"notes.txt", "text", false, false},
                                             }));
    const RunResult run = convert({"-o", "out", "pics.zip"}, {}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    expect_png(at("out/sjis/" + hyo_utf8 + ".png"), 0);
    expect_png(at("out/utf8/" + e_utf8 + ".png"), 1);
    expect_png(at("out/plain.png"), 2);
    EXPECT_EQ(convert_test::directory_files(at("out")).size(), 3u);
}

// --info: a block for each picture inside, named ARCHIVE/MEMBER in UTF-8.
TEST_F(ConvertArchive, InfoListsThePicturesInside) {
    convert_test::write_file(at("p.lzh"), archive_writer::lzh({{"X.TXT", "text", 0},
                                                               {hyo + ".MAG", files[1], 0},
                                                               {"B.MAG", files[2], 0}}));
    const RunResult run = convert({"--info", "p.lzh"}, {}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (size_t at = 0; at < run.out.size();) {
        const size_t end = run.out.find('\n', at);
        const std::string line = run.out.substr(at, end - at);
        if (!line.empty() && line[0] != ' ') names.push_back(line);
        at = end + 1;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"p.lzh/" + hyo_utf8 + ".MAG", "p.lzh/B.MAG"}));
    EXPECT_NE(run.out.find("  size:     " + std::to_string(pictures[1].width) + " x " +
                           std::to_string(pictures[1].height)),
              std::string::npos);
    EXPECT_EQ(convert_test::directory_files(dir), std::vector<std::string>{"p.lzh"});
}

// In a folder, an archive is passed over without -r and walked into with
// it, its members under its name without the extension.
TEST_F(ConvertArchive, RecursiveWalksIntoArchivesInFolders) {
    fs::create_directories(at("pics/sub"));
    convert_test::write_file(at("pics/a.mag"), files[0]);
    convert_test::write_file(at("pics/sub/set.LZH"), archive_writer::lzh({{"B.MAG", files[1], 0}}));
    convert_test::write_file(at("pics/old.zip"),
                             archive_writer::zip({{"c.mag", files[2], false, true}}));
    RunResult run = convert({"-o", "flat", "pics"}, {}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(convert_test::directory_files(at("flat")), std::vector<std::string>{"a.png"});
    run = convert({"-r", "-o", "deep", "pics"}, {}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(convert_test::directory_files(at("deep")),
              (std::vector<std::string>{"a.png", "old/c.png", "sub/set/B.png"}));
    expect_png(at("deep/sub/set/B.png"), 1);
    expect_png(at("deep/old/c.png"), 2);
}

// A member with a bad CRC is converted as it unpacked, and said to be
// damaged (in each format: a wrong CRC stored, or one bit of the data
// flipped as `zip -0` stored it); a bad member that unpacks to no picture
// is said to be bad; one that claims more than a picture could be is not
// unpacked; a cut archive gives the members before the cut.  Each: exit
// status 1, the good members converted all the same.
TEST_F(ConvertArchive, BadMembersAndCutArchives) {
    LzhMember bad{"BAD.MAG", files[1], 0};
    bad.bad_crc = true;
    archive_writer::RarMember rar_bad{"BAD.MAG", files[1]};
    rar_bad.bad_crc = true;
    convert_test::write_file(at("bad.rar"), archive_writer::rar({{"A.MAG", files[0]}, rar_bad}));
    // Stored: B's data is the last member's, before the central directory.
    auto flipped = [&](std::size_t at_in_b) {
        std::vector<uint8_t> zip =
            archive_writer::zip({{"A.MAG", files[0], false, false}, {"B.MAG", files[1]}});
        zip[30 + 5 + files[0].size() + 30 + 5 + at_in_b] ^= 0x01;
        return zip;
    };
    convert_test::write_file(at("flip.zip"), flipped(files[1].size() - 1));
    ZipMember deflated{"C.MAG", files[2], false, true};
    deflated.bad_crc = true;
    convert_test::write_file(at("crc.zip"), archive_writer::zip({{"A.MAG", files[0]}, deflated}));
    convert_test::write_file(at("head.zip"), flipped(0));
    ZipMember huge{"HUGE.MAG", files[2], false, false};
    huge.claimed_size = int64_t(1) << 31;
    convert_test::write_file(at("bad.lzh"), archive_writer::lzh({{"A.MAG", files[0], 0}, bad}));
    convert_test::write_file(at("huge.zip"),
                             archive_writer::zip({{"A.MAG", files[0], false, false}, huge}));
    std::vector<uint8_t> cut =
        archive_writer::lzh({{"A.MAG", files[0], 0}, {"B.MAG", files[1], 0}});
    cut.resize(cut.size() - files[1].size() / 2);
    convert_test::write_file(at("cut.lzh"), cut);
    const struct {
        const char* archive;
        std::string err;
    } cases[] = {
        {"bad.lzh", "quelo-convert: bad.lzh/BAD.MAG: damaged (bad CRC), converted what it holds\n"},
        {"bad.rar", "quelo-convert: bad.rar/BAD.MAG: damaged (bad CRC), converted what it holds\n"},
        {"flip.zip", "quelo-convert: flip.zip/B.MAG: damaged (bad CRC), converted what it holds\n"},
        {"head.zip", "quelo-convert: head.zip/B.MAG: bad CRC\n"},
        {"crc.zip", "quelo-convert: crc.zip/C.MAG: damaged (bad CRC), converted what it holds\n"},
        {"huge.zip", "quelo-convert: huge.zip/HUGE.MAG: member too large\n"},
        // Where the cut shows (in the member, in the listing or both) is the
        // archive reader's to say: each line names the archive.
        {"cut.lzh", ""},
    };
    for (const auto& c : cases) {
        const std::string out = std::string("out-") + c.archive;
        const RunResult run = convert({"-o", out, c.archive}, {}, dir);
        EXPECT_EQ(run.status, 1) << c.archive << ": " << run.err;
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err);
        } else {
            EXPECT_FALSE(run.err.empty());
            for (size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1)
                EXPECT_EQ(run.err.compare(at, 24, "quelo-convert: cut.lzh/B") == 0 ||
                              run.err.compare(at, 24, "quelo-convert: cut.lzh: ") == 0,
                          true)
                    << run.err;
        }
        expect_png(at(out + "/A.png"), 0);
    }
    EXPECT_TRUE(fs::exists(at("out-bad.lzh/BAD.png")));
    EXPECT_TRUE(fs::exists(at("out-bad.rar/BAD.png")));
    EXPECT_TRUE(fs::exists(at("out-flip.zip/B.png")));
    EXPECT_FALSE(fs::exists(at("out-head.zip/B.png")));
    EXPECT_FALSE(fs::exists(at("out-huge.zip/HUGE.png")));
}

// RAR 4 names as the other formats': Shift-JIS as stored ("表" ends in 5Ch
// and stays one character), or the Unicode name beside it.
TEST_F(ConvertArchive, RarNamesLaidOutAsInTheArchive) {
    archive_writer::RarMember unicode{"_.MAG", files[1]};
    unicode.unicode = "utf8\\" + e_utf8 + ".mag";
    convert_test::write_file(
        at("pics.rar"), archive_writer::rar({{"SUB\\" + hyo + "\x8E\xA6.MAG", files[0]}, unicode}));
    const RunResult run = convert({"pics.rar", "-o", "out"}, {}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    expect_png(at("out/SUB/" + hyo_utf8 + "\xE7\xA4\xBA.png"), 0);
    expect_png(at("out/utf8/" + e_utf8 + ".png"), 1);
    EXPECT_EQ(convert_test::directory_files(at("out")).size(), 2u);
}

// More archives than the process may hold files open (`ulimit -n 1024`):
// every picture in them converts.
TEST_F(ConvertArchive, MoreArchivesThanOpenFiles) {
    fs::create_directories(at("many"));
    for (int i = 0; i < 1100; ++i)
        convert_test::write_file(at("many/" + std::to_string(10000 + i) + ".lzh"),
                                 archive_writer::lzh({{"A.MAG", files[i % 4], i % 3}}));
    RunResult run;
    {
        OpenFileLimit limit(1024);
        run = convert({"-r", "-o", "out", "many"}, {}, dir);
    }
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 500);
    EXPECT_EQ(run.err, "");
    std::size_t converted = 0;
    for (const auto& entry : fs::recursive_directory_iterator(at("out")))
        converted += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(converted, 1100u);
    expect_png(at("out/11099/A.png"), 1099 % 4);
}

// The real -lh5- archive: each picture inside the same, pixel for pixel,
// as the same picture unpacked (TITLE.MAG is there beside it).
TEST_F(ConvertArchive, RealArchiveAsItsPicturesUnpacked) {
    const std::string folder = shared_dir + "/real-pictures";
    if (!fs::exists(folder)) GTEST_SKIP() << folder << " is not there";
    const RunResult run = convert({"-o", at("inside"), folder + "/LSP.LZH"});
    EXPECT_EQ(run.status, 0) << run.err;
    const RunResult unpacked = convert({"-o", at("unpacked"), folder + "/TITLE.MAG"});
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    std::vector<std::string> inside = convert_test::directory_files(at("inside"));
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(strcasecmp(inside[0].c_str(), "title.png"), 0) << inside[0];
    Png a, b;
    ASSERT_TRUE(read_png(at("inside/") + inside[0], &a));
    ASSERT_TRUE(read_png(at("unpacked/TITLE.png"), &b));
    EXPECT_EQ(difference(a, b.pixels, b.width, b.height, b.palette), "");
    EXPECT_EQ(a.texts["Comment"].text, b.texts["Comment"].text);
}

}  // namespace
