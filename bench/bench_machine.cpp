// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/bench_machine.h"

#include <cstring>
#include <string>

#include "common/settings.h"
#include "common/shared.h"
#include "display/screen.h"
#include "display/vbe_query.h"
#include "display/video_bios.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "viewer/options.h"
#include "viewer/startup.h"

namespace bench {

bool start(uint16_t vesa_mode) {
    free_buffers();  // those of the benchmark before, made on the machine before
    pc::far_free(file_image);
    file_image = nullptr;
    file_length = 0;
    pc::BootOptions options;
    std::string error;
    if (!pc::boot(options, &error)) return false;
    settings = Settings{};
    screen = Screen{};
    screen.vbe_info = static_cast<uint8_t*>(pc::far_alloc(256));
    if (screen.vbe_info == nullptr || vbe_get_controller_info(screen.vbe_info) == 0) return false;
    screen.vga_present = get_display_combination() != 0xFFFF ? 1 : 0;
    if (!allocate_buffers()) return false;
    settings.svga_mode = 106;
    reset_settings();
    if (vesa_mode != 0) {
        std::string word = "#" + std::to_string(vesa_mode);
        parse_options(word.c_str());
        if (settings.svga == 0) return false;  // the mode was refused
    }
    screen.current_mode = 0;
    enter_video_mode();
    return true;
}

bool load_image(const std::vector<uint8_t>& file) {
    pc::far_free(file_image);  // the image before, as the loader frees it
    file_image = nullptr;
    file_length = static_cast<uint32_t>(file.size());
    file_image = static_cast<uint8_t*>(pc::far_alloc(file_length));
    if (file_image == nullptr) return false;
    std::memcpy(file_image, file.data(), file.size());
    return true;
}

bool load_mag(const std::vector<uint8_t>& file) {
    if (!load_image(file)) return false;
    file_kind = 3;
    mag_header = 0;
    while (mag_header < file_length && file[mag_header] != 0x1A) ++mag_header;
    ++mag_header;
    return true;
}

}  // namespace bench
