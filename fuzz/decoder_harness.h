// SPDX-License-Identifier: GPL-3.0-or-later
// What the decoder targets share: the machine powered on once, start-up's
// working buffers, and for every input a reset of the machine, the screen
// mode and the keys the input asks for, and the file image.
//
// The first input byte holds the settings:
//   bits 0-1  scroll_mode (0-3; 3 acts as the soft scroll)
//   bits 2-3  the target's own (the MAG target: portion 0-3, 3 acting as left)
//   bit 4     dither
//   bits 5-6  mode: 12h (640x480), 10h (640x350), 102h (800x600), 104h (1024x768)
//   bit 7     keys: an ignored key at the picture's keyboard poll 3, TAB at poll 40
// The rest is the file image.
//
// Work per input stays in proportion to the input: a picture whose rows run
// on past the end of its data is stopped by a TAB (the decoders poll the
// keyboard once before every row) after the rows the target allows for its
// bytes, and a few more, so that the rows made of bytes 0 past the image's
// end are still decoded.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "common/keyboard.h"
#include "common/settings.h"
#include "common/shared.h"
#include "display/screen.h"
#include "display/vbe_query.h"
#include "display/video_bios.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "viewer/startup.h"

namespace fuzz {

// Rows decoded past the end of the data a picture's bytes can hold: more
// than the 16 rows the farthest copy reaches up.
constexpr uint32_t rows_past_the_data = 24;

class Quiet : public pc::FrontEnd {
public:
    void console_write(int, const uint8_t*, std::size_t) override {}
};
inline Quiet quiet;

inline uint8_t info_block[256];
inline pc::BootOptions machine;

struct ModeChoice {
    uint16_t number;
    uint16_t width, height;
};
inline constexpr ModeChoice modes[4] = {
    {0x12, 640, 480}, {0x10, 640, 350}, {0x102, 800, 600}, {0x104, 1024, 768}};

inline const ModeChoice& mode_of(uint8_t choice) {
    return modes[(choice >> 5) & 3];
}

// Powers the machine on and makes the working buffers, as start-up does.
inline void start() {
    std::string error;
    if (!pc::boot(machine, &error)) __builtin_trap();
    pc::attach(&quiet);
    screen = Screen{};
    screen.vbe_info = vbe_get_controller_info(info_block) != 0 ? info_block : nullptr;
    screen.vga_present = get_display_combination() != 0xFFFF ? 1 : 0;
    screen.win_granularity_kb = 64;
    screen.win_size_kb = 64;
    if (!allocate_buffers()) __builtin_trap();
    settings = Settings{};
    settings.tone = 100;
    settings.clear_screen = 1;
    settings.svga_mode = 0x6A;
}

// The machine as power-on leaves it (the working buffers stay: the far heap
// starts afresh, blocks already handed out stay usable), then the settings
// and the mode of the settings byte, and the keys: the input's own, and a
// TAB before the decoder's row number `rows_allowed` (0-based).
inline void begin(uint8_t choice, uint32_t rows_allowed) {
    std::string error;
    if (!pc::reset(machine, &error)) __builtin_trap();
    settings.scroll_mode = choice & 3;
    settings.dither = (choice >> 4) & 1;
    const ModeChoice& m = mode_of(choice);
    if (m.number >= 0x100) {
        vbe_set_mode(m.number);
    } else {
        vga_set_mode(static_cast<uint8_t>(m.number));
    }
    screen.current_mode = m.number;
    screen.wanted_mode = m.number;
    screen.width = m.width;
    screen.height = m.height;
    abort_requested = 0;

    std::string script = "p" + std::to_string(rows_allowed + 1) + ":tab";
    if (choice & 0x80) script += " p3:x p40:tab";
    if (!pc::load_key_script(script, &error)) __builtin_trap();
}

// The file image: a copy of the bytes, in a far block of exactly their length.
inline void set_image(const uint8_t* bytes, size_t size) {
    file_length = static_cast<uint32_t>(size);
    file_image = static_cast<uint8_t*>(pc::far_alloc(file_length));  // null for 0 bytes
    if (file_length != 0) std::memcpy(file_image, bytes, file_length);
}

inline void end() {
    pc::far_free(file_image);
    file_image = nullptr;
    file_length = 0;
    abort_requested = 0;
}

}  // namespace fuzz
