// SPDX-License-Identifier: GPL-3.0-or-later
// The test bench of the MKI decoder: the MAG decoder's bench (a booted
// machine, the working buffers, a video mode, the expected screens) with an
// MKI file image.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "decode/mki.h"
#include "decode/tests/mag_fixture.h"
#include "decode/tests/mki_pictures.h"

namespace mki_test {

using mag_test::mode_1024;
using mag_test::mode_800;
using mag_test::mode_ega;
using mag_test::mode_vga;
using mag_test::ScreenImage;

class MkiTest : public mag_test::MagTest {
protected:
    // The file as the loader holds it, with the kind its signature gives.
    uint8_t kind = 1;
    void load_mki(const std::vector<uint8_t>& bytes) {
        release_image();
        file_length = static_cast<uint32_t>(bytes.size());
        file_image = static_cast<uint8_t*>(pc::far_alloc(file_length));
        if (!bytes.empty()) std::memcpy(file_image, bytes.data(), bytes.size());
        kind = bytes.size() >= 8 && bytes[6] == 'B' ? 2 : 1;
    }

    uint8_t decode_file(const std::vector<uint8_t>& bytes) {
        load_mki(bytes);
        return decode_mki(kind);
    }

    uint8_t decode(const magenc::MkiPicture& p, const magenc::MkiOptions& options = {}) {
        return decode_file(magenc::encode_mki(p, options));
    }

    // The screen when screen row r shows the row source(r) of rows, or
    // nothing for -1; every row from column 0.
    ScreenImage screen_of(const std::vector<std::vector<uint8_t>>& rows,
                          const std::function<int(int)>& source) {
        ScreenImage expected(mode.width, mode.height);
        for (int r = 0; r < mode.height; ++r) {
            int y = source(r);
            if (y >= 0) expected.put(r, rows[y], 0, 0, static_cast<int>(rows[y].size()));
        }
        return expected;
    }

    ScreenImage screen_of(const magenc::MkiPicture& p, bool dithered,
                          const std::function<int(int)>& source) {
        return screen_of(shown_mki_rows(p, dithered), source);
    }

    // The whole picture at the top of a screen of 400 rows or more.
    ScreenImage whole(const magenc::MkiPicture& p, bool dithered) {
        return screen_of(p, dithered, [](int r) { return r < 400 ? r : -1; });
    }
};

}  // namespace mki_test
