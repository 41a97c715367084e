// Arbitrary bytes shown as a MAG file on the virtual PC.
//
// Input: one byte of settings, then the file image.
//   bits 0-1  scroll_mode (0-3; 3 acts as the soft scroll)
//   bits 2-3  portion (0-3; 3 acts as left)
//   bit 4     dither
//   bits 5-6  mode: 12h (640x480), 10h (640x350), 102h (800x600), 104h (1024x768)
//   bit 7     keys: an ignored key at the picture's keyboard poll 3, TAB at poll 40
// The header is taken after the first 1Ah of the image, as the loader
// takes it, or at the image's start when there is none.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/keyboard.h"
#include "common/settings.h"
#include "common/shared.h"
#include "decode/dither.h"
#include "decode/mag.h"
#include "display/screen.h"
#include "display/vbe_query.h"
#include "display/video_bios.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

uint8_t info_block[256];
uint8_t* ring_table[row_ring_rows];

class Quiet : public pc::FrontEnd {
public:
    void console_write(int, const uint8_t*, std::size_t) override {}
};
Quiet quiet;

struct ModeChoice {
    uint16_t number;
    uint16_t width, height;
};
const ModeChoice modes[4] = {
    {0x12, 640, 480}, {0x10, 640, 350}, {0x102, 800, 600}, {0x104, 1024, 768}};

void set_mode(const ModeChoice& m) {
    if (m.number >= 0x100) {
        vbe_set_mode(m.number);
    } else {
        vga_set_mode(static_cast<uint8_t>(m.number));
    }
    screen.current_mode = m.number;
    screen.wanted_mode = m.number;
    screen.width = m.width;
    screen.height = m.height;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pc::BootOptions options;
    std::string error;
    if (!pc::boot(options, &error)) __builtin_trap();
    pc::attach(&quiet);
    // The working buffers, as start-up makes them.
    screen = Screen{};
    screen.vbe_info = vbe_get_controller_info(info_block) != 0 ? info_block : nullptr;
    screen.vga_present = get_display_combination() != 0xFFFF ? 1 : 0;
    screen.win_granularity_kb = 64;
    screen.win_size_kb = 64;
    plane_stride = 128;
    plane_row = static_cast<uint8_t*>(pc::far_alloc(4 * plane_stride));
    auto* rows = static_cast<uint8_t*>(pc::far_alloc(row_ring_rows * row_ring_row_bytes));
    for (int i = 0; i < row_ring_rows; ++i) ring_table[i] = rows + i * row_ring_row_bytes;
    row_ring = ring_table;
    flag_line = static_cast<uint8_t*>(pc::far_alloc(flag_line_bytes));
    dither_state = create_dither_state(1024);
    if (!plane_row || !rows || !flag_line || !dither_state) __builtin_trap();
    settings = Settings{};
    settings.tone = 100;
    settings.clear_screen = 1;
    settings.svga_mode = 0x6A;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t choice = data[0];
    settings.scroll_mode = choice & 3;
    settings.portion = (choice >> 2) & 3;
    settings.dither = (choice >> 4) & 1;
    set_mode(modes[(choice >> 5) & 3]);
    while (key_available()) read_key();  // what an earlier input left
    std::string script;
    if (choice & 0x80) {
        uint32_t base = pc::keyboard_polls();
        script = "p" + std::to_string(base + 3) + ":x p" + std::to_string(base + 40) + ":tab";
    }
    std::string error;
    pc::load_key_script(script, &error);

    file_length = static_cast<uint32_t>(size - 1);
    file_image = static_cast<uint8_t*>(pc::far_alloc(file_length));  // null for 0 bytes
    if (file_length != 0) std::memcpy(file_image, data + 1, file_length);
    file_kind = 3;
    const void* mark = file_length ? std::memchr(file_image, 0x1A, file_length) : nullptr;
    mag_header =
        mark ? static_cast<uint32_t>(static_cast<const uint8_t*>(mark) - file_image) + 1 : 0;

    decode_mag();

    pc::far_free(file_image);
    file_image = nullptr;
    file_length = 0;
    abort_requested = 0;
    return 0;
}
