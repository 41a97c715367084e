// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read both ways: decoded by the picture library and shown
// by the viewer's decoder on the virtual PC (picture/tests/viewer_screen.h).
// For every picture the library decodes that fits the 1280 x 1024 screen,
// the screen's colour codes must be the library's.  Input: see
// picture_input.h (the limits bit is not used: the screen is the limit).
#include <cstdint>

#include "fuzz/picture_input.h"
#include "picture/picture.h"
#include "picture/tests/viewer_screen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!viewer_screen::start()) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::PictureInput in = fuzz::picture_input(data, size);
    picture::Limits limits;
    limits.max_width = limits.max_height = 1024;
    picture::Picture p;
    if (!picture::decode(in.image.data(), in.image.size(), &p, limits)) return 0;
    if (!viewer_screen::fits(p.header)) return 0;
    if (!viewer_screen::show(in.image.data(), in.image.size())) __builtin_trap();
    if (!viewer_screen::compare(p).empty()) __builtin_trap();
    return 0;
}
