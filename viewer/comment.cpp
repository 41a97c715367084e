// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/comment.h"

#include <cstring>

#include "common/console.h"
#include "common/settings.h"
#include "common/shared.h"
#include "display/screen.h"
#include "viewer/sjis.h"

namespace {

constexpr uint16_t ega_mode = 0x10;
constexpr uint16_t mki_line_chars = 80;

// The bytes go out through put_text in runs: a run is written when it is
// full, before a text is written on its own, and at the end.
struct Output {
    char run[256];
    uint16_t length;
};

Output output;

void flush() {
    if (output.length == 0) return;
    output.run[output.length] = '\0';
    put_text(output.run);
    output.length = 0;
}

void emit_byte(uint8_t byte) {
    output.run[output.length++] = static_cast<char>(byte);
    if (output.length == sizeof output.run - 1) flush();
}

void emit_text(const char* text) {
    flush();
    put_text(text);
}

void emit_spaces(uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) emit_byte(' ');
}

// The text's length: up to the first 00h or 1Ah, or to the end of the image.
uint32_t text_length() {
    uint32_t n = 0;
    while (n < file_length && file_image[n] != 0x00 && file_image[n] != 0x1A) ++n;
    return n;
}

void mki_layout(uint16_t col, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        emit_byte(file_image[i]);
        ++col;
    }
    while (col + 1 <= mki_line_chars + 1) {
        emit_byte(' ');
        ++col;
    }
}

void position(uint16_t row, uint16_t col) {
    char digits[3];
    emit_text("\033[");
    two_digit_text(row, digits);
    emit_text(digits);
    emit_text(";");
    two_digit_text(col, digits);
    emit_text(digits);
    emit_text("H");
}

void mag_layout(uint16_t col, uint32_t length) {
    uint16_t width_chars = static_cast<uint16_t>(screen.width / 8);
    uint16_t row = 0;
    uint8_t lead_pending = 0;
    uint8_t line_pending = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte = file_image[i];
        if (row == 0) {
            if (byte == '\r') {
                while (col <= width_chars) {
                    emit_byte(' ');
                    ++col;
                }
                if (settings.use_ansi)
                    emit_text("\033[2;1H");
                else
                    emit_text("\n");
                row = 2;
                line_pending = 1;
                col = 1;
                continue;
            }
            if (lead_pending) {
                lead_pending = 0;
            } else if (is_sjis_lead(byte)) {
                lead_pending = 1;
                if (col == width_chars) {
                    emit_byte(' ');
                    col = 1;
                }
            }
            emit_byte(byte);
            ++col;
            if (col > width_chars) col = 1;
            continue;
        }
        if (byte == '\n') continue;
        if (byte == '\r') {
            ++row;
            line_pending = 1;
            col = 1;
            continue;
        }
        if (line_pending) {
            if (byte == ' ') {
                ++col;
                continue;
            }
            if (settings.use_ansi) {
                position(row, col);
            } else {
                emit_text("\n");
                emit_spaces(col);
            }
            line_pending = 0;
        }
        emit_byte(byte);
        ++col;
    }
}

}  // namespace

void two_digit_text(uint16_t number, char* output_text) {
    uint16_t n = number % 100;
    if (n < 10) {
        output_text[0] = static_cast<char>('0' + n);
        output_text[1] = '\0';
        return;
    }
    output_text[0] = static_cast<char>('0' + n / 10);
    output_text[1] = static_cast<char>('0' + n % 10);
    output_text[2] = '\0';
}

void print_comment(const char* path, uint8_t kind) {
    if (!settings.show_comment) return;
    output.length = 0;
    if (settings.use_ansi) {
        emit_text("\033[0;1m\033[");
        emit_text(screen.wanted_mode == ega_mode ? "19" : "25");
        emit_text(";1H");
    }
    emit_text("\n");
    emit_text(path);
    emit_text(" : ");
    uint16_t col = static_cast<uint16_t>(1 + std::strlen(path) + 3);
    uint32_t length = file_image != nullptr ? text_length() : 0;
    if (kind == 3)
        mag_layout(col, length);
    else
        mki_layout(col, length);
    flush();
}
