// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/texts.h"

#include <cstdio>

#include "picture/cp932.h"

namespace picture {

bool text_from_utf8(std::string_view utf8, const char* what, std::string* cp932,
                    std::string* message) {
    uint32_t bad = 0;
    if (cp932::from_utf8(utf8, cp932, &bad)) return true;
    if (bad == 0xFFFFFFFF) {
        *message = std::string(what) + " is not UTF-8";
        return false;
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(bad));
    // The character itself, as the text held it.
    std::string character;
    if (bad < 0x80) {
        character = char(bad);
    } else if (bad < 0x800) {
        character = {char(0xC0 | (bad >> 6)), char(0x80 | (bad & 0x3F))};
    } else if (bad < 0x10000) {
        character = {char(0xE0 | (bad >> 12)), char(0x80 | ((bad >> 6) & 0x3F)),
                     char(0x80 | (bad & 0x3F))};
    } else {
        character = {char(0xF0 | (bad >> 18)), char(0x80 | ((bad >> 12) & 0x3F)),
                     char(0x80 | ((bad >> 6) & 0x3F)), char(0x80 | (bad & 0x3F))};
    }
    *message = std::string(what) + " holds \"" + character + "\" (" + code +
               "), which code page 932 lacks";
    return false;
}

}  // namespace picture
