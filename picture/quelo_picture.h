// SPDX-License-Identifier: GPL-3.0-or-later
/* The MAG and MKI picture library's C interface, for plug-ins written in C
 * or loaded by C programs.  Every function is reentrant. */
#ifndef QUELO_PICTURE_H
#define QUELO_PICTURE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quelo_picture quelo_picture;

enum quelo_picture_format {
    QUELO_PICTURE_MAG = 0,
    QUELO_PICTURE_MKI_A = 1,
    QUELO_PICTURE_MKI_B = 2
};

typedef struct quelo_picture_info {
    int format;        /* enum quelo_picture_format */
    int width, height; /* own size, rows as stored */
    int x_start, y_start;
    int colours;  /* 16 or 256 */
    int line_200; /* 0 or 1 */
    int digital_8;
    int never_dither;
    int damaged;         /* 0 or 1: the file held less than the picture */
    const char* machine; /* NUL-terminated, CP932 bytes */
    const char* user;    /* CP932 */
    const char* comment; /* CP932 */
    const char* user_utf8;
    const char* comment_utf8;
} quelo_picture_info;

/* 1 when data begins with a MAG or MKI signature, else 0. */
int quelo_picture_identify(const uint8_t* data, size_t size);

/* Decodes a file image.  Returns the picture, or NULL with a message for a
 * person in error (error_size bytes, NUL-terminated) when it fails.
 * max_side (the largest width and height taken) 0 or less takes the
 * library's default limit. */
quelo_picture* quelo_picture_decode(const uint8_t* data, size_t size, int max_side, char* error,
                                    size_t error_size);
void quelo_picture_free(quelo_picture* picture);

/* The picture's facts; the strings live as long as the picture. */
void quelo_picture_get_info(const quelo_picture* picture, quelo_picture_info* info);

/* The colour indices (width * height bytes) and the palette (colours
 * entries of red, green, blue). */
const uint8_t* quelo_picture_indices(const quelo_picture* picture);
const uint8_t* quelo_picture_palette_rgb(const quelo_picture* picture);

/* Rows shown: height, or twice it for a 200-line picture with
 * double_200_lines set. */
int quelo_picture_display_height(const quelo_picture* picture, int double_200_lines);

/* Writes the picture as 8-bit RGB (3 bytes a pixel) or RGBA (4, alpha
 * 255) into out, rows stride bytes apart, display_height rows. */
void quelo_picture_to_rgb(const quelo_picture* picture, int double_200_lines, int with_alpha,
                          uint8_t* out, size_t stride);

#ifdef __cplusplus
}
#endif

#endif
