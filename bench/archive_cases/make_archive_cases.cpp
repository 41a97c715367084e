// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the archives the archive measurements run on, into DIR:
//   header-65516.lzh    11 members, the second header at byte 65516 (across
//                       the 64 KiB pieces the reader reads ahead in)
//   sfx-64k.exe         a self-extracting program of 64 KiB + 100 bytes,
//                       then an LZH archive of 3 members
//   zip-bad-crc.zip     3 stored members, one bit of the second's data flipped
//   rar-bad-crc.rar     the same as RAR 4, stored
//   rar-5c-name.rar     members named 表示.MAG (95h 5Ch 8Eh A6h) and 絵.MAG
//   many/               1,100 LZH archives of one picture each
//   reversed-N.zip      N stored members, stored against name order
//                       (N = 5,000 and 20,000)
//   inorder-N.zip, inorder-N.lzh  N tiny members in name order (N = 25,000
//                       and 100,000)
//   j60/                60 files for jlha to pack (bench/scripts/archive-cases.sh):
//                       each the picture and filler that packs to about half,
//                       of sizes such that at header level 2 the header of one
//                       crosses byte 65,536
// Every member that is a picture is the same 16 x 8 MAG picture.
// Usage: make_archive_cases DIR
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/tests/archive_writer.h"
#include "tools/magenc/magenc.h"

namespace {

using archive_writer::Bytes;

std::string small_picture() {
    magenc::Picture p;
    p.width = 16;
    p.height = 8;
    p.palette.assign(16, {0, 0, 0});
    p.palette[1] = {0, 255, 0};
    p.pixels.assign(16 * 8, 1);
    std::vector<uint8_t> bytes = magenc::encode(p);
    return std::string(bytes.begin(), bytes.end());
}

void write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_archive_cases: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string numbered(const char* prefix, std::size_t i, const char* suffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%06zu%s", prefix, i, suffix);
    return name;
}

}  // namespace

// The size of the first of the files for jlha, found by trying: jlha 0.1.6
// then puts the header of P000048.MAG at 65,524.
constexpr std::size_t j60_base = 2451;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_archive_cases DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir + "/many");
    const std::string mag = small_picture();

    // A level 0 header of a 5-character name is 2 + 20 + 5 + 2 = 29 bytes.
    std::string padded = mag + std::string(65516 - 29 - mag.size(), '\0');
    std::vector<archive_writer::LzhMember> lzh = {{"A.MAG", padded, 0}};
    for (int i = 0; i < 10; ++i) lzh.push_back({"B" + std::to_string(i) + ".MAG", mag, 0});
    write(dir + "/header-65516.lzh", archive_writer::lzh(lzh));

    Bytes sfx(65536 + 100, 0x90);
    sfx[0] = 'M';
    sfx[1] = 'Z';
    Bytes inner = archive_writer::lzh({{"A.MAG", mag, 0}, {"B.MAG", mag, 1}, {"C.MAG", mag, 2}});
    sfx.insert(sfx.end(), inner.begin(), inner.end());
    write(dir + "/sfx-64k.exe", sfx);

    // As zip -0 writes them, then one bit of b.mag's data flipped.
    Bytes zip = archive_writer::zip({{"a.mag", mag}, {"b.mag", mag}, {"c.mag", mag}});
    std::size_t b_data = 2 * 30 + 2 * 5 + mag.size();
    zip[b_data + mag.size() / 2] ^= 0x04;
    write(dir + "/zip-bad-crc.zip", zip);

    archive_writer::RarMember rar_bad{"B.MAG", mag};
    rar_bad.bad_crc = true;
    write(dir + "/rar-bad-crc.rar", archive_writer::rar({{"A.MAG", mag}, rar_bad, {"C.MAG", mag}}));
    write(dir + "/rar-5c-name.rar",
          archive_writer::rar({{"\x95\x5C\x8E\xA6.MAG", mag}, {"\x8A\x47.MAG", mag}}));

    std::filesystem::create_directories(dir + "/j60");
    uint32_t seed = 12345;
    for (std::size_t i = 0; i < 60; ++i) {
        std::string member = mag;
        member.resize(j60_base + 7 * i, '\0');
        for (std::size_t k = mag.size(); k < member.size(); ++k) {
            seed = seed * 1103515245 + 12345;
            member[k] = static_cast<char>(0x40 + ((seed >> 16) & 15));
        }
        write(dir + numbered("/j60/P", i, ".MAG"), Bytes(member.begin(), member.end()));
    }

    for (std::size_t i = 0; i < 1100; ++i)
        write(dir + numbered("/many/a", i, ".lzh"), archive_writer::lzh({{"A.MAG", mag, 0}}));

    for (std::size_t n : {5000, 20000}) {
        std::vector<archive_writer::ZipMember> members;
        for (std::size_t i = n; i-- > 0;) members.push_back({numbered("p", i, ".mag"), mag});
        write(dir + "/reversed-" + std::to_string(n) + ".zip", archive_writer::zip(members));
    }
    for (std::size_t n : {25000, 100000}) {
        std::vector<archive_writer::ZipMember> zip_members;
        std::vector<archive_writer::LzhMember> lzh_members;
        for (std::size_t i = 0; i < n; ++i) {
            zip_members.push_back({numbered("p", i, ".mag"), mag});
            lzh_members.push_back({numbered("P", i, ".MAG"), mag, 2});
        }
        write(dir + "/inorder-" + std::to_string(n) + ".zip", archive_writer::zip(zip_members));
        write(dir + "/inorder-" + std::to_string(n) + ".lzh", archive_writer::lzh(lzh_members));
    }
    return 0;
}
