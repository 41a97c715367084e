// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/texts.h"

#include <cstdio>

#include "picture/cp932.h"
#include "picture/encode.h"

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

std::string with_cr_lf(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string cut_cp932(std::string_view text, size_t limit) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t step = cp932::is_lead(uint8_t(text[at])) && at + 1 < text.size() ? 2 : 1;
        if (at + step > limit) break;
        at += step;
    }
    return std::string(text.substr(0, at));
}

std::string mki_text_of(std::string_view machine, std::string_view user) {
    return cut_cp932(std::string(machine.substr(0, 4)) + std::string(user), mki_text_bytes);
}

}  // namespace picture
