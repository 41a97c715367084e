// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes shown as an MKI file on the virtual PC.
//
// Input: one byte of settings (see decoder_harness.h; bit 2 gives the kind
// of an image without an MKI signature: 0 "MAKI01A ", 1 "MAKI01B "), then
// the file image.  An image with a signature is of its signature's kind, as
// the loader finds it.
//
// Flag A holds 10 bytes per four rows from byte 96 on, so n bytes hold the
// flags of at most 4 (n - 96) / 10 rows; the target allows that many rows
// and rows_past_the_data more (all 400 from 1096 bytes on).
#include <cstdint>
#include <cstring>

#include "decode/mki.h"
#include "fuzz/decoder_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t choice = data[0];
    const uint8_t* image = data + 1;
    auto length = static_cast<uint32_t>(size - 1);
    uint8_t kind = (choice & 4) ? 2 : 1;
    if (length >= 8 && std::memcmp(image, "MAKI01A ", 8) == 0) kind = 1;
    if (length >= 8 && std::memcmp(image, "MAKI01B ", 8) == 0) kind = 2;
    uint32_t rows = fuzz::rows_past_the_data + (length > 96 ? 4 * (length - 96) / 10 : 0);

    fuzz::begin(choice, rows);
    fuzz::set_image(image, length);
    file_kind = kind;
    decode_mki(kind);
    fuzz::end();
    return 0;
}
