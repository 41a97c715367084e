// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/info.h"

#include <cstdio>

namespace convert {
namespace {

std::string hex_byte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
    return text;
}

const char* format_name(picture::Format format) {
    switch (format) {
        case picture::Format::mag:
            return "MAG";
        case picture::Format::mki_a:
            return "MKI (MAKI01A, rows XOR-ed 2 apart)";
        case picture::Format::mki_b:
            return "MKI (MAKI01B, rows XOR-ed 4 apart)";
    }
    return "?";
}

// Bytes that are no printable ASCII as \xNN (the machine code is not text).
std::string ascii(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char text[8];
            std::snprintf(text, sizeof text, "\\x%02X", c);
            out += text;
        }
    }
    return out;
}

// The lines of a text (CR LF, CR or LF), the first after the label, the
// others indented below it; trailing empty lines dropped.
std::string text_field(const char* label, const std::string& utf8) {
    std::string text = printable(utf8);
    std::string out = std::string("  ") + label;
    const std::string indent(out.size(), ' ');
    std::string line;
    std::string pending;  // line breaks not yet known to be followed by text
    auto flush_line = [&] {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    };
    bool first = true;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char c = end ? '\n' : text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            flush_line();
            if (line.empty()) {
                if (!first) pending += '\n';
            } else {
                if (!first) out += pending + "\n" + indent;
                out += line;
                pending.clear();
                first = false;
            }
            line.clear();
        } else {
            line += c;
        }
    }
    return out + "\n";
}

}  // namespace

std::string printable(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = utf8[i];
        if (c == '\t' || c == '\n' || c == '\r') {
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += char(c ^ 0x40);
        } else if (c == 0xC2 && i + 1 < utf8.size() && (unsigned char)utf8[i + 1] >= 0x80 &&
                   (unsigned char)utf8[i + 1] < 0xA0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string info_block(const std::string& name, const picture::Header& h) {
    const bool mag = h.format == picture::Format::mag;
    std::string out = printable(name) + "\n";
    out += std::string("  format:   ") + format_name(h.format) + "\n";
    out += "  size:     " + std::to_string(h.width) + " x " + std::to_string(h.height) + " at " +
           std::to_string(h.x_start) + ", " + std::to_string(h.y_start) + "\n";
    out += "  colours:  " + std::to_string(h.colours) + "\n";
    std::string flags;
    auto add = [&](bool on, const char* what) {
        if (!on) return;
        if (!flags.empty()) flags += ", ";
        flags += what;
    };
    add(h.line_200, "200-line");
    add(h.digital_8, "digital 8 colours");
    add(h.never_dither, "never dither");
    if (flags.empty()) flags = "none";
    out += "  flags:    " + flags + " (" + (mag ? "screen mode " : "extension flags ") +
           hex_byte(h.screen_mode) + ")\n";
    if (mag) {
        out += "  machine:  \"" + ascii(h.machine) + "\", type " + hex_byte(h.machine_type) +
               ", flags " + hex_byte(h.machine_flags) + "\n";
        out += text_field("user:     ", h.user_utf8);
    }
    out += text_field("comment:  ", h.comment_utf8);
    return out;
}

}  // namespace convert
