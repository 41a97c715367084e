// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes shown as a MAG file on the virtual PC.
//
// Input: one byte of settings (see decoder_harness.h; bits 2-3 are the
// portion), then the file image.  The header is taken after the first 1Ah
// of the image, as the loader takes it, or at the image's start when there
// is none.
//
// A row of a picture of w pixels holds at least one flag A bit per 8 pixels
// (per 4 for 256 colours), so n bytes hold at most 32 n / w rows of real data
// (64 n / w for 16 colours).  Rows past a full screen cost a scroll of the
// whole screen every 64 rows, whatever the picture's width, so of those the
// target allows n / 64 past the rows that fill the screen from the
// picture's first screen row (a scroll for every 4 KB of input; the first
// row past the screen scrolls at once).  It allows the smaller count and
// rows_past_the_data more.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decode/mag.h"
#include "fuzz/decoder_harness.h"

namespace {

uint32_t rows_allowed(const uint8_t* image, uint32_t length, uint32_t header,
                      uint16_t screen_height) {
    uint32_t width = 8;
    uint32_t to_fill = screen_height;  // picture rows until the screen is full
    if (header + 12 <= length) {
        const uint8_t* h = image + header;
        int16_t x_start = static_cast<int16_t>(h[4] | (h[5] << 8));
        int16_t x_end = static_cast<int16_t>(h[8] | (h[9] << 8));
        if (x_end - x_start + 1 > 8) width = static_cast<uint32_t>(x_end - x_start + 1);
        // The first screen row as the decoder finds it.
        bool line_200 = h[3] & 1;
        auto first = static_cast<uint16_t>(h[6] | (h[7] << 8));
        if (line_200) first = static_cast<uint16_t>(first * 2);
        while (first >= screen_height) first = static_cast<uint16_t>(first - screen_height);
        to_fill = screen_height - first;
        if (line_200) to_fill = (to_fill + 1) / 2;
    }
    uint64_t by_flags = uint64_t{64} * length / width;
    uint64_t by_screens = to_fill + length / 64;
    return fuzz::rows_past_the_data + static_cast<uint32_t>(std::min(by_flags, by_screens));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t choice = data[0];
    const uint8_t* image = data + 1;
    auto length = static_cast<uint32_t>(size - 1);
    const void* mark = length ? std::memchr(image, 0x1A, length) : nullptr;
    uint32_t header =
        mark ? static_cast<uint32_t>(static_cast<const uint8_t*>(mark) - image) + 1 : 0;

    fuzz::begin(choice, rows_allowed(image, length, header, fuzz::mode_of(choice).height));
    settings.portion = (choice >> 2) & 3;
    fuzz::set_image(image, length);
    file_kind = 3;
    mag_header = header;
    decode_mag();
    fuzz::end();
    return 0;
}
