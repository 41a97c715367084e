// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal_keys.h"

#include <string_view>

#include "pc/codepage.h"
#include "pc/machine.h"

namespace host {

namespace {

constexpr uint8_t esc = 0x1B;

// The final byte of ESC [ or ESC O with no number, or '~' with its number.
bool cursor_key(char final, int number, TerminalKey& key) {
    struct Entry {
        char final;
        int number;
        uint8_t scan;
    };
    static constexpr Entry entries[] = {
        {'A', 0, 0x48},  {'B', 0, 0x50},  {'C', 0, 0x4D},  {'D', 0, 0x4B},  {'H', 0, 0x47},
        {'F', 0, 0x4F},  {'P', 0, 0x3B},  {'Q', 0, 0x3C},  {'R', 0, 0x3D},  {'S', 0, 0x3E},
        {'Z', 0, 0x0F},  {'~', 1, 0x47},  {'~', 7, 0x47},  {'~', 4, 0x4F},  {'~', 8, 0x4F},
        {'~', 2, 0x52},  {'~', 3, 0x53},  {'~', 5, 0x49},  {'~', 6, 0x51},  {'~', 11, 0x3B},
        {'~', 12, 0x3C}, {'~', 13, 0x3D}, {'~', 14, 0x3E}, {'~', 15, 0x3F}, {'~', 17, 0x40},
        {'~', 18, 0x41}, {'~', 19, 0x42}, {'~', 20, 0x43}, {'~', 21, 0x44}, {'~', 23, 0x85},
        {'~', 24, 0x86},
    };
    // xterm's modified keys (ESC [ 1 ; 5 A) are the keys without the modifier.
    if (final != '~' && number == 1) number = 0;
    for (const Entry& e : entries) {
        if (e.final == final && e.number == number) {
            key = TerminalKey{e.scan, 0, false};
            return true;
        }
    }
    return false;
}

TerminalKey control_key(uint8_t byte) {
    switch (byte) {
        case 0x09:
            return {0x0F, 0x09, false};
        case 0x0D:
            return {0x1C, 0x0D, false};
        case 0x08:
        case 0x7F:
            return {0x0E, 0x08, false};
        case 0x1C:
            return {0, 0, true};
        case 0x03:
            return {0, 0, false, false, true};
        default:
            break;
    }
    if (byte >= 0x01 && byte <= 0x1A)
        return {pc::scan_code_of(static_cast<char>('a' + byte - 1)), byte, false};
    return {0, 0, false};
}

std::size_t utf8_length(uint8_t lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

void TerminalKeys::feed(const uint8_t* bytes, std::size_t count, std::vector<TerminalKey>& keys) {
    held_.append(reinterpret_cast<const char*>(bytes), count);
    while (!held_.empty() && take(keys)) {
    }
}

void TerminalKeys::timeout(std::vector<TerminalKey>& keys) {
    if (held_.empty()) return;
    if (static_cast<uint8_t>(held_[0]) == esc && held_.size() == 1) {
        keys.push_back({0x01, esc, false});
    }
    held_.clear();  // an unfinished sequence or character is dropped
}

bool TerminalKeys::take(std::vector<TerminalKey>& keys) {
    auto byte = static_cast<uint8_t>(held_[0]);
    if (byte == esc) {
        if (held_.size() < 2) return false;
        char second = held_[1];
        if (second == '[' || second == 'O') {
            // Parameter bytes (digits, ';' and the private markers < = > ?),
            // then intermediate bytes, up to the final byte.
            std::size_t i = 2;
            while (i < held_.size() && held_[i] >= 0x20 && held_[i] <= 0x3F) ++i;
            if (i >= held_.size()) {
                if (held_.size() > 32) held_.clear();  // not a key: dropped
                return false;
            }
            int number = 0;
            bool plain = true;  // only digits and ';': a key's sequence
            for (std::size_t j = 2; j < i; ++j)
                plain = plain && (held_[j] == ';' || (held_[j] >= '0' && held_[j] <= '9'));
            for (std::size_t j = 2; plain && j < i && held_[j] != ';' && number < 1000; ++j)
                number = number * 10 + (held_[j] - '0');
            TerminalKey key;
            if (!plain) {
                // a terminal's answer or report, not a key
            } else if (second == 'O' && held_[i] == 'M') {
                keys.push_back({0x1C, 0x0D, false});  // keypad Enter
            } else if (cursor_key(held_[i], number, key)) {
                keys.push_back(key);
            }
            held_.erase(0, i + 1);
            return true;
        }
        if (static_cast<uint8_t>(second) == esc) {
            keys.push_back({0x01, esc, false});
            held_.erase(0, 1);
            return true;
        }
        // Alt and a key.
        auto c = static_cast<uint8_t>(second);
        if (c >= 0x20 && c < 0x7F) keys.push_back({pc::scan_code_of(second), 0, false});
        held_.erase(0, 2);
        return true;
    }
    if (byte < 0x20 || byte == 0x7F) {
        TerminalKey key = control_key(byte);
        if (key.scan != 0 || key.is_break || key.is_interrupt) keys.push_back(key);
        held_.erase(0, 1);
        return true;
    }
    if (byte == 'q' || byte == 'Q') {
        keys.push_back({0, 0, false, true});
        held_.erase(0, 1);
        return true;
    }
    if (byte < 0x80) {
        keys.push_back({pc::scan_code_of(static_cast<char>(byte)), byte, false});
        held_.erase(0, 1);
        return true;
    }
    std::size_t n = utf8_length(byte);
    if (held_.size() < n) return false;
    std::string dos;
    if (pc::codepage::utf8_to_cp932(std::string_view(held_).substr(0, n), dos))
        for (char c : dos) keys.push_back({0, static_cast<uint8_t>(c), false});
    held_.erase(0, n);
    return true;
}

}  // namespace host
