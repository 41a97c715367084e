// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of mki_fuzz: MKI files made by the format's rules
// (mki_writer.h), each after its byte of settings (see decoder_harness.h).
//   make_mki_corpus DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/mki_writer.h"
#include "fuzz/seed_file.h"

namespace {

using mki_seed::bands;
using mki_seed::mki_file;

struct Seed {
    const char* name;
    uint8_t settings;
    bool kind_b;
    uint8_t extension;
    bool zero_flags = false;
    size_t cut = 0;  // bytes kept, 0: all
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_mki_corpus DIR\n");
        return 2;
    }
    // Settings: scroll 0-3 in bits 0-1, dither bit 4, mode bits 5-6 (0x20
    // the 350-row EGA mode, where 400 rows scroll), keys bit 7.
    const Seed seeds[] = {
        {"a-plain", 0x00, false, 0},
        {"b-plain", 0x00, true, 0},
        {"a-200-line", 0x00, false, 1},
        {"b-200-line-soft", 0x41, true, 1},
        {"a-dither", 0x10, false, 0},
        {"b-never-dither", 0x10, true, 2},
        {"a-200-line-never-dither", 0x10, false, 3},
        {"a-ega-stop", 0x20, false, 0},
        {"a-ega-soft", 0x21, false, 0},
        {"b-ega-hard", 0x22, true, 0},
        {"a-ega-scroll-3", 0x23, false, 0},
        {"a-ega-200-line-soft", 0x21, false, 1},
        {"b-ega-200-line-hard", 0x22, true, 3},
        {"b-1024-dither", 0x70, true, 0},
        {"a-keys", 0x80, false, 0},
        {"b-zero-flags", 0x00, true, 0, true},
        {"a-cut-short", 0x21, false, 0, false, 1500},
    };
    for (const Seed& seed : seeds) {
        std::vector<uint8_t> file = mki_file(seed.kind_b, seed.extension, bands, seed.zero_flags);
        if (seed.cut != 0 && seed.cut < file.size()) file.resize(seed.cut);
        const char settings = static_cast<char>(seed.settings);
        if (!fuzz::write_seed(
                "make_mki_corpus", argv[1], seed.name,
                {{&settings, 1}, {reinterpret_cast<const char*>(file.data()), file.size()}}))
            return 1;
    }
    return 0;
}
