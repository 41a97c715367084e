// SPDX-License-Identifier: GPL-3.0-or-later
// quelo-convert's encoding of arbitrary pictures with arbitrary options: a
// PNG (or a MAG or MKI file) read, its colours kept or chosen, and written
// as a MAG or MKI file.
//
// Input: 4 bytes of options, then the file image.
//   byte 0: bit 0 MKI, bit 1 kind B, bit 2 the kind given; bits 3-4 the
//           dither (none, ordered, diffusion); bit 5 full palette; bit 6
//           --line-200; bit 7 a position given
//   byte 1: the colours (0: as the picture)
//   byte 2, 3: the position's x and y, times 4
// Bytes before a NUL within the first 48 bytes of the image, when there is
// one and bit 7 of byte 2 is set, are a comment (any bytes: UTF-8 or not).
// Pictures of more than 16,384 pixels are passed over, but MKI pictures
// made MKI files when byte 3's low two bits are 0.
//
// What must hold: a file written decodes whole (not damaged) to a picture
// of the colours asked for, and the library's encoder writes the same bytes
// again for that picture; a failure says why.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/encode_job.h"
#include "picture/encode.h"
#include "picture/picture.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    convert::EncodeSettings s;
    const uint8_t o = data[0];
    s.format = (o & 1) ? picture::Format::mki_a : picture::Format::mag;
    if ((o & 1) && (o & 4)) s.mki_kind = (o & 2) ? 'B' : 'A';
    const int dither = (o >> 3) & 3;
    s.dither = dither == 0   ? convert::Dither::none
               : dither == 1 ? convert::Dither::ordered
                             : convert::Dither::diffusion;
    s.palette_4096 = (o & 0x20) == 0;
    s.line_200 = (o & 0x40) != 0;
    if ((o & 0x80) && !(o & 1)) {
        s.position_given = true;
        s.x = (data[2] & 0x7F) * 4;
        s.y = data[3] * 4;
    }
    s.colours = data[1];
    std::vector<uint8_t> image(data + 4, data + size);
    if ((data[2] & 0x80) && !image.empty()) {
        const void* nul = std::memchr(image.data(), 0, std::min<size_t>(image.size(), 48));
        if (nul) {
            const size_t at = size_t(static_cast<const uint8_t*>(nul) - image.data());
            s.comment_given = true;
            s.comment.assign(reinterpret_cast<const char*>(image.data()), at);
            image.erase(image.begin(), image.begin() + long(at) + 1);
        }
    }

    // Pictures of more than 16,384 pixels are left to the tests, but for a
    // quarter of the MKI pictures made MKI files (byte 3's low bits 0): the
    // fuzzer's time goes to many small ones.
    picture::Header header;
    if (picture::read_header(image.data(), image.size(), &header) &&
        (header.format == picture::Format::mag || !(o & 1) || (data[3] & 3) != 0) &&
        int64_t(header.width) * header.height > 16384)
        return 0;
    if (image.size() >= 24 && std::memcmp(image.data() + 12, "IHDR", 4) == 0) {
        auto be32 = [&](size_t at) {
            return uint32_t(image[at]) << 24 | uint32_t(image[at + 1]) << 16 |
                   uint32_t(image[at + 2]) << 8 | image[at + 3];
        };
        if (uint64_t(be32(16)) * be32(20) > 16384) return 0;
    }

    std::vector<uint8_t> file;
    bool damaged = false;
    std::string error;
    if (!convert::encode_bytes(image, s, &file, &damaged, &error)) {
        check(!error.empty());
        check(file.empty());
        return 0;
    }
    picture::Picture p;
    check(static_cast<bool>(picture::decode(file.data(), file.size(), &p)));
    check(!p.damaged);
    check((p.header.format == picture::Format::mag) == !(o & 1));
    // An MKI picture has 16 colours whatever was asked.
    const int asked = (o & 1) ? std::min<int>(s.colours ? s.colours : 16, 16) : s.colours;
    if (asked) check(p.header.colours == (asked <= 16 ? 16 : 256));
    int used = 0;
    for (uint8_t v : p.indices) used = std::max(used, v + 1);
    if (asked) check(used <= asked);
    if (s.position_given) check(p.header.x_start == s.x && p.header.y_start == s.y);
    std::vector<uint8_t> again;
    check(static_cast<bool>(picture::encode(p, &again)));
    check(again == file);
    return 0;
}
