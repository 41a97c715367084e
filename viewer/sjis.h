// SPDX-License-Identifier: GPL-3.0-or-later
// Shift-JIS: a lead byte and a trail byte after it form one double-byte
// character.  A lead byte followed by anything else (a NUL, "/", a digit) is
// a byte of its own, so a name in another encoding that reaches the program
// unchanged never loses its separators to a supposed character.
#pragma once

#include <cstdint>

inline bool is_sjis_lead(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

inline bool is_sjis_trail(uint8_t byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// True when the bytes at p begin a double-byte character.
inline bool is_sjis_pair(const uint8_t* p) {
    return is_sjis_lead(p[0]) && is_sjis_trail(p[1]);
}
