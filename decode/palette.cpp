// SPDX-License-Identifier: GPL-3.0-or-later
// A picture's palette to the adapter's 16 colours.  A dithered picture keeps
// its own colours in the DitherState and the adapter gets the standard
// eight-colour palette; either way the colour options act on the way out.
#include "decode/palette.h"

#include "common/settings.h"
#include "decode/dither.h"
#include "display/screen.h"
#include "display/video_bios.h"

// Entry i of the standard eight-colour palette: 127 in each component whose
// bit (red 2, green 1, blue 0) is set in i, and 128 OR-ed into all three for
// the bright half (i of 8 and above).
static void standard_colour(uint8_t i, uint8_t* red, uint8_t* green, uint8_t* blue) {
    uint8_t bright = (i & 8) ? 128 : 0;
    *red = static_cast<uint8_t>(((i & 4) ? 127 : 0) | bright);
    *green = static_cast<uint8_t>(((i & 2) ? 127 : 0) | bright);
    *blue = static_cast<uint8_t>(((i & 1) ? 127 : 0) | bright);
}

void load_palette(const uint8_t* palette, uint16_t count) {
    uint8_t standard = (count == 256 || (count == 16 && settings.dither)) ? 1 : 0;
    if (standard) {
        // Entries are green, red, blue; the dither takes them unchanged.
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* entry = palette + i * 3;
            set_dither_palette_entry(dither_state, i, entry[1], entry[0], entry[2]);
        }
    }
    for (uint8_t i = 0; i < 16; ++i) {
        uint8_t red, green, blue;
        if (standard) {
            standard_colour(i, &red, &green, &blue);
        } else {
            const uint8_t* entry = palette + i * 3;
            red = entry[1];
            green = entry[0];
            blue = entry[2];
        }
        set_palette_entry(i, red, green, blue);
    }
}

// Brightness: value x tone / 100, then the top six bits.  tone is at most
// 100, so the product fits in 16 bits and the quotient in 8.
static uint8_t apply_tone(uint8_t value) {
    uint16_t scaled = static_cast<uint16_t>(value * settings.tone / 100);
    return static_cast<uint8_t>(scaled >> 2);
}

void set_palette_entry(uint8_t i, uint8_t red, uint8_t green, uint8_t blue) {
    if (settings.reverse) {
        red = static_cast<uint8_t>(255 - red);
        green = static_cast<uint8_t>(255 - green);
        blue = static_cast<uint8_t>(255 - blue);
    }
    if (settings.mono) {
        // At most 100 x 255 = 25500: no overflow in 16 bits.
        uint16_t sum = static_cast<uint16_t>(30 * red + 59 * green + 11 * blue);
        uint8_t grey = static_cast<uint8_t>(sum / 100);
        red = green = blue = grey;
    }
    red = apply_tone(red);
    green = apply_tone(green);
    blue = apply_tone(blue);
    if (screen.vga_present) {
        write_vga_palette(i, red, green, blue);
    } else {
        write_ega_palette(i, red, green, blue);
    }
}

// A 6-bit component's main bit (bit 5) and second bit (bit 4), moved to the
// places of an EGA palette register value: main at bit main_bit, second
// three places higher.
static uint8_t ega_bits(uint8_t component, uint8_t main_bit) {
    uint8_t main = (component >> 5) & 1;
    uint8_t second = (component >> 4) & 1;
    return static_cast<uint8_t>((main << main_bit) | (second << (main_bit + 3)));
}

void write_ega_palette(uint8_t i, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t value = static_cast<uint8_t>(ega_bits(red, 2) | ega_bits(green, 1) | ega_bits(blue, 0));
    set_palette_register(i, value);
}

void write_vga_palette(uint8_t i, uint8_t red, uint8_t green, uint8_t blue) {
    // Palette register i selects DAC register i, which holds the colour.
    set_palette_register(i, i);
    set_dac_register(i, red, green, blue);
}
