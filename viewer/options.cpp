// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/options.h"

#include <cstring>

#include "common/settings.h"
#include "common/shared.h"
#include "display/screen.h"
#include "viewer/sjis.h"
#include "viewer/slideshow.h"

namespace {

uint8_t toggled(uint8_t flag) {
    return flag == 0 ? 1 : 0;
}

bool is_separator(char c) {
    return c == ' ' || c == '\t';
}

// Option -#: the Super VGA flag and mode number.  p is the byte after "#";
// returns the position after the letters and digits it took.
const char* parse_svga_option(const char* p) {
    if (*p == 'A' || *p == 'a') {
        settings.svga = 0;
        ++p;
    } else {
        settings.svga = settings.svga == 0 ? 1 : 0;
    }
    uint16_t mode = 0xFFFF;
    p = parse_number(p, &mode);
    // Whichever of -e and -# comes last decides: turning the Super VGA mode
    // on ends an earlier -e.
    if (settings.svga != 0 || mode != 0xFFFF) settings.force_ega = 0;
    if (mode == 0xFFFF) {
        // The geometry is recomputed by the next mode set.  A VESA mode's
        // size and windows are read again, since a reset has put 800x600
        // and window A in their place.
        if (settings.svga != 0 && settings.svga_mode > 255) query_vesa_mode();
        return p;
    }
    settings.svga_mode = mode;
    settings.svga = 1;
    if (mode > 255) {
        query_vesa_mode();
    } else {
        screen.svga_width = 800;
        screen.svga_height = 600;
    }
    select_geometry();
    return p;
}

}  // namespace

void reset_settings() {
    uint16_t kept_mode = settings.svga_mode;
    settings = Settings{};
    screen.wanted_mode = 0;
    screen.width = 0;
    screen.height = 0;
    screen.svga_width = 0;
    screen.svga_height = 0;
    screen.win_granularity_kb = 0;
    screen.win_size_kb = 0;
    screen.read_window = 0;
    screen.write_window = 0;
    settings.svga_mode = kept_mode;

    select_geometry();

    settings.wait_centis = 200;
    settings.tone = 100;
    settings.portion = 1;
    settings.clear_screen = 1;
    settings.show_comment = 1;
    settings.use_ansi = 1;
    screen.wanted_mode = 0x12;
    screen.svga_width = 800;
    screen.svga_height = 600;
    screen.win_size_kb = 64;
    screen.win_granularity_kb = 64;
}

const char* parse_number(const char* text, uint16_t* value) {
    const char* p = text;
    uint16_t n = 0;
    while (*p >= '0' && *p <= '9') {
        n = static_cast<uint16_t>(n * 10 + (*p - '0'));
        ++p;
    }
    if (p != text) *value = n;
    return p;
}

const char* parse_options(const char* text) {
    const char* p = text;
    while (*p != '\0') {
        uint8_t byte = static_cast<uint8_t>(*p);
        if (is_sjis_pair(reinterpret_cast<const uint8_t*>(p))) {
            p += 2;
            continue;
        }
        ++p;
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<uint8_t>(byte - 'A' + 'a');
        uint16_t n;
        switch (byte) {
            case '-':
            case '/':
                reset_settings();
                break;
            case '#':
                p = parse_svga_option(p);
                break;
            case 'a':
                settings.use_ansi = toggled(settings.use_ansi);
                break;
            case 'd':
                settings.dither = toggled(settings.dither);
                break;
            case 'e':
                // The EGA mode on any adapter, until the next reset or -#.
                settings.force_ega = 1;
                screen.wanted_mode = 0x10;
                select_geometry();
                break;
            case 'i':
                settings.show_comment = toggled(settings.show_comment);
                break;
            case 'k':
                settings.key_wait = toggled(settings.key_wait);
                break;
            case 'm':
                settings.mono = toggled(settings.mono);
                break;
            case 'o':
                settings.clear_screen = toggled(settings.clear_screen);
                break;
            case 'p':
                n = settings.portion;
                p = parse_number(p, &n);
                if (n <= 2) settings.portion = n;
                break;
            case 'r':
                settings.keep_screen = toggled(settings.keep_screen);
                break;
            case 's':
                n = settings.scroll_mode;
                p = parse_number(p, &n);
                if (n <= 2) settings.scroll_mode = static_cast<uint8_t>(n);
                break;
            case 't':
                n = settings.tone;
                p = parse_number(p, &n);
                if (n <= 100) settings.tone = static_cast<uint8_t>(n);
                break;
            case 'v':
                settings.reverse = toggled(settings.reverse);
                break;
            case 'w':
                settings.key_wait = 0;
                n = static_cast<uint16_t>(settings.wait_centis / 10);
                p = parse_number(p, &n);
                settings.wait_centis = static_cast<uint16_t>(n * 10);
                break;
            default:
                break;  // unknown letters are ignored
        }
    }
    return p;
}

void apply_environment(const char* value) {
    // The copy keeps whole words only: a value too long for it is cut at the
    // last separator that still fits.
    char copy[environment_copy_bytes];
    size_t length = std::strlen(value);
    const size_t room = environment_copy_bytes - 1;
    if (length > room) {
        length = room;
        if (!is_separator(value[room])) {
            while (length > 0 && !is_separator(value[length - 1])) --length;
        }
    }
    std::memcpy(copy, value, length);
    copy[length] = '\0';

    char* p = copy;
    while (*p != '\0' && abort_requested == 0) {
        while (is_separator(*p)) ++p;
        if (*p == '\0') break;
        char* word = p;
        while (*p != '\0' && !is_separator(*p)) ++p;
        if (*p != '\0') *p++ = '\0';
        process_argument(word);
    }
}
