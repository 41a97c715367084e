// SPDX-License-Identifier: GPL-3.0-or-later
// The title line and the text a picture file carries, written over the picture.
#pragma once

#include <cstdint>

// Writes the title (the path and " : ") and the file's text, placed with ANSI
// cursor sequences unless settings.use_ansi is off; nothing at all when
// settings.show_comment is off.  kind 1 or 2 for MKI, 3 for MAG.
//
// The text is read from the first byte of file_image and ends at the first
// byte 00h or 1Ah, or at the end of the image when it holds neither: a text
// cut off there is laid out as though it ended at that byte.
void print_comment(const char* path, uint8_t kind);

// The decimal text of number modulo 100 (one digit below 10, else two) and a
// NUL, into output (at least 3 bytes).
void two_digit_text(uint16_t number, char* output);
