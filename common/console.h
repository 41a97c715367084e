// SPDX-License-Identifier: GPL-3.0-or-later
// Text output to the console (standard output, text mode: a line feed goes
// out as CR LF, nothing else is translated).
#pragma once

#include <cstdint>

// Writes the bytes of a NUL-terminated text; returns the count of bytes.
uint16_t put_text(const char* text);
// put_text, then a line feed; returns the count plus one.
uint16_t put_line(const char* text);
