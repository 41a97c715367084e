// SPDX-License-Identifier: GPL-3.0-or-later
/* The MAG and MKI encoder's C interface, for plug-ins written in C.  Every
 * function is reentrant.  See picture/encode.h for what is written. */
#ifndef QUELO_ENCODE_H
#define QUELO_ENCODE_H

#include <stddef.h>
#include <stdint.h>

#include "picture/quelo_picture.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quelo_encode_input {
    int format;        /* enum quelo_picture_format */
    int width, height; /* MKI: 640 x 400 */
    int x_start, y_start;
    int colours; /* 16 or 256 (MKI: 16) */
    int line_200, digital_8, never_dither;
    const uint8_t* indices;     /* width * height colour indices, rows top to bottom */
    const uint8_t* palette_rgb; /* palette_entries x red, green, blue */
    int palette_entries;        /* at most colours; the rest is black */
    /* NUL-terminated texts, or NULL for none: CP932 bytes, or UTF-8 when
     * texts_utf8 is 1 (converted to CP932; a character CP932 lacks is an
     * error that names it).  MKI: comment is the header text. */
    const char* machine; /* MAG: 4 bytes at most, padded with spaces */
    const char* user;    /* MAG: 18 bytes at most in CP932 */
    const char* comment;
    int texts_utf8;
} quelo_encode_input;

/* The file image of the picture, in a block of *size bytes to be given to
 * quelo_encode_free; or NULL with a message for a person in error
 * (error_size bytes, NUL-terminated). */
uint8_t* quelo_encode(const quelo_encode_input* input, size_t* size, char* error,
                      size_t error_size);
void quelo_encode_free(uint8_t* file);

#ifdef __cplusplus
}
#endif

#endif
