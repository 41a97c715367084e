// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/host_text.h"

#include <string_view>

#include "pc/codepage.h"

namespace host {

namespace {

bool is_lead_byte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A line of code page 932 bytes in UTF-8; what does not convert becomes "?".
std::string to_utf8(std::string_view line) {
    std::string out;
    if (pc::codepage::cp932_to_utf8(line, out)) return out;
    out.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t n = is_lead_byte(static_cast<uint8_t>(line[i])) && i + 1 < line.size() ? 2 : 1;
        std::string piece;
        if (pc::codepage::cp932_to_utf8(line.substr(i, n), piece)) {
            out += piece;
        } else {
            out += '?';
        }
        i += n;
    }
    return out;
}

}  // namespace

void HostText::write(const uint8_t* bytes, std::size_t count, std::string& out) {
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        switch (state_) {
            case State::text:
                if (b == 0x1B) {
                    state_ = State::escape;
                } else if (b == '\n') {
                    if (!(moved_ && line_.empty())) end_line(out);
                    moved_ = false;
                } else if (b < 0x20 && b != '\t') {
                    // CR and the other control bytes move the console's cursor or ring
                } else if (b == 0x7F) {
                } else {
                    if (line_.empty() && indent_ > 0) line_.assign(indent_, ' ');
                    indent_ = 0;
                    moved_ = false;
                    line_ += static_cast<char>(b);
                }
                break;
            case State::escape:
                if (b == '[') {
                    state_ = State::csi;
                    params_.clear();
                } else {
                    state_ = State::text;
                }
                break;
            case State::csi:
                if (b >= 0x40 && b <= 0x7E) {
                    if (b == 'H' || b == 'f') escape_done(out);
                    state_ = State::text;
                } else if (params_.size() < 32) {
                    params_ += static_cast<char>(b);
                }
                break;
        }
    }
}

void HostText::escape_done(std::string& out) {
    // A cursor move: the text after it is a line of its own.
    bool has_text = line_.find_first_not_of(' ') != std::string::npos;
    if (has_text) end_line(out);
    line_.clear();
    std::size_t semicolon = params_.find(';');
    std::size_t column = 0;
    if (semicolon != std::string::npos) {
        for (char c : params_.substr(semicolon + 1)) {
            if (c < '0' || c > '9') break;
            column = column * 10 + static_cast<std::size_t>(c - '0');
            if (column > 1000) break;
        }
    }
    indent_ = column > 1 ? column - 1 : 0;
    moved_ = true;
}

void HostText::end_line(std::string& out) {
    std::size_t end = line_.find_last_not_of(' ');
    line_.erase(end == std::string::npos ? 0 : end + 1);
    out += to_utf8(line_);
    out += '\n';
    line_.clear();
    indent_ = 0;
}

void HostText::flush(std::string& out) {
    if (line_.find_first_not_of(' ') != std::string::npos) end_line(out);
    line_.clear();
}

}  // namespace host
