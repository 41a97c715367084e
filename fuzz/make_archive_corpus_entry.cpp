// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of archive_fuzz (see archive_fuzz.cpp for the
// layout): archives of the tests' writers in each format the reader knows,
// each behind a byte choosing the reads.  Two seeds of the committed corpus
// were packed once by jlha (Debian's jlha-utils), from the first 2,500 bytes
// of samples/spheres.mag (A.MAG), the first 1,800 of samples/sunset.mag
// (B.MAG) and the last 900 of samples/tall.mag (C.MKI), and are kept as they
// are: lh5-level2.lzh ("jlha c2q", A and B, -lh5-) behind the byte 03h,
// lh6-level1.lzh ("jlha c1o6q", B and C, -lh6-) behind 84h.
//   make_archive_corpus DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/tests/archive_writer.h"
#include "fuzz/seed_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_archive_corpus DIR\n");
        return 2;
    }
    using archive_writer::Bytes;
    std::string data(300, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 5);
    std::string big(66000, 'x');
    archive_writer::RarMember unicode{"_.MAG", data};
    unicode.unicode = "\xE8\xA1\xA8\\b.mag";
    archive_writer::LzhMember bad{"BAD.MAG", data, 1};
    bad.bad_crc = true;
    Bytes sfx(5000, 0x90);
    sfx[0] = 'M';
    sfx[1] = 'Z';
    Bytes inner = archive_writer::lzh({{"A.MAG", data, 2}});
    sfx.insert(sfx.end(), inner.begin(), inner.end());
    const struct {
        const char* name;
        uint8_t reads;
        Bytes bytes;
    } seeds[] = {
        {"lzh-levels", 0x05,
         archive_writer::lzh({{"A.MAG", data, 0},
                              {"SUB\\\x95\x5C.MAG", data, 1, "DIR\xFF"},
                              {"c.mki", "", 2},
                              bad})},
        {"lzh-big", 0x81, archive_writer::lzh({{"BIG.MAG", big, 1}, {"B.MAG", data, 2}})},
        {"lzh-sfx", 0x00, sfx},
        {"zip", 0x11,
         archive_writer::zip({{"a.mag", data},
                              {"\xE8\xA1\xA8/b.mag", data, true, true},
                              {"\x95\x5C.mag", big, false, true}})},
        {"zip64", 0x83, archive_writer::zip({{"a.mag", data, false, true}}, true)},
        {"rar", 0x22, archive_writer::rar({{"A.MAG", data}, {"SUB\\\x95\x5C.MAG", big}, unicode})},
    };
    for (const auto& seed : seeds) {
        std::string bytes(1, static_cast<char>(seed.reads));
        bytes += archive_writer::as_string(seed.bytes);
        if (!fuzz::write_seed("make_archive_corpus", argv[1], seed.name, {bytes})) return 1;
    }
    return 0;
}
