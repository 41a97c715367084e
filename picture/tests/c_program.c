// SPDX-License-Identifier: GPL-3.0-or-later
/* The C interface from a C program: a MAG file written here by the
 * format's rules (8 x 2 pixels, 16 colours, no copies: flag A all clear, so
 * every cell comes from the pixel data), decoded, and its facts, indices,
 * palette and RGB checked.  Exit status 0 when everything holds. */
#include <stdio.h>
#include <string.h>

#include "picture/quelo_picture.h"

static int failures = 0;

static void check(int holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "c_program: %s\n", what);
        ++failures;
    }
}

static void put32(unsigned char* at, unsigned long value) {
    for (int i = 0; i < 4; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

int main(void) {
    static const char text[] = "MAKI02  C   c program         \x82\xa0\x1a";
    unsigned char file[256];
    size_t text_bytes = sizeof text - 1;
    memset(file, 0, sizeof file);
    memcpy(file, text, text_bytes);
    unsigned char* h = file + text_bytes;
    h[3] = 0x01;                /* 200 lines */
    h[8] = 7;                   /* x_end */
    h[10] = 1;                  /* y_end */
    put32(h + 12, 32 + 48);     /* flag A: one byte (two rows of one bit) */
    put32(h + 16, 32 + 48 + 1); /* flag B: none */
    put32(h + 24, 32 + 48 + 1); /* pixels: 2 rows x 4 bytes */
    for (int i = 0; i < 16; ++i) {
        h[32 + 3 * i] = (unsigned char)(10 * i); /* green */
        h[33 + 3 * i] = (unsigned char)(i);      /* red */
        h[34 + 3 * i] = (unsigned char)(255 - i);
    }
    static const unsigned char pixels[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    memcpy(h + 32 + 48 + 1, pixels, sizeof pixels);
    size_t size = text_bytes + 32 + 48 + 1 + sizeof pixels;

    check(quelo_picture_identify(file, size) == 1, "identify");
    char error[64];
    quelo_picture* p = quelo_picture_decode(file, size, 0, error, sizeof error);
    check(p != NULL, error);
    if (p == NULL) return 1;
    quelo_picture_info info;
    quelo_picture_get_info(p, &info);
    check(info.format == QUELO_PICTURE_MAG, "format");
    check(info.width == 8 && info.height == 2, "size");
    check(info.colours == 16 && info.line_200 == 1 && info.damaged == 0, "flags");
    check(strcmp(info.machine, "C   ") == 0, "machine");
    check(strcmp(info.user, "c program") == 0, "user");
    check(strcmp(info.comment_utf8, "\xe3\x81\x82") == 0, "comment in UTF-8");
    const uint8_t* indices = quelo_picture_indices(p);
    for (int i = 0; i < 16; ++i) check(indices[i] == i, "indices");
    const uint8_t* palette = quelo_picture_palette_rgb(p);
    check(palette[3 * 5] == 5 && palette[3 * 5 + 1] == 50 && palette[3 * 5 + 2] == 250, "palette");
    check(quelo_picture_display_height(p, 1) == 4, "display height");
    uint8_t rgba[4 * 8 * 4];
    quelo_picture_to_rgb(p, 1, 1, rgba, 4 * 8);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t* px = rgba + y * 32 + x * 4;
            int index = (y / 2) * 8 + x;
            check(px[0] == index && px[1] == 10 * index && px[2] == 255 - index && px[3] == 255,
                  "rgba");
        }
    }
    quelo_picture_free(p);
    check(quelo_picture_decode(file, 7, 0, error, sizeof error) == NULL, "seven bytes refused");
    check(strcmp(error, "not a MAG or MKI picture") == 0, "its message");
    return failures == 0 ? 0 : 1;
}
