// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of quelo_fuzz (see quelo_fuzz.cpp for the layout):
// whole runs over MAG files from the project's encoder and MKI files made by
// the format's rules.
//   make_quelo_corpus DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/tests/archive_writer.h"
#include "fuzz/mki_writer.h"
#include "fuzz/seed_file.h"
#include "tools/magenc/magenc.h"

namespace {

std::string mag(int16_t x, int16_t y, int width, int height, bool colours_256,
                const std::string& comment = "") {
    magenc::Picture p;
    p.x_start = x;
    p.y_start = y;
    p.width = width;
    p.height = height;
    p.colours_256 = colours_256;
    p.comment = comment;
    int colours = colours_256 ? 256 : 16;
    for (int i = 0; i < colours; ++i)
        p.palette.push_back({static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 73),
                             static_cast<uint8_t>(i * 151 + 90)});
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            p.pixels.push_back(static_cast<uint8_t>((c / 4 + r / 3) % colours));
    std::vector<uint8_t> bytes = magenc::encode(p, {});
    return std::string(bytes.begin(), bytes.end());
}

std::string mki(bool kind_b, uint8_t extension) {
    std::vector<uint8_t> bytes = mki_seed::mki_file(kind_b, extension, mki_seed::bands);
    return std::string(bytes.begin(), bytes.end());
}

struct File {
    std::string name, bytes;
};

struct Seed {
    const char* name;
    std::string adapter, command, variable, keys;
    std::vector<File> files;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_quelo_corpus DIR\n");
        return 2;
    }
    const std::string small = mag(0, 0, 32, 16, false, "a comment\r\n  second line");
    const std::vector<Seed> seeds = {
        {"one-mag", "svga", "-k *.mag", "", "", {{"A.MAG", small}}},
        {"usage", "svga", "", "=-k", "", {}},
        {"options",
         "ega",
         "-d -m -v -t50 -p2 -s1 -e *.mag",
         "",
         "",
         {{"WIDE.MAG", mag(0, 0, 1024, 4, false)}, {"TALL.MAG", mag(8, 0, 16, 500, false)}}},
        {"variable-first",
         "vga",
         "*.mki",
         "=-k -d pict",
         "",
         {{"PICT.MAG", small}, {"PICT.MKI", mki(false, 0)}, {"OTHER.MKI", mki(true, 1)}}},
        {"keys",
         "svga",
         "-k a b c",
         "",
         "tab p5:tab w2:esc",
         {{"A.MAG", small}, {"B.MKI", mki(true, 2)}, {"C.MAG", small}}},
        {"no-ega", "cga", "*.mag", "", "", {{"A.MAG", small}}},
        {"little-vram", "ega64", "*.mag", "", "", {{"A.MAG", small}}},
        {"mono", "mono", "*.mag", "", "", {{"A.MAG", small}}},
        {"vesa-hard", "svga", "-#260 -s2 *.mag", "", "", {{"TALL.MAG", mag(0, 0, 64, 900, false)}}},
        {"vesa-256",
         "svga-ab",
         "-#258 -s1 *.mag",
         "",
         "",
         {{"C256.MAG", mag(3, 5, 100, 40, true)}}},
        {"split-windows", "svga-split", "-#262 -p0 *.mag", "", "", {{"A.MAG", small}}},
        {"small-granularity",
         "svga-4k",
         "-# -s1 *.m*",
         "",
         "",
         {{"A.MKI", mki(false, 1)}, {"B.MAG", mag(0, 200, 640, 300, false)}}},
        {"missing-and-junk",
         "svga",
         "nofile x.mag -w3 *.*",
         "",
         "",
         {{"X.MAG", "MAKI02  junk\x1A\x01\x02"}, {"Y.MKI", "MAKI01A short"}, {"Z.TXT", "text"}}},
        {"midnight", "vga 8639950", "-w5 *.mag", "", "", {{"A.MAG", small}}},
        {"remain", "svga", "-r -a -i -o *.mag -- *.mag", "", "", {{"A.MAG", small}}},
        {"sjis-comment",
         "svga",
         "-#258 *.mag",
         "",
         "",
         {{"\x83\x65\x83\x58\x83\x67.MAG",
           mag(0, 0, 16, 8, false, "\x93\xfa\x96\x7b\x8c\xea\r\n text")}}},
        {"bad-modes", "svga-badmode", "-#263 *.mag -#A -e *.mag", "", "", {{"A.MAG", small}}},
        // Archives as folders: members made by quelo_fuzz from the lines
        // given, and archives written here whose bytes the fuzzer changes.
        {"archive-lzh",
         "svga",
         "-k pics.lzh pics.lzh\\sub\\*.mki",
         "=pics.lzh/b",
         "",
         {{"lzh pics.lzh", std::string("0A.MAG\n") + small + "\n%%\n1sub\\C.MKI\n" + mki(false, 0) +
                               "\n%%\n2..\\\x95\x5C.MAG\n" + small + "\n%%\n1B\n" + small}}},
        {"archive-zip",
         "vga",
         "pics.zip pics.zip/d/*.mag",
         "",
         "",
         {{"zip pics.zip", std::string("1A.MAG\n") + small + "\n%%\n3d/\xE8\xA1\xA8.mag\n" + small +
                               "\n%%\n0/abs/B.MKI\n" + mki(true, 1)}}},
        {"archive-rar",
         "svga",
         "pics.rar pics.rar/sub/*.m*",
         "",
         "",
         {{"rar pics.rar", std::string("0\x95\x5C\x8E\xA6.MAG\n") + small + "\n%%\n1B.MAG\n" +
                               small + "\n%%\n0sub\\C.MKI\n" + mki(false, 1)}}},
        {"archive-bytes",
         "svga",
         "RAW.LZH RAW.ZIP/*.m* RAW.RAR",
         "",
         "",
         {{"RAW.LZH",
           archive_writer::as_string(archive_writer::lzh(
               {{"A.MAG", small, 0}, {"B.MKI", mki(false, 2), 1}, {"C.MAG", small, 2}}))},
          {"RAW.ZIP", archive_writer::as_string(archive_writer::zip(
                          {{"a.mag", small, false, true}, {"b.mki", mki(true, 0), true, false}}))},
          {"RAW.RAR", archive_writer::as_string(
                          archive_writer::rar({{"A.MAG", small}, {"b.mki", mki(true, 2)}}))}}},
    };
    for (const Seed& seed : seeds) {
        std::string input =
            seed.adapter + "\n" + seed.command + "\n" + seed.variable + "\n" + seed.keys + "\n";
        for (std::size_t i = 0; i < seed.files.size(); ++i) {
            if (i > 0) input += "\n%%%%\n";
            input += seed.files[i].name + "\n" + seed.files[i].bytes;
        }
        if (!fuzz::write_seed("make_quelo_corpus", argv[1], seed.name, {input})) return 1;
    }
    return 0;
}
