// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's reading of a file, for holding it equal to the library's:
// the viewer's own MAG or MKI decoder run on the virtual PC, on a
// 1280 x 1024 screen (VESA mode 106h), without the dither option and
// stopping at the bottom of the screen, and the colour codes of its screen
// compared with the library's picture.
//
// Undithered, a 16-colour picture's codes on the screen are its indices.
// A 256-colour picture is always dithered: its rows are compared with the
// viewer's dither run over the library's indices, for pictures whose rows
// are whole units of 8 pixels (the viewer dithers the whole unit), or,
// when the caller knows the pixels of the units outside the picture to be
// 0 (as the project's encoder writes them), for any picture.
//
// Used by the differential test and the differential fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/shared.h"
#include "decode/dither.h"
#include "decode/mag.h"
#include "decode/mki.h"
#include "display/screen.h"
#include "display/vbe_query.h"
#include "display/video_bios.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "picture/format.h"
#include "picture/picture.h"
#include "viewer/startup.h"

namespace viewer_screen {

constexpr uint16_t mode = 0x106;
constexpr int width = 1280, height = 1024;

class Quiet : public pc::FrontEnd {
public:
    void console_write(int, const uint8_t*, std::size_t) override {}
};
inline Quiet quiet;
inline pc::BootOptions machine;  // adapter svga
inline uint8_t info_block[256];

// Powers the machine on and makes start-up's working buffers, once.
inline bool start() {
    static bool started = false;
    if (started) return true;
    std::string error;
    if (!pc::boot(machine, &error)) return false;
    pc::attach(&quiet);
    screen = Screen{};
    screen.vbe_info = vbe_get_controller_info(info_block) != 0 ? info_block : nullptr;
    screen.vga_present = 1;
    screen.win_granularity_kb = 64;
    screen.win_size_kb = 64;
    if (!allocate_buffers()) return false;
    started = true;
    return true;
}

// The file shown by the viewer's decoder for its signature; false when it
// has none.
inline bool show(const uint8_t* data, size_t size) {
    if (!start()) return false;
    picture::Format format;
    if (!picture::identify(data, size, &format)) return false;
    std::string error;
    if (!pc::reset(machine, &error)) return false;
    pc::attach(&quiet);
    settings = Settings{};
    settings.tone = 100;
    settings.scroll_mode = 0;
    settings.portion = 0;
    settings.dither = 0;
    vbe_set_mode(mode);
    screen.current_mode = screen.wanted_mode = mode;
    screen.width = width;
    screen.height = height;
    abort_requested = 0;
    file_length = static_cast<uint32_t>(size);
    file_image = static_cast<uint8_t*>(pc::far_alloc(file_length));
    if (file_image == nullptr) return false;
    std::memcpy(file_image, data, size);
    if (format == picture::Format::mag) {
        file_kind = 3;
        const void* end = std::memchr(data, picture::format::text_end, size);
        mag_header = end ? static_cast<uint32_t>(static_cast<const uint8_t*>(end) - data) + 1
                         : static_cast<uint32_t>(size);
        decode_mag();
    } else {
        file_kind = format == picture::Format::mki_a ? 1 : 2;
        decode_mki(file_kind);
    }
    pc::far_free(file_image);
    file_image = nullptr;
    file_length = 0;
    return true;
}

inline uint8_t code_at(int x, int y) {
    const uint32_t address = static_cast<uint32_t>(y) * (width / 8) + static_cast<uint32_t>(x / 8);
    const int bit = 7 - (x & 7);
    uint8_t code = 0;
    for (int k = 0; k < 4; ++k) code |= ((pc::plane_byte(k, address) >> bit) & 1) << k;
    return code;
}

// Whether the viewer shows the picture whole on the screen, so that the
// two readings can be held equal.
inline bool fits(const picture::Header& h, bool outside_is_zero = false) {
    if (h.format != picture::Format::mag) return true;  // 640 x 400 (800 rows with line_200)
    const int x_end = h.x_start + h.width - 1, y_end = h.y_start + h.height - 1;
    if (h.x_start < 0 || h.y_start < 0 || x_end >= 1024 || y_end >= 1024) return false;
    if ((y_end + 1) * (h.line_200 ? 2 : 1) > height) return false;
    if (h.colours == 256) return outside_is_zero || (h.x_start % 8 == 0 && h.width % 8 == 0);
    return true;
}

// The first screen pixel where the viewer's screen and the library's
// picture differ, or "" when they agree.
inline std::string compare(const picture::Picture& p) {
    const picture::Header& h = p.header;
    const int rows = h.line_200 ? 2 : 1;
    // 256 colours: the whole units of the row, the picture lead pixels in.
    const int lead = h.x_start & 7;
    const int units = ((h.x_start + h.width - 1) >> 3) - (h.x_start >> 3) + 1;
    std::vector<uint8_t> want(static_cast<size_t>(h.width));
    std::vector<uint8_t> unit_row(static_cast<size_t>(8 * units), 0);
    std::vector<uint8_t> unit_codes(unit_row.size());
    if (h.colours == 256) {
        // The viewer's dither state holds the picture's palette now; its
        // rows start as the decoder starts them.
        reset_dither_row(dither_state);
        set_dither_last_column(dither_state, static_cast<uint16_t>(8 * units - 1));
    }
    for (int y = 0; y < h.height; ++y) {
        const uint8_t* row = p.indices.data() + static_cast<size_t>(y) * h.width;
        if (h.colours == 256) {
            std::memcpy(unit_row.data() + lead, row, static_cast<size_t>(h.width));
            reset_dither_row(dither_state);
            dither_row(dither_state, unit_row.data(), static_cast<uint16_t>(unit_row.size()),
                       unit_codes.data());
            std::memcpy(want.data(), unit_codes.data() + lead, want.size());
        } else {
            std::memcpy(want.data(), row, want.size());
        }
        for (int r = 0; r < rows; ++r) {
            const int sy = (h.y_start + y) * rows + r;
            for (int x = 0; x < h.width; ++x) {
                const uint8_t got = code_at(h.x_start + x, sy);
                if (got != want[x])
                    return "picture pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") at screen (" + std::to_string(h.x_start + x) + ", " +
                           std::to_string(sy) + "): screen " + std::to_string(got) + ", library " +
                           std::to_string(want[x]);
            }
        }
    }
    return "";
}

}  // namespace viewer_screen
